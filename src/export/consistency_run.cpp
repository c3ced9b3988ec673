#include "export/consistency_run.h"

#include "core/production_table.h"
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

// The seven flags that keep a record out of the transmission file (the age
// flag is not one of them) all "0".
template <class Flags, class Member>
bool errorFree(const Flags &flags, const std::array<Member, ProductionCounts::kFlags> &members) {
    for (int f = 0; f < ProductionCounts::kFlags; ++f)
        if (exportChecks(f) && flags.*members[size_t(f)] != QLatin1String("0"))
            return false;
    return true;
}

std::array<QString, ProductionCounts::kFlags> flagValues(const LineFlags &f) {
    std::array<QString, ProductionCounts::kFlags> values;
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = f.*kJudgedFlags[i];
    return values;
}

bool sameFlags(const ProductionLine &line, const LineFlags &f) {
    for (size_t i = 0; i < kJudgedFlags.size(); ++i)
        if (line.*kStoredFlags[i] != f.*kJudgedFlags[i])
            return false;
    return true;
}

bool needsRewrite(const ProductionLine &line, const LineFlags &f) {
    return !sameFlags(line, f) || (line.org == QLatin1String("ZEI") && line.idade != f.idade);
}

// Writes judgements back one record at a time, found by its database key:
// exact even when two records share the identity columns, and no index
// lookup per record.
class RecordWriter {
  public:
    explicit RecordWriter(ProductionWriter &writer) : writer_(writer) {}

    void write(const ProductionLine &line, const QByteArray &key, const LineFlags &f) {
        const bool zei = line.org == QLatin1String("ZEI");
        writer_.rewriteFlags(line.org, line.uid, key, flagValues(f), zei ? &f.idade : nullptr);
        ++written_;
    }

    qint64 written() const { return written_; }

  private:
    ProductionWriter &writer_;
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
        : oldestActive_(enabled ? oldestActiveTransaction(session) : 0) {}

    bool take(const ProductionLine &line, bool neverJudged, qint64 version, const LineFlags &f) {
        if (!neverJudged || version >= oldestActive_ || !allClear(f))
            return false;
        if (line.org == QLatin1String("ZEI") && line.idade != f.idade)
            return false;
        // Consecutive lines of one establishment reach their group without
        // a lookup.
        if (!group_ || line.org != org_ || line.uid != uid_) {
            org_ = line.org;
            uid_ = line.uid;
            group_ = &change_[productionGroup(org_, uid_)];
        }
        *group_ += kClearedChange;
        ++taken_;
        return true;
    }

    // Writes the lines taken; false when it had to undo the UPDATE, and
    // nothing of the sweep is written then.
    bool write(ProductionWriter &writer) {
        return writer.clearNeverJudged(oldestActive_, taken_, change_);
    }

    qint64 taken() const { return taken_; }
    qint64 oldestActive() const { return oldestActive_; }

  private:
    // Every line taken goes from every flag null to every flag "0".
    static inline const ProductionCounts kClearedChange = [] {
        std::array<FlagState, ProductionCounts::kFlags> never{}, clear{};
        never.fill(FlagState::Null);
        clear.fill(FlagState::Clear);
        ProductionCounts was, is;
        countLine(was, never);
        countLine(is, clear);
        is -= was;
        return is;
    }();

    static bool allClear(const LineFlags &f) {
        for (QString LineFlags::*flag : kJudgedFlags)
            if (f.*flag != QLatin1String("0"))
                return false;
        return true;
    }
    qint64 oldestActive_;
    qint64 taken_ = 0;
    ProductionTotals change_;
    QString org_, uid_;
    ProductionCounts *group_ = nullptr;
};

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
        for (const char *name : kProductionFlags)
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
                ProductionWriter::neverJudgedCondition());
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
    ProductionWriter production(session);
    RecordWriter writer(production);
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
            r.errorFree += errorFree(f, kJudgedFlags);
        } else {
            r.errorFree += errorFree(line, kStoredFlags);
        }
        ++done;
        // Expired lines leave the count as they are met: the progress is
        // over the lines kept.
        if (progress)
            progress(done - expired, std::max(total - expired, done - expired));
    }
    walk.close();
    production.writeQueued();
    r.records = done - expired;
    if (expired > 0)
        r.purged = production.purgeOlderThan(earliest);
    if (sweep.write(production))
        r.rewritten += sweep.taken();
    else
        rewriteSweptOneByOne(session, reference, sweep.oldestActive(), writer);
    r.rewritten += writer.written();
    production.flush();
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
