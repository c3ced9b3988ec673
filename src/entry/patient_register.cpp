/*
 * Reads and records patients in the CADNHI register on the session's shared general query. find
 * closes the query before and after use, because other code reuses the same query. Salva_NHI
 * updates an existing row or inserts a new one.
 */
#include "entry/patient_register.h"
#include "core/session.h"
#include "entry/individualised_line_checks.h"
#include "platform/fb/db_error.h"
#include "rules/text_helpers.h"

namespace zem {

namespace {

// A null column gives an empty string; other values are trimmed.
QString cell(const fb::Query &q, int col) {
    return q.isNull(col) ? QString() : q.text(col).trimmed();
}

} // namespace

std::optional<RegisteredPatient> PatientRegister::find(const QString &nhi) {
    fb::Query &q = session_.query();
    q.close();
    q.setSql(QStringLiteral("SELECT NOME, DTNASC, SEXO, IBGE FROM CADNHI WHERE NHI = :nhi"));
    q.bind(0, nhi);
    if (!q.first()) {
        q.close();
        return std::nullopt;
    }
    RegisteredPatient p{cell(q, 0), cell(q, 1), cell(q, 2), cell(q, 3)};
    q.close();
    return p;
}

void PatientRegister::Salva_NHI(const QString &nhi, const QString &name, const QString &birthDate,
                                const QString &sex, const QString &municipality) {
    bool exists = false;
    try {
        exists = session_.exists(QStringLiteral("SELECT NHI FROM CADNHI WHERE NHI = :nhi"), {nhi});
    } catch (const fb::DbError &) {
        // When the row cannot be read it is deleted; exists stays false, so an insert follows.
        session_.run(QStringLiteral("DELETE FROM CADNHI WHERE NHI = :nhi"), {nhi});
    }
    // The order matches both statements' placeholders, with the NHI last for the update's WHERE.
    const QVariantList values{Retira_Acentos(name), typedDateToStored(birthDate), sex, municipality,
                              nhi};
    if (exists)
        session_.run(QStringLiteral("UPDATE CADNHI SET NOME = :nome, DTNASC = :dtnasc, "
                                    "SEXO = :sexo, IBGE = :ibge WHERE NHI = :nhi"),
                     values);
    else
        session_.run(QStringLiteral("INSERT INTO CADNHI (NOME, DTNASC, SEXO, IBGE, NHI) "
                                    "VALUES (:nome, :dtnasc, :sexo, :ibge, :nhi)"),
                     values);
}

} // namespace zem
