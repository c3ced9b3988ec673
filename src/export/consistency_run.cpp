#include "export/consistency_run.h"

#include "core/production_writer.h"
#include "core/session.h"
#include "reference/snapshot_reference_data.h"
#include "rules/line_rules.h"
#include "rules/production_line.h"
#include "rules/text_helpers.h"

#include <QSet>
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

// What the walk will meet, as far as it is known before it: the lines
// there are, for the progress.  Read from the kept totals, so that no
// scan of S_PRD precedes the walk.
qint64 linesAhead(Session &session) {
    qint64 lines = 0;
    if (productionTotalsKept(session)) {
        for (const auto &[group, counts] : readProductionTotals(session))
            lines += counts.lines;
        return lines;
    }
    return session.scalar(QStringLiteral("SELECT COUNT(*) FROM S_PRD")).toLongLong();
}

// The lines the walk leaves, counted as the kept totals count them
// (production_totals.h): lines, sheets and flags by origin and
// establishment.  When the totals the run leaves equal these, they hold no
// drift and need no counting again.
class LinesSeen {
  public:
    void add(const ProductionLine &line, const FlagStates &states) {
        if (!group_ || line.org != org_ || line.uid != uid_) {
            org_ = line.org;
            uid_ = line.uid;
            group_ = &groups_[productionGroup(org_, uid_)];
        }
        countLine(group_->counts, states);
        group_->sheets.insert(sheetKey(line));
    }

    ProductionTotals totals() const {
        ProductionTotals totals;
        for (const auto &[key, group] : groups_) {
            ProductionCounts &counts = totals[key] = group.counts;
            counts.sheets = qint64(group.sheets.size());
        }
        return totals;
    }

  private:
    // The sheet of a line as the counting statement keys it: the columns
    // padded to their widths.
    static QString sheetKey(const ProductionLine &line) {
        QString key;
        key.reserve(30);
        appendPadded(key, line.cmp, 6);
        appendPadded(key, line.flh, 3);
        if (line.org == QLatin1String("ZEI")) {
            appendPadded(key, line.nhimed, 15);
            appendPadded(key, line.cbo, 6);
        }
        return key;
    }

    // As RPAD: cut or padded with blanks to the width.
    static void appendPadded(QString &key, const QString &value, qsizetype width) {
        const qsizetype n = std::min(value.size(), width);
        key.append(QStringView(value).left(n));
        for (qsizetype i = n; i < width; ++i)
            key.append(u' ');
    }

    struct Group {
        ProductionCounts counts;
        QSet<QString> sheets;
    };
    std::map<std::pair<QString, QString>, Group> groups_;
    QString org_, uid_;
    Group *group_ = nullptr;
};

FlagStates statesOf(const LineFlags &f) {
    FlagStates states{};
    for (size_t i = 0; i < states.size(); ++i)
        states[i] = flagState(false, f.*kJudgedFlags[i]);
    return states;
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

    // The flags as stored.
    FlagStates storedStates() const {
        FlagStates states{};
        for (size_t i = 0; i < states.size(); ++i) {
            const int p = flagPositions_[i];
            states[i] = p < 0 || q_.isNull(p) ? FlagState::Null : flagState(false, q_.text(p));
        }
        return states;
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

// Walks S_PRD in its natural order, judges every line of the two origins
// and writes back those whose judgement changed.  The writes are queued
// and run many to an execution (ProductionWriter::rewriteFlags), each line
// by its database key and only while it holds the record version the walk
// judged: a line another workstation saves meanwhile keeps what it saved,
// and one it deletes stays deleted.  Lines older than the retention window
// are not judged: when the walk meets any, they are all deleted at its end,
// and a run with none to delete spends no scan on looking for them.
void judgeAll(Session &session, ReferenceData &reference, const QString &earliest, qint64 total,
              const BatchProgress &progress, ConsistencyResult &r, LinesSeen *seen) {
    ProductionWriter production(session);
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
            if (needsRewrite(line, f)) {
                const bool zei = line.org == QLatin1String("ZEI");
                production.rewriteFlags(line.org, line.uid, walk.raw(0), flagValues(f),
                                        zei ? &f.idade : nullptr, walk.toInt(1),
                                        reader.storedStates());
                if (seen)
                    seen->add(line, statesOf(f));
            } else if (seen) {
                seen->add(line, reader.storedStates());
            }
            r.errorFree += errorFree(f, kJudgedFlags);
        } else {
            if (seen)
                seen->add(line, reader.storedStates());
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
    production.flush();
    r.rewritten = production.rewrittenLines();
}

// The run's work; `seen`, when given, gets the lines it leaves.
ConsistencyResult judgeWithin(Session &session, const QString &currentCompetence,
                              ReferenceData &reference, const BatchProgress &progress,
                              LinesSeen *seen) {
    ConsistencyResult r;
    const qint64 total = linesAhead(session);
    if (progress)
        progress(0, total);
    judgeAll(session, reference, earliestKeptCompetence(currentCompetence), total, progress, r,
             seen);
    return r;
}

// Whether the kept totals, as the run's transaction sees them, equal the
// lines the walk left.  They do unless they had drifted or another
// workstation saved lines during the walk.
bool totalsMatch(Session &session, const LinesSeen &seen) {
    return productionTotalsKept(session) &&
           difference(readProductionTotals(session), seen.totals()).empty();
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
    bool totalsExact = false;
    try {
        LinesSeen seen;
        r = judgeWithin(session, currentCompetence, reference, progress, &seen);
        totalsExact = totalsMatch(session, seen);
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
    // The walk has just read every line: unless the totals equal what it
    // left, they are counted again, so that whatever made them drift heals
    // before the export reads them.  Apart from the run, which has
    // committed: a snapshot sees the lines and the totals at one moment
    // while other workstations save.
    if (!totalsExact) {
        rebuildProductionTotalsApart(session);
    } else {
        // Else the change rows a month of sheet saves leaves are folded
        // here, by a job that writes anyway, so that the month's glance
        // only reads them.  The fold counts them on the session's
        // transaction, ended at once.
        compactProductionTotals(session);
        if (session.inTransaction())
            session.commit();
    }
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
    return judgeWithin(session, currentCompetence, *snapshot, progress, nullptr);
}

} // namespace zem
