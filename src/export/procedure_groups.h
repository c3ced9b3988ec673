#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QVector>
#include <optional>

namespace zem {

class Session;

// Procedure group of the two-file export.
enum class ProcedureGroup { None, Pab, MacFaec };

// The group of an S_PA row, as the export's conditions judge it in SQL:
// PAB when PA_CTF = '07' or PA_CPX = '1', MAC/FAEC when PA_CTF <> '07' and
// PA_CPX <> '1'.  A null column makes its comparison unknown (neither true
// nor false), and trailing blanks do not count.
ProcedureGroup groupOf(const std::optional<QByteArray> &ctf, const std::optional<QByteArray> &cpx);

// The groups of every procedure of S_PA, read once, so that the split
// export classifies its records without a join.  Mirrors the left join of
// a record to S_PA on PA_ID = the first 9 characters of PRD_PA: a procedure
// with no row has the single group None, one with several rows one group
// per row.
class ProcedureGroups {
  public:
    static ProcedureGroups load(Session &session);

    // The groups of a record's procedure (PRD_PA as stored; null when absent).
    QVector<ProcedureGroup> of(const QByteArray &procedure) const;

  private:
    QHash<QByteArray, QVector<ProcedureGroup>> byId_;
};

} // namespace zem
