#include "export/consistency_run.h"

#include "core/session.h"
#include "rules/line_rules.h"
#include "rules/production_line.h"
#include "rules/reference_data.h"
#include "rules/text_helpers.h"

namespace zem {

namespace {

// The columns of a record as the write-back sets them.
constexpr const char *kSetFlags = "PRD_FLPA = :FLPA, PRD_FLIDA = :FLIDA, PRD_FLQT = :FLQT, "
                                  "PRD_FLCBO = :FLCBO, PRD_FLER = :FLER, PRD_FLMUN = :FLMUN, "
                                  "PRD_FLCID = :FLCID, PRD_FLCA = :FLCA";

// The seven flags that keep a record out of the transmission file (the age
// flag is not one of them).
bool errorFree(const QString &flpa, const QString &flqt, const QString &fler, const QString &flcbo,
               const QString &flcid, const QString &flmun, const QString &flca) {
    const QLatin1String ok("0");
    return flpa == ok && flqt == ok && fler == ok && flcbo == ok && flcid == ok && flmun == ok &&
           flca == ok;
}

bool errorFree(const LineFlags &f) {
    return errorFree(f.flpa, f.flqt, f.fler, f.flcbo, f.flcid, f.flmun, f.flca);
}

bool sameFlags(const ProductionLine &line, const LineFlags &f) {
    return line.flpa == f.flpa && line.flcbo == f.flcbo && line.flca == f.flca &&
           line.flida == f.flida && line.flqt == f.flqt && line.fler == f.fler &&
           line.flmun == f.flmun && line.flcid == f.flcid;
}

void bindFlags(fb::Query &q, const LineFlags &f) {
    q.bind(0, f.flpa);
    q.bind(1, f.flida);
    q.bind(2, f.flqt);
    q.bind(3, f.flcbo);
    q.bind(4, f.fler);
    q.bind(5, f.flmun);
    q.bind(6, f.flcid);
    q.bind(7, f.flca);
}

qint64 purge(Session &session, const QString &currentCompetence) {
    fb::Query &q = session.query();
    q.close();
    q.setSql(QStringLiteral("DELETE FROM S_PRD WHERE PRD_CMP < :vCMP_POSSIVEL"));
    q.bind(0, earliestKeptCompetence(currentCompetence));
    q.exec();
    const qint64 n = q.rowsAffected();
    q.close();
    return n;
}

qint64 countRecords(Session &session) {
    fb::Query &q = session.query();
    q.close();
    q.setSql(QStringLiteral("SELECT COUNT(*) FROM S_PRD"));
    const qint64 n = q.first() ? q.toInt(0) : 0;
    q.close();
    return n;
}

// Walks S_PRD in its natural order (the order of its data pages, so the
// updates touch the pages one after the other) and rewrites each record
// found by its database key: exact even when two records share the
// identity columns, and no index lookup per record.
void judgeAll(Session &session, ReferenceData &reference, qint64 total,
              const BatchProgress &progress, ConsistencyResult &r) {
    fb::Query &walk = session.consistQuery();
    fb::Query updateZem(session.db());
    fb::Query updateZei(session.db());
    updateZem.setSql(
        QStringLiteral("UPDATE S_PRD SET %1 WHERE RDB$DB_KEY = :K").arg(QLatin1String(kSetFlags)));
    updateZei.setSql(QStringLiteral("UPDATE S_PRD SET %1, PRD_IDADE = :IDADE WHERE RDB$DB_KEY = :K")
                         .arg(QLatin1String(kSetFlags)));

    walk.close();
    walk.setSql(QStringLiteral("SELECT RDB$DB_KEY AS DBKEY, S_PRD.* FROM S_PRD"));
    walk.open();
    qint64 done = 0;
    while (walk.next()) {
        const ProductionLine line = ProductionLine::fromQuery(walk);
        if (line.org == QLatin1String("ZEM")) {
            const LineFlags f = Consiste_ZEM(reference, line);
            if (!sameFlags(line, f)) {
                bindFlags(updateZem, f);
                updateZem.bind(8, walk.raw(0));
                updateZem.exec();
                ++r.rewritten;
            }
            r.errorFree += errorFree(f);
        } else if (line.org == QLatin1String("ZEI")) {
            const LineFlags f = Consiste_ZEI(reference, line);
            if (!sameFlags(line, f) || line.idade != f.idade) {
                bindFlags(updateZei, f);
                updateZei.bind(8, f.idade);
                updateZei.bind(9, walk.raw(0));
                updateZei.exec();
                ++r.rewritten;
            }
            r.errorFree += errorFree(f);
        } else {
            r.errorFree += errorFree(line.flpa, line.flqt, line.fler, line.flcbo, line.flcid,
                                     line.flmun, line.flca);
        }
        ++done;
        if (progress)
            progress(done, std::max(total, done));
    }
    walk.close();
    r.records = done;
}

} // namespace

QString earliestKeptCompetence(const QString &currentCompetence) {
    return Soma_Meses_CMP(currentCompetence, -4);
}

ConsistencyResult runConsistency(Session &session, const QString &currentCompetence,
                                 ReferenceData &reference, const BatchProgress &progress) {
    if (session.inTransaction())
        session.commit();
    ConsistencyResult r;
    try {
        r.purged = purge(session, currentCompetence);
        const qint64 total = countRecords(session);
        if (progress)
            progress(0, total);
        judgeAll(session, reference, total, progress, r);
        session.commit();
    } catch (...) {
        // Undo the whole run; the failure being reported is the first one.
        try {
            session.consistQuery().close();
            if (session.inTransaction())
                session.rollback();
        } catch (const fb::DbError &) {
        }
        throw;
    }
    return r;
}

ConsistencyResult runConsistency(Session &session, const QString &currentCompetence,
                                 const BatchProgress &progress) {
    const auto snapshot = SnapshotReferenceData::load(session);
    return runConsistency(session, currentCompetence, *snapshot, progress);
}

} // namespace zem
