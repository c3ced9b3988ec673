/*
 * Builds the expected final contents of S_PRD after a stress run and checks them against what the
 * table holds. Lines read from the database, from a remittance file and from saver journals are
 * all keyed through lineKey, so the three sources match key for key. A Ledger is seeded with the
 * starting production, replays journalled saves with applySaves, takes remittance lines with
 * addImported, and is then checked with compare against a fresh read of the table. addImported
 * leaves any key the ledger already holds untouched, so its count depends on whether the saves
 * were applied first.
 */
#include "stress_ledger.h"

#include "core/session.h"
#include "import/remittance_file.h"
#include "rules/text_helpers.h"
#include "transmission/transmission_layout.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <map>

namespace zem::bench {

namespace tr = zem::transmission;

// Joins the trimmed fields with '|'. Only origin ZEM leaves out the professional pair, so
// ("ZEM","U","C","N","B","F","01") gives "ZEM|U|C|F|01", while origin "X" gives "X|U|C|N|B|F|01".
// Because org is trimmed first, " ZEM " also takes the short form.
QString lineKey(const QString &org, const QString &uid, const QString &cmp, const QString &nhimed,
                const QString &cbo, const QString &flh, const QString &seq) {
    const QString o = org.trimmed();
    QString key = o + u'|' + uid.trimmed() + u'|' + cmp.trimmed() + u'|';
    // A consolidated line's CBO is one of its values, not part of its identity.
    if (o != QLatin1String("ZEM"))
        key += nhimed.trimmed() + u'|' + cbo.trimmed() + u'|';
    return key + flh.trimmed() + u'|' + seq.trimmed();
}

// Writes one space-separated record: the commit start, uid, cmp and flh, then one
// seq:procedure:quantity word per line, ending in a newline. readJournal reads it back only if no
// field holds a space or a colon.
QByteArray journalLine(const JournalEntry &e) {
    QByteArray out = QByteArray::number(e.commitStartNs) + ' ' + e.uid.toLatin1() + ' ' +
                     e.cmp.toLatin1() + ' ' + e.flh.toLatin1();
    for (const auto &[seq, c] : e.lines)
        out += ' ' + seq.toLatin1() + ':' + c.procedure.toLatin1() + ':' +
               QByteArray::number(c.quantity);
    return out + '\n';
}

// Appends to *out. Entries read before a malformed line stay there when false is returned.
bool readJournal(const QString &path, std::vector<JournalEntry> *out, QString *error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the journal ") + path;
        return false;
    }
    while (!f.atEnd()) {
        const QByteArray line = f.readLine().trimmed();
        if (line.isEmpty())
            continue;
        const QList<QByteArray> words = line.split(' ');
        // Time, uid, cmp and flh need four words; a save with no lines has exactly four.
        bool ok = words.size() >= 4;
        JournalEntry e;
        if (ok)
            e.commitStartNs = words[0].toLongLong(&ok);
        // ok carries each failure, so the loop stops at the first word that lacks three colon
        // parts or whose quantity does not parse.
        for (int i = 4; ok && i < words.size(); ++i) {
            const QList<QByteArray> parts = words[i].split(':');
            ok = parts.size() == 3;
            if (ok)
                e.lines.push_back({QString::fromLatin1(parts[0]),
                                   {QString::fromLatin1(parts[1]), parts[2].toLongLong(&ok)}});
        }
        if (!ok) {
            *error = QStringLiteral("malformed journal line in %1: %2")
                         .arg(path, QString::fromLatin1(line));
            return false;
        }
        // The text fields are filled only after every word has been checked.
        e.uid = QString::fromLatin1(words[1]);
        e.cmp = QString::fromLatin1(words[2]);
        e.flh = QString::fromLatin1(words[3]);
        out->push_back(std::move(e));
    }
    return true;
}

// Every copy of a key is kept, so compare can report a line stored twice as doubled.
QHash<QString, std::vector<LineContent>> productionLines(Session &session) {
    fb::Query q(session.db());
    q.setSql(QStringLiteral("SELECT PRD_ORG, PRD_UID, PRD_CMP, PRD_NHIMED, PRD_CBO, PRD_FLH, "
                            "PRD_SEQ, PRD_PA, PRD_QT_P FROM S_PRD"));
    QHash<QString, std::vector<LineContent>> out;
    for (q.open(); q.next();) {
        const QString key =
            lineKey(q.text(0), q.text(1), q.text(2), q.text(3), q.text(4), q.text(5), q.text(6));
        // A null quantity counts as 0; any other is rounded to the nearest integer.
        out[key].push_back({q.text(7).trimmed(), q.isNull(8) ? 0 : std::llround(q.toDouble(8))});
    }
    q.close();
    // The commit ends the read transaction the query ran in.
    session.commit();
    return out;
}

// Throws std::runtime_error when the file cannot be opened; *records is zeroed first.
QHash<QString, std::vector<LineContent>> transmissionLines(const QString &path, qint64 *records) {
    QHash<QString, std::vector<LineContent>> out;
    *records = 0;
    RemittanceFile file(path);
    if (!file.open())
        throw std::runtime_error("cannot read " + path.toStdString());
    QByteArray record;
    // The first record is the header and is discarded.
    file.next(&record); // the header
    while (file.next(&record)) {
        const tr::LineValues v = tr::readLine(record);
        auto text = [&](tr::LineField f) { return QString::fromLatin1(v[f]); };
        // The origin comes from the bulletin kind letter, so these keys take the same form as
        // those from productionLines.
        const QString org = QString::fromLatin1(tr::originOfKindLetter(v[tr::LBulletinKind]));
        qint64 quantity = 0;
        tr::quantityValue(v[tr::LQuantity], &quantity);
        out[lineKey(org, text(tr::LUid), text(tr::LCompetence), text(tr::LNhiProfessional),
                    text(tr::LCbo), text(tr::LSheet), text(tr::LSequence))]
            .push_back({text(tr::LProcedure).trimmed(), quantity});
        ++*records;
    }
    return out;
}

// Only the first copy of each key is kept. Every vector from productionLines and transmissionLines
// holds at least one entry.
Ledger::Ledger(const QHash<QString, std::vector<LineContent>> &start) {
    for (auto it = start.begin(); it != start.end(); ++it)
        expected_.insert(it.key(), it.value().front());
}

void Ledger::applySaves(std::vector<JournalEntry> saves) {
    // Stable sort by commit start, so a later commit overrides an earlier one, and equal times
    // keep the order they were given in.
    std::stable_sort(saves.begin(), saves.end(), [](const JournalEntry &a, const JournalEntry &b) {
        return a.commitStartNs < b.commitStartNs;
    });
    for (const JournalEntry &e : saves) {
        // Lines are looked up by seq; if a seq appears twice, the map keeps its first entry.
        std::map<QString, LineContent> left(e.lines.begin(), e.lines.end());
        // The save writes all twenty lines: an empty one removes its record.
        for (int n = 1; n <= 20; ++n) {
            // Sequences run "01" to "20".
            const QString seq = Zeros_Esquerda(n, 2);
            // Empty professional fields with origin ZEM give the same key lineKey builds for a
            // stored consolidated line.
            const QString key = lineKey(QStringLiteral("ZEM"), e.uid, e.cmp, {}, {}, e.flh, seq);
            const auto it = left.find(seq);
            if (it == left.end())
                expected_.remove(key);
            else
                expected_.insert(key, it->second);
        }
    }
}

// Counts only the keys inserted. A key already expected keeps its content even when the file
// carries other content.
qint64 Ledger::addImported(const QHash<QString, std::vector<LineContent>> &remittance) {
    qint64 n = 0;
    for (auto it = remittance.begin(); it != remittance.end(); ++it) {
        if (expected_.contains(it.key()))
            continue;
        expected_.insert(it.key(), it.value().front());
        ++n;
    }
    return n;
}

// Each expected key falls into at most one class, tested in order: lost, then doubled, then
// changed. A doubled line is therefore never checked for content.
Ledger::Outcome Ledger::compare(const QHash<QString, std::vector<LineContent>> &stored) const {
    Outcome o;
    // A few keys of each fault.
    QHash<QString, int> sampled;
    auto sample = [&](const char *what, const QString &key) {
        const QString kind = QString::fromLatin1(what);
        // Counts go on rising, but only the first four keys of each kind enter samples.
        if (sampled[kind]++ < 4)
            o.samples << kind + u' ' + key;
    };
    for (auto it = expected_.begin(); it != expected_.end(); ++it) {
        const auto found = stored.constFind(it.key());
        if (found == stored.end()) {
            ++o.lost;
            sample("lost", it.key());
        } else if (found->size() > 1) {
            ++o.doubled;
            sample("doubled", it.key());
        } else if (!(found->front() == it.value())) {
            ++o.changed;
            sample("changed", it.key() + QStringLiteral(" stored %1/%2, expected %3/%4")
                                             .arg(found->front().procedure)
                                             .arg(found->front().quantity)
                                             .arg(it.value().procedure)
                                             .arg(it.value().quantity));
        }
    }
    // Extra is the only class found from the stored side.
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        if (!expected_.contains(it.key())) {
            ++o.extra;
            sample("extra", it.key());
        }
    }
    return o;
}

} // namespace zem::bench
