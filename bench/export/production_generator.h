#pragma once
#include "rules/production_line.h"

#include <QString>
#include <QStringList>
#include <random>
#include <vector>

namespace zem {
class Session;
}

namespace zem::bench {

// Production lines that look like a month of real work against the kit
// loaded in the database: half consolidated, half individualised, sheets of
// twenty lines per establishment, competences of the accepted window, and
// about one line in eight with a fault the rules flag (quantity 0, a wrong
// procedure check digit, an invalid patient NHI number, an unknown
// municipality).  The same seed gives the same lines.
//
// Given a fault share (0 to 1), that share of the lines carries exactly one
// fault instead, taken in turn from some thirty-five kinds the rules judge:
// procedure (check digit, unknown, group, reserved to another system, sex,
// occupation), quantity, dates, patient and professional NHI, race and
// ethnicity, municipality, ICD-10 code, character of attendance, and on
// consolidated lines procedure, quantity and occupation.
class ProductionGenerator {
  public:
    // Reads the procedures, ICD-10 lists, occupations and municipalities of
    // the kit; the lines' competences run up to currentCompetence.
    // A negative fault share keeps the mix of about one line in eight.
    ProductionGenerator(Session &session, const QString &currentCompetence,
                        unsigned seed = 20240501, double faultShare = -1);

    ProductionLine next();

    qint64 generated() const { return count_; }

  private:
    struct Procedure {
        QString code;               // 10 characters, with check digit
        QString sex;                // "A", "F", "M"
        int maxQuantity;            // 0: no limit
        QString cidFemale, cidMale; // an ICD-10 code of its list for each sex; empty when none
        QString cidEither;          // one barred to neither sex; empty when none
        QString cbo;                // an occupation of its list, empty when it has none
    };

    QString pick(const QStringList &list);
    QString patientNhi();
    void addOldMixFault(ProductionLine &l, bool individualised);
    void addFault(ProductionLine &l, bool individualised);
    void addIndividualisedFault(ProductionLine &l, int kind);
    void addConsolidatedFault(ProductionLine &l, int kind);
    // The line made a clean one of procedure p (occupation, sex and ICD-10
    // code to suit it), for a fault that needs a procedure of some kind.
    void useProcedure(ProductionLine &l, const Procedure &p);
    const Procedure &anyOf(const std::vector<size_t> &which);

    std::mt19937 rng_;
    std::vector<Procedure> procedures_;
    QStringList occupations_, municipalities_, competences_, establishments_;
    qint64 count_ = 0;
    double faultShare_;
    qint64 individualisedFaults_ = 0, consolidatedFaults_ = 0;
    // Procedures for one sex only, with an occupation list, with a maximum
    // quantity, with an ICD-10 list (indexes into procedures_).
    std::vector<size_t> oneSex_, withOccupations_, withMaximum_, withCids_;
    QString categoryCid_;                   // an ICD-10 category, not a usable code
    QString cidNotForWomen_, cidNotForMen_; // usable codes barred to one sex
};

// Inserts n generated lines into S_PRD with one prepared statement in one
// transaction (the way a bulk load would), flags left null as after a
// remittance import.  Returns the seconds taken.
double insertGenerated(Session &session, ProductionGenerator &gen, qint64 n);

// The floor the batch writers are measured against: every row of S_PRD
// read once and written to the file as a line, synced to disk.  Gives the
// number of rows.
qint64 writeEveryRow(Session &session, const QString &path);

} // namespace zem::bench
