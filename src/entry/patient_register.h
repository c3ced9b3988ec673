#pragma once
#include <QString>
#include <optional>

namespace zem {

class Session;

// A patient as the register CADNHI keeps it.
struct RegisteredPatient {
    QString name;         // NOME
    QString birthDate;    // DTNASC, AAAAMMDD
    QString sex;          // SEXO
    QString municipality; // IBGE
};

// The patient register CADNHI, keyed by the patient's NHI number.  Every
// statement runs on the session's general query in its open transaction;
// nothing here commits (the sheet's save does).
class PatientRegister {
  public:
    explicit PatientRegister(Session &session) : session_(session) {}

    // The row of the NHI; nothing when there is none.  Throws fb::DbError
    // when the table cannot be read.
    std::optional<RegisteredPatient> find(const QString &nhi);

    // Salva_NHI: records the patient typed in the line dialog.  The values
    // as the dialog holds them: the name (stored through Retira_Acentos),
    // the birth date as DD/MM/AAAA (stored as AAAAMMDD), the sex, the
    // municipality.  An existing row is updated, else a row is inserted; when
    // the row cannot be read it is deleted and inserted again.
    void Salva_NHI(const QString &nhi, const QString &name, const QString &birthDate,
                   const QString &sex, const QString &municipality);

  private:
    Session &session_;
};

} // namespace zem
