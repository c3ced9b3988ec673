#include "export/consistency_run.h"

#include "core/production_totals.h"
#include "core/session.h"
#include "rules/line_rules.h"
#include "rules/production_line.h"
#include "rules/reference_data.h"
#include "rules/text_helpers.h"

#include <array>
#include <iterator>
#include <vector>

namespace zem {

namespace consistency_text {
QString done() {
    return QStringLiteral("Consistência Concluida!");
}
} // namespace consistency_text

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

std::array<FlagState, ProductionCounts::kFlags> judgedFlags(const LineFlags &f) {
    std::array<FlagState, ProductionCounts::kFlags> states{};
    const QString *values[] = {&f.flpa, &f.flcbo, &f.flca,  &f.flida,
                               &f.flqt, &f.fler,  &f.flmun, &f.flcid};
    for (size_t i = 0; i < states.size(); ++i)
        states[i] = flagState(false, *values[i]);
    return states;
}

// The flags an update replaced, as its RETURNING clause gives them.
constexpr const char *kReturnOldFlags =
    " RETURNING OLD.PRD_FLPA, OLD.PRD_FLCBO, OLD.PRD_FLCA, OLD.PRD_FLIDA, OLD.PRD_FLQT,"
    " OLD.PRD_FLER, OLD.PRD_FLMUN, OLD.PRD_FLCID";

// What the rewrites change in the production totals, group by group.
// Consecutive lines of one establishment (the walk's usual order) reach
// their group without a lookup.
class RewriteTally {
  public:
    // The flags replaced are those of the version the update met, which
    // another workstation may have saved since the walk read the line.
    void note(const ProductionLine &line, fb::Query &update, const LineFlags &after) {
        if (update.rowsAffected() == 0)
            return; // deleted meanwhile: its deletion counted itself
        std::array<FlagState, ProductionCounts::kFlags> before{};
        for (int f = 0; f < ProductionCounts::kFlags; ++f)
            before[size_t(f)] = flagState(update.isNull(f), update.text(f));
        ProductionCounts was, is;
        countLine(was, before);
        countLine(is, judgedFlags(after));
        if (!group_ || line.org != org_ || line.uid != uid_) {
            org_ = line.org;
            uid_ = line.uid;
            group_ = &change_[productionGroup(org_, uid_)];
        }
        *group_ += is;
        *group_ -= was;
    }
    ProductionTotals change() const { return difference(change_, {}); }

  private:
    ProductionTotals change_;
    QString org_, uid_;
    ProductionCounts *group_ = nullptr;
};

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
    const QString earliest = earliestKeptCompetence(currentCompetence);
    recordProductionChange(
        session,
        difference({}, countProduction(session, QStringLiteral("PRD_CMP < :c"), {earliest})));
    fb::Query &q = session.query();
    q.close();
    q.setSql(QStringLiteral("DELETE FROM S_PRD WHERE PRD_CMP < :vCMP_POSSIVEL"));
    q.bind(0, earliest);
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

// Reads the walk's rows into production lines, the column positions found
// once for the whole walk rather than by name on every row.
class LineReader {
  public:
    explicit LineReader(fb::Query &q) : q_(q) {
        for (const Column &c : kColumns)
            positions_.push_back(q.fieldIndex(QString::fromLatin1(c.name)));
        quantity_ = q.fieldIndex(QStringLiteral("PRD_QT_P"));
    }

    ProductionLine read() const {
        ProductionLine l;
        for (std::size_t i = 0; i < std::size(kColumns); ++i) {
            if (positions_[i] >= 0)
                l.*kColumns[i].member = q_.text(positions_[i]);
        }
        l.qtP = quantity_ >= 0 ? q_.toDouble(quantity_) : 0;
        return l;
    }

  private:
    struct Column {
        const char *name;
        QString ProductionLine::*member;
    };
    static constexpr Column kColumns[] = {
        {"PRD_UID", &ProductionLine::uid},       {"PRD_CMP", &ProductionLine::cmp},
        {"PRD_NHIMED", &ProductionLine::nhimed}, {"PRD_CBO", &ProductionLine::cbo},
        {"PRD_FLH", &ProductionLine::flh},       {"PRD_SEQ", &ProductionLine::seq},
        {"PRD_PA", &ProductionLine::pa},         {"PRD_NHIPAC", &ProductionLine::nhipac},
        {"PRD_NMPAC", &ProductionLine::nmpac},   {"PRD_DTNASC", &ProductionLine::dtnasc},
        {"PRD_SEXO", &ProductionLine::sexo},     {"PRD_IBGE", &ProductionLine::ibge},
        {"PRD_DTATEN", &ProductionLine::dtaten}, {"PRD_CID", &ProductionLine::cid},
        {"PRD_IDADE", &ProductionLine::idade},   {"PRD_CATEN", &ProductionLine::caten},
        {"PRD_NAUT", &ProductionLine::naut},     {"PRD_ORG", &ProductionLine::org},
        {"PRD_MVM", &ProductionLine::mvm},       {"PRD_FLPA", &ProductionLine::flpa},
        {"PRD_FLCBO", &ProductionLine::flcbo},   {"PRD_FLCA", &ProductionLine::flca},
        {"PRD_FLIDA", &ProductionLine::flida},   {"PRD_FLQT", &ProductionLine::flqt},
        {"PRD_FLER", &ProductionLine::fler},     {"PRD_FLMUN", &ProductionLine::flmun},
        {"PRD_FLCID", &ProductionLine::flcid},   {"PRD_RACA", &ProductionLine::raca},
        {"PRD_ETNIA", &ProductionLine::etnia},
    };
    fb::Query &q_;
    std::vector<int> positions_;
    int quantity_ = -1;
};

// Walks S_PRD in its natural order (the order of its data pages, so the
// updates touch the pages one after the other) and rewrites each record
// found by its database key: exact even when two records share the
// identity columns, and no index lookup per record.
void judgeAll(Session &session, ReferenceData &reference, qint64 total,
              const BatchProgress &progress, ConsistencyResult &r) {
    fb::Query &walk = session.consistQuery();
    fb::Query updateZem(session.db());
    fb::Query updateZei(session.db());
    updateZem.setSql(QStringLiteral("UPDATE S_PRD SET %1 WHERE RDB$DB_KEY = :K%2")
                         .arg(QLatin1String(kSetFlags), QLatin1String(kReturnOldFlags)));
    updateZei.setSql(
        QStringLiteral("UPDATE S_PRD SET %1, PRD_IDADE = :IDADE WHERE RDB$DB_KEY = :K%2")
            .arg(QLatin1String(kSetFlags), QLatin1String(kReturnOldFlags)));

    walk.close();
    walk.setSql(QStringLiteral("SELECT RDB$DB_KEY AS DBKEY, S_PRD.* FROM S_PRD"));
    walk.open();
    const LineReader reader(walk);
    RewriteTally tally;
    qint64 done = 0;
    while (walk.next()) {
        const ProductionLine line = reader.read();
        if (line.org == QLatin1String("ZEM")) {
            const LineFlags f = Consiste_ZEM(reference, line);
            if (!sameFlags(line, f)) {
                bindFlags(updateZem, f);
                updateZem.bind(8, walk.raw(0));
                updateZem.exec();
                tally.note(line, updateZem, f);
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
                tally.note(line, updateZei, f);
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
    recordProductionChange(session, tally.change());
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
