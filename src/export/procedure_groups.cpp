#include "export/procedure_groups.h"

#include "core/session.h"

namespace zem {

namespace {

// Text compared as the server compares it: trailing blanks do not count.
QByteArray rightTrimmed(QByteArrayView v) {
    qsizetype n = v.size();
    while (n > 0 && v[n - 1] == ' ')
        --n;
    return v.first(n).toByteArray();
}

// Three-valued comparison: nothing when the column is null.
std::optional<bool> equals(const std::optional<QByteArray> &column, QByteArrayView value) {
    if (!column)
        return std::nullopt;
    return rightTrimmed(*column) == value;
}

} // namespace

ProcedureGroup groupOf(const std::optional<QByteArray> &ctf, const std::optional<QByteArray> &cpx) {
    const std::optional<bool> ctf07 = equals(ctf, "07");
    const std::optional<bool> cpx1 = equals(cpx, "1");
    // OR is true when either side is true; AND of the negations is true only
    // when both sides are known and false.
    if (ctf07.value_or(false) || cpx1.value_or(false))
        return ProcedureGroup::Pab;
    if (ctf07.has_value() && cpx1.has_value())
        return ProcedureGroup::MacFaec;
    return ProcedureGroup::None;
}

ProcedureGroups ProcedureGroups::load(Session &session) {
    ProcedureGroups g;
    fb::Query &q = session.query();
    q.close();
    q.setSql(QStringLiteral("SELECT PA_ID, PA_CTF, PA_CPX FROM S_PA WHERE PA_ID IS NOT NULL"));
    q.open();
    auto column = [&q](int c) {
        return q.isNull(c) ? std::optional<QByteArray>() : std::optional<QByteArray>(q.raw(c));
    };
    while (q.next())
        g.byId_[rightTrimmed(q.raw(0))].push_back(groupOf(column(1), column(2)));
    q.close();
    return g;
}

QVector<ProcedureGroup> ProcedureGroups::of(const QByteArray &procedure) const {
    const auto it = byId_.constFind(
        rightTrimmed(QByteArrayView(procedure).first(std::min<qsizetype>(9, procedure.size()))));
    return it == byId_.constEnd() ? QVector<ProcedureGroup>{ProcedureGroup::None} : *it;
}

} // namespace zem
