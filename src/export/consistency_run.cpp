#include "export/consistency_run.h"

#include "core/production_totals.h"
#include "core/session.h"
#include "platform/fb/database_name.h"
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
    void add(const ProductionLine &line,
             const std::array<FlagState, ProductionCounts::kFlags> &before,
             const LineFlags &after) {
        add(line, lineChange(before, judgedFlags(after)));
    }
    void add(const ProductionLine &line, const ProductionCounts &change) {
        if (!group_ || line.org != org_ || line.uid != uid_) {
            org_ = line.org;
            uid_ = line.uid;
            group_ = &change_[productionGroup(org_, uid_)];
        }
        *group_ += change;
    }
    ProductionTotals change() const { return difference(change_, {}); }

    // What rewriting one line's flags changes in its group's counts.
    static ProductionCounts
    lineChange(const std::array<FlagState, ProductionCounts::kFlags> &before,
               const std::array<FlagState, ProductionCounts::kFlags> &after) {
        ProductionCounts was, is;
        countLine(was, before);
        countLine(is, after);
        is -= was;
        return is;
    }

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

bool needsRewrite(const ProductionLine &line, const LineFlags &f) {
    return !sameFlags(line, f) || (line.org == QLatin1String("ZEI") && line.idade != f.idade);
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

// Writes judgements back one record at a time, found by its database key:
// exact even when two records share the identity columns, and no index
// lookup per record.
class RecordWriter {
  public:
    explicit RecordWriter(Session &session) : zem_(session.db()), zei_(session.db()) {
        zem_.setSql(QStringLiteral("UPDATE S_PRD SET %1 WHERE RDB$DB_KEY = :K%2")
                        .arg(QLatin1String(kSetFlags), QLatin1String(kReturnOldFlags)));
        zei_.setSql(
            QStringLiteral("UPDATE S_PRD SET %1, PRD_IDADE = :IDADE WHERE RDB$DB_KEY = :K%2")
                .arg(QLatin1String(kSetFlags), QLatin1String(kReturnOldFlags)));
    }

    void write(const ProductionLine &line, const QByteArray &key, const LineFlags &f) {
        const bool zei = line.org == QLatin1String("ZEI");
        fb::Query &update = zei ? zei_ : zem_;
        bindFlags(update, f);
        if (zei)
            update.bind(8, f.idade);
        update.bind(zei ? 9 : 8, key);
        update.exec();
        ++written_;
        if (update.rowsAffected() == 0)
            return; // deleted meanwhile: its deletion counted itself
        // The flags replaced are those of the version the update met, which
        // another workstation may have saved since the walk read the line.
        std::array<FlagState, ProductionCounts::kFlags> before{};
        for (int i = 0; i < ProductionCounts::kFlags; ++i)
            before[size_t(i)] = flagState(update.isNull(i), update.text(i));
        tally_.add(line, before, f);
    }

    qint64 written() const { return written_; }
    ProductionTotals change() const { return tally_.change(); }

  private:
    fb::Query zem_, zei_;
    RewriteTally tally_;
    qint64 written_ = 0;
};

// The oldest transaction still active: a record version written by an
// older one was committed before this moment and is still the version
// every reader meets unless it has been replaced since.
qint64 oldestActiveTransaction(Session &session) {
    return session
        .scalar(QStringLiteral(
            "SELECT MINVALUE(MON$OLDEST_ACTIVE, CURRENT_TRANSACTION) FROM MON$DATABASE"))
        .toLongLong();
}

// Lines never judged (every flag null, as an imported remittance leaves
// them) that turn out error-free are the bulk of a run after an import.
// Rather than one statement each, they are written at the end by one
// set-based UPDATE, which costs less than half as much per record.  That UPDATE
// names its records by what they hold, so it also requires a record
// version older than the oldest transaction active when the walk began:
// such a record is the very version the walk judged, while a line another
// workstation wrote or changed meanwhile stays out of it.  The UPDATE must
// meet exactly the records taken; otherwise (a taken line deleted or saved
// by another workstation meanwhile, or an origin the walk did not judge)
// it is undone and those records are judged and written one by one.
class ClearSweep {
  public:
    // A sweep that is not enabled takes nothing.
    ClearSweep(Session &session, bool enabled)
        : session_(session), oldestActive_(enabled ? oldestActiveTransaction(session) : 0) {}

    bool take(const ProductionLine &line, bool neverJudged, qint64 version, const LineFlags &f) {
        if (!neverJudged || version >= oldestActive_ || !allClear(f))
            return false;
        if (line.org == QLatin1String("ZEI") && line.idade != f.idade)
            return false;
        tally_.add(line, kClearedChange);
        ++taken_;
        return true;
    }

    // Writes the lines taken; false when it had to undo the UPDATE, and
    // nothing of the sweep is written then.
    bool write() {
        if (taken_ == 0)
            return true;
        session_.run(QStringLiteral("SAVEPOINT ZEM_VARREDURA"));
        fb::Query &q = session_.query();
        q.close();
        q.setSql(QStringLiteral("UPDATE S_PRD SET PRD_FLPA = '0', PRD_FLIDA = '0', "
                                "PRD_FLQT = '0', PRD_FLCBO = '0', PRD_FLER = '0', "
                                "PRD_FLMUN = '0', PRD_FLCID = '0', PRD_FLCA = '0' WHERE ") +
                 QLatin1String(kCondition));
        q.bind(0, oldestActive_);
        q.exec();
        const qint64 met = q.rowsAffected();
        q.close();
        if (met != taken_) {
            session_.run(QStringLiteral("ROLLBACK TO SAVEPOINT ZEM_VARREDURA"));
            return false;
        }
        session_.run(QStringLiteral("RELEASE SAVEPOINT ZEM_VARREDURA ONLY"));
        return true;
    }

    qint64 taken() const { return taken_; }
    ProductionTotals change() const { return tally_.change(); }
    qint64 oldestActive() const { return oldestActive_; }

    // The records the UPDATE names, for a walk of its own.
    static constexpr const char *kCondition =
        "PRD_ORG IN ('ZEM', 'ZEI') AND PRD_FLPA IS NULL AND PRD_FLIDA IS NULL AND "
        "PRD_FLQT IS NULL AND PRD_FLCBO IS NULL AND PRD_FLER IS NULL AND PRD_FLMUN IS NULL "
        "AND PRD_FLCID IS NULL AND PRD_FLCA IS NULL AND RDB$RECORD_VERSION < :OLDEST";

  private:
    // Every line taken goes from every flag null to every flag "0".
    static inline const ProductionCounts kClearedChange = [] {
        std::array<FlagState, ProductionCounts::kFlags> never{}, clear{};
        never.fill(FlagState::Null);
        clear.fill(FlagState::Clear);
        return RewriteTally::lineChange(never, clear);
    }();

    static bool allClear(const LineFlags &f) {
        const QLatin1String ok("0");
        return f.flpa == ok && f.flida == ok && f.flqt == ok && f.flcbo == ok && f.fler == ok &&
               f.flmun == ok && f.flcid == ok && f.flca == ok;
    }
    Session &session_;
    qint64 oldestActive_;
    qint64 taken_ = 0;
    RewriteTally tally_;
};

// Deletes the records older than the retention window, their lines counted
// out of the totals first.
qint64 purge(Session &session, const QString &earliest) {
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

// What the walk will meet, as far as it is known before it: the lines
// there are, for the progress, and how many of them were never judged
// (unknown, -1, where the totals are not kept).  Read from the kept totals,
// so that no scan of S_PRD precedes the walk.
struct Prospect {
    qint64 lines = 0;
    qint64 unjudged = -1;
};

Prospect prospect(Session &session) {
    Prospect p;
    if (productionTotalsKept(session)) {
        p.unjudged = 0;
        for (const auto &[group, counts] : readProductionTotals(session)) {
            p.lines += counts.lines;
            p.unjudged += counts.lines - counts.errorLines - counts.clearLines;
        }
        return p;
    }
    p.lines = session.scalar(QStringLiteral("SELECT COUNT(*) FROM S_PRD")).toLongLong();
    return p;
}

// The sweep's UPDATE scans the whole table, so it pays only when it writes
// enough of it.  With the engine in this process a record written on its
// own costs about three times what a full scan spends on it: the sweep
// pays once a third of the lines were never judged (a month imported from
// remittances).  Through a server each record written on its own is also a
// round trip, and the sweep already paid with 12 % never judged (a quarter
// off the run, measured); there a tenth is enough.  Below that every line
// is written on its own.
bool sweepPays(const Prospect &p, bool throughServer) {
    return p.unjudged > 0 && p.unjudged * (throughServer ? 10 : 3) >= p.lines;
}

// A database named with a host ("host:path", "host/port:path") is reached
// through a server; a bare path is opened by the engine in this process.
bool throughServer(const Session &session) {
    return !fb::DatabaseName::parse(session.databaseName()).isLocal();
}

// Reads the walk's rows into production lines, the column positions found
// once for the whole walk rather than by name on every row.
class LineReader {
  public:
    explicit LineReader(fb::Query &q) : q_(q) {
        for (const Column &c : kColumns)
            positions_.push_back(q.fieldIndex(QString::fromLatin1(c.name)));
        for (const char *name : ProductionCounts::kFlagColumns)
            flagPositions_.push_back(q.fieldIndex(QString::fromLatin1(name)));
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

    // Every flag null: the line has never been judged.
    bool neverJudged() const {
        for (const int p : flagPositions_) {
            if (p < 0 || !q_.isNull(p))
                return false;
        }
        return true;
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
    std::vector<int> flagPositions_;
    int quantity_ = -1;
};

bool judged(const ProductionLine &line) {
    return line.org == QLatin1String("ZEM") || line.org == QLatin1String("ZEI");
}

LineFlags judge(ReferenceData &reference, const ProductionLine &line) {
    return line.org == QLatin1String("ZEM") ? Consiste_ZEM(reference, line)
                                            : Consiste_ZEI(reference, line);
}

// The records a sweep had to give back, judged again and written one by one.
void rewriteSweptOneByOne(Session &session, ReferenceData &reference, qint64 oldestActive,
                          RecordWriter &writer) {
    fb::Query &walk = session.consistQuery();
    walk.close();
    walk.setSql(QStringLiteral("SELECT RDB$DB_KEY AS DBKEY, S_PRD.* FROM S_PRD WHERE ") +
                QLatin1String(ClearSweep::kCondition));
    walk.bind(0, oldestActive);
    walk.open();
    const LineReader reader(walk);
    while (walk.next()) {
        const ProductionLine line = reader.read();
        if (!judged(line))
            continue;
        const LineFlags f = judge(reference, line);
        if (needsRewrite(line, f))
            writer.write(line, walk.raw(0), f);
    }
    walk.close();
}

// Walks S_PRD in its natural order (the order of its data pages, so the
// updates touch the pages one after the other), judges every line of the
// two origins and writes back those whose judgement changed.  Lines older
// than the retention window are not judged: when the walk meets any, they
// are all deleted at its end (before the sweep, which must not meet them),
// and a run with none to delete spends no scan on looking for them.
void judgeAll(Session &session, ReferenceData &reference, const QString &earliest,
              const Prospect &ahead, const BatchProgress &progress, ConsistencyResult &r) {
    const qint64 total = ahead.lines;
    RecordWriter writer(session);
    ClearSweep sweep(session, sweepPays(ahead, throughServer(session)));
    fb::Query &walk = session.consistQuery();
    walk.close();
    walk.setSql(QStringLiteral(
        "SELECT RDB$DB_KEY AS DBKEY, RDB$RECORD_VERSION AS DBVERSION, S_PRD.* FROM S_PRD"));
    walk.open();
    const LineReader reader(walk);
    qint64 done = 0, expired = 0;
    while (walk.next()) {
        const ProductionLine line = reader.read();
        if (!line.cmp.isNull() && line.cmp < earliest) {
            ++expired;
        } else if (judged(line)) {
            const LineFlags f = judge(reference, line);
            if (needsRewrite(line, f) && !sweep.take(line, reader.neverJudged(), walk.toInt(1), f))
                writer.write(line, walk.raw(0), f);
            r.errorFree += errorFree(f);
        } else {
            r.errorFree += errorFree(line.flpa, line.flqt, line.fler, line.flcbo, line.flcid,
                                     line.flmun, line.flca);
        }
        ++done;
        // Expired lines leave the count as they are met: the progress is
        // over the lines kept.
        if (progress)
            progress(done - expired, std::max(total - expired, done - expired));
    }
    walk.close();
    r.records = done - expired;
    if (expired > 0)
        r.purged = purge(session, earliest);
    if (sweep.write()) {
        r.rewritten += sweep.taken();
        recordProductionChange(session, sweep.change());
    } else {
        rewriteSweptOneByOne(session, reference, sweep.oldestActive(), writer);
    }
    r.rewritten += writer.written();
    recordProductionChange(session, writer.change());
}

ConsistencyResult judgeWithin(Session &session, const QString &currentCompetence,
                              ReferenceData &reference, const BatchProgress &progress) {
    ConsistencyResult r;
    const Prospect ahead = prospect(session);
    if (progress)
        progress(0, ahead.lines);
    judgeAll(session, reference, earliestKeptCompetence(currentCompetence), ahead, progress, r);
    return r;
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
        r = judgeWithin(session, currentCompetence, reference, progress);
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
    // The walk has just read every line: the totals are counted again from
    // them, so that whatever made them drift heals before the export reads
    // them.  Apart from the run, which has committed: a snapshot sees the
    // lines and the totals at one moment while other workstations save.
    rebuildProductionTotalsApart(session);
    r.message = consistency_text::done();
    return r;
}

ConsistencyResult runConsistency(Session &session, const QString &currentCompetence,
                                 const BatchProgress &progress) {
    const auto snapshot = SnapshotReferenceData::load(session);
    return runConsistency(session, currentCompetence, *snapshot, progress);
}

ConsistencyResult judgeProduction(Session &session, const QString &currentCompetence,
                                  const BatchProgress &progress) {
    const auto snapshot = SnapshotReferenceData::load(session);
    return judgeWithin(session, currentCompetence, *snapshot, progress);
}

} // namespace zem
