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
class ProductionGenerator {
  public:
    // Reads the procedures, ICD-10 lists, occupations and municipalities of
    // the kit; the lines' competences run up to currentCompetence.
    ProductionGenerator(Session &session, const QString &currentCompetence,
                        unsigned seed = 20240501);

    ProductionLine next();

    qint64 generated() const { return count_; }

  private:
    struct Procedure {
        QString code;               // 10 characters, with check digit
        QString sex;                // "A", "F", "M"
        int maxQuantity;            // 0: no limit
        QString cidFemale, cidMale; // an ICD-10 code of its list for each sex; empty when none
        QString cbo;                // an occupation of its list, empty when it has none
    };

    QString pick(const QStringList &list);
    QString patientNhi();

    std::mt19937 rng_;
    std::vector<Procedure> procedures_;
    QStringList occupations_, municipalities_, competences_, establishments_;
    qint64 count_ = 0;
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
