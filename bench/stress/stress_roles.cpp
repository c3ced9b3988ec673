/*
 * Runs the roles of a stress run: savers that keep loading and saving consolidated sheets, a
 * consistency pass and a remittance import. Each role connects through the server, does its work
 * and prints one RESULT line of name=value words, which parseResult reads back into a map. A saver
 * takes its sheets from a list written by writeSheetList, and each save it sees committed goes to
 * its journal as a journalLine record, for the ledger to replay. monotonicNs is the clock the
 * processes share. It stamps each journalled commit, and it picks the new sheet savers compete
 * for.
 */
#include "stress_roles.h"

#include "core/session.h"
#include "core/settings.h"
#include "entry/sheet_store.h"
#include "export/consistency_run.h"
#include "import/duplicate_review.h"
#include "import/remittance_import.h"
#include "reference/snapshot_reference_data.h"
#include "rules/text_helpers.h"
#include "rules/validators.h"
#include "stress_ledger.h"
#include "support/scripted_prompter.h"

#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <random>

namespace zem::bench {

// Opens the database "localhost:" plus the folder with the default user and password; throws
// std::runtime_error when it cannot connect.
std::unique_ptr<Session> connectThroughServer(const QString &folder) {
    auto s = std::make_unique<Session>(QString::fromLatin1(Settings::defaultDbUser()),
                                       QString::fromLatin1(Settings::defaultDbPassword()));
    s->Define_Banco(QStringLiteral("localhost:") + folder);
    if (!s->Conecta_Banco())
        throw std::runtime_error("cannot reach the database through the server");
    return s;
}

namespace {

// One "name=value" pair after another on the RESULT line.
class ResultLine {
  public:
    ResultLine &add(const char *name, qint64 v) { return add(name, QString::number(v)); }
    // Doubles are written with three decimals.
    ResultLine &add(const char *name, double v) { return add(name, QString::number(v, 'f', 3)); }
    ResultLine &add(const char *name, const QString &v) {
        // Values are single words: the server's texts lose their blanks.
        QString word = v;
        // Blanks and line breaks become underscores, because parseResult splits the line on
        // spaces; "lock conflict" becomes "lock_conflict".
        word.replace(u' ', u'_').replace(u'\n', u'_').replace(u'\r', u'_');
        line_ += u' ' + QString::fromLatin1(name) + u'=' + word;
        return *this;
    }
    void print() const {
        std::printf("RESULT%s\n", qPrintable(line_));
        std::fflush(stdout);
    }

  private:
    QString line_;
};

// Milliseconds elapsed since an earlier monotonicNs reading.
double msSince(qint64 startNs) {
    return double(monotonicNs() - startNs) / 1e6;
}

// Returns the trimmed first column of every row. It does not commit; callers do.
QStringList column(Session &s, const QString &sql) {
    fb::Query q(s.db());
    q.setSql(sql);
    QStringList out;
    for (q.open(); q.next();)
        out << q.text(0).trimmed();
    q.close();
    return out;
}

// What one saver did, for its RESULT line.
struct SaverTally {
    qint64 saves = 0, created = 0, edited = 0, linesWritten = 0;
    qint64 loadConflicts = 0, saveConflicts = 0, otherErrors = 0;
    double slowestLoadConflictMs = 0, slowestSaveConflictMs = 0, slowestSaveMs = 0;
    QString lastError;
};

// The twenty lines a save hands over, built from what the load found.
class SheetEditor {
  public:
    // The seed of 4242 plus the id makes each saver's draws repeatable and different from the
    // other saver's. Up to 40 procedure codes get their check digit, and CBOs come from table 50
    // of S_CDN. Throws if either list is empty.
    SheetEditor(Session &s, int id) : rng_(4242 + unsigned(id)), id_(id) {
        for (const QString &pa :
             column(s, QStringLiteral("SELECT FIRST 40 PA_ID FROM S_PA ORDER BY PA_ID")))
            procedures_ << Digito_Procedimento(pa);
        cbos_ = column(s, QStringLiteral("SELECT FIRST 20 CDN_IT FROM S_CDN WHERE CDN_TB = '50'"));
        if (procedures_.isEmpty() || cbos_.isEmpty())
            throw std::runtime_error("the kit is not loaded");
    }

    // Gives a value from 0 to n - 1; n must not be zero.
    quint32 draw(quint32 n) { return rng_() % n; }

    // The lines after this save: stored lines get new quantities (one in
    // sixteen is emptied), an empty line of a stored sheet is filled now and
    // then, and a new sheet gets from one to twenty lines.
    std::map<QString, ConsolidatedStoredLine>
    edit(const std::vector<ConsolidatedStoredLine> &loaded, qint64 saveNumber) {
        std::map<QString, ConsolidatedStoredLine> stored;
        for (const ConsolidatedStoredLine &l : loaded)
            stored[l.seq] = l;
        // A sheet whose load found no lines is treated as new.
        const bool fresh = stored.empty();
        // Drawn on every call, even for a stored sheet, so the random sequence always advances the
        // same way; its range is 1 to 20.
        const int newLines = 1 + int(draw(20));
        std::map<QString, ConsolidatedStoredLine> after;
        for (int n = 1; n <= 20; ++n) {
            const QString seq = Zeros_Esquerda(n, 2);
            ConsolidatedStoredLine line;
            const auto it = stored.find(seq);
            if (it != stored.end()) {
                // One stored line in sixteen is left out, which empties it.
                if (draw(16) == 0)
                    continue;
                line = it->second;
            } else if ((fresh && n <= newLines) || (!fresh && draw(8) == 0)) {
                line.seq = seq;
                line.procedure = procedures_.at(int(draw(quint32(procedures_.size()))));
                line.cbo = cbos_.at(int(draw(quint32(cbos_.size()))));
                // Ages run from "000" to "089".
                line.age = Zeros_Esquerda(draw(90), 3);
            } else {
                continue;
            }
            // A quantity no other save writes on this line.
            line.quantity = int(1 + ((saveNumber * 2 + id_) * 20 + n) % 999983);
            after[seq] = line;
        }
        return after;
    }

  private:
    std::mt19937 rng_;
    int id_;
    QStringList procedures_, cbos_;
};

// A seq missing from lines yields an item with empty procedure, CBO, age and quantity, which
// empties that line when saved. Every flag is "0".
ConsolidatedItem itemOf(const SheetRef &sheet, int n,
                        const std::map<QString, ConsolidatedStoredLine> &lines) {
    ConsolidatedItem it;
    it.sheet = sheet.flh;
    it.establishment = sheet.uid;
    it.competence = sheet.cmp;
    it.seq = Zeros_Esquerda(n, 2);
    const auto found = lines.find(it.seq);
    if (found != lines.end()) {
        it.procedure = found->second.procedure;
        it.cbo = found->second.cbo;
        it.age = found->second.age;
        it.quantity = QString::number(found->second.quantity);
    }
    it.procedureFlag = it.cboFlag = it.ageFlag = it.quantityFlag = it.generalFlag =
        QStringLiteral("0");
    return it;
}

} // namespace

qint64 monotonicNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    // CLOCK_MONOTONIC is one clock for the whole machine, so readings from different processes can
    // be compared.
    return qint64(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// One "uid cmp flh" line per sheet, the form readSheetList expects; throws if the file cannot be
// written.
void writeSheetList(const QString &path, const std::vector<SheetRef> &sheets) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + path.toStdString());
    for (const SheetRef &s : sheets)
        f.write((s.uid + u' ' + s.cmp + u' ' + s.flh + u'\n').toLatin1());
}

std::vector<SheetRef> readSheetList(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    std::vector<SheetRef> out;
    while (!f.atEnd()) {
        // Lines that do not split into exactly three words are skipped.
        const QList<QByteArray> w = f.readLine().trimmed().split(' ');
        if (w.size() == 3)
            out.push_back(
                {QString::fromLatin1(w[0]), QString::fromLatin1(w[1]), QString::fromLatin1(w[2])});
    }
    return out;
}

int runSaver(const SaverOptions &o) {
    std::unique_ptr<Session> session = connectThroughServer(o.folder);
    SheetStore store(*session);
    SheetEditor editor(*session, o.id);
    // Ends the transaction the editor's lookups opened.
    session->commit();

    const std::vector<SheetRef> existing = readSheetList(o.sheetList);
    if (existing.size() < 8)
        throw std::runtime_error("too few sheets to edit");
    // Four sheets both savers keep going back to.
    std::vector<SheetRef> shared;
    // Takes sheets at the quarter points of the list: with 100 sheets, indexes 0, 25, 50 and 75.
    for (size_t i = 0; i < 4; ++i)
        shared.push_back(existing[i * existing.size() / 4]);
    // New sheets, in the current competence, under numbers no stored sheet
    // uses: both savers take the sheet of the moment (a new one every 200
    // ms of the clock they share), so the first creates it while the other
    // may try the same sheet at the same time; unless told to keep apart.
    auto newSheet = [&] {
        // The slot changes every 200 ms and picks one of 30 units spread over the list. The number
        // changes every 30 slots, that is every 6 s. Kept apart, saver 0 numbers fall in 600 to
        // 799 and saver 1 in 800 to 999; otherwise both savers use 600 to 999.
        const qint64 slot = monotonicNs() / 200000000;
        const SheetRef &unit = existing[size_t(slot % 30) * existing.size() / 30];
        const qint64 number =
            o.separateNewSheets ? 600 + o.id * 200 + slot / 30 % 200 : 600 + slot / 30 % 400;
        return SheetRef{unit.uid, o.competence, Zeros_Esquerda(number, 3)};
    };

    QFile journal(o.journal);
    if (!journal.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the journal");

    SaverTally t;
    QElapsedTimer clock;
    clock.start();
    const qint64 limitMs = qint64(o.seconds * 1000);
    while (clock.elapsed() < limitMs) {
        // Of fifteen draws, three pick a shared sheet, seven any listed sheet and five the new
        // sheet of the moment.
        const quint32 pick = editor.draw(15);
        const SheetRef sheet = pick < 3    ? shared[editor.draw(4)]
                               : pick < 10 ? existing[editor.draw(quint32(existing.size()))]
                                           : newSheet();
        const qint64 loadStart = monotonicNs();
        std::vector<ConsolidatedStoredLine> loaded;
        try {
            loaded = store.loadConsolidated({sheet.uid, sheet.cmp, sheet.flh}, o.competence);
        } catch (const SheetLocked &) {
            // The screen shows the lock message here and lets the user pick
            // another sheet; the rows read before the conflict stay locked
            // until the session's next commit, as in the program.
            ++t.loadConflicts;
            t.slowestLoadConflictMs = std::max(t.slowestLoadConflictMs, msSince(loadStart));
            continue;
        }
        // The edit works from what this load found, so the save rewrites the sheet as this process
        // saw it.
        const std::map<QString, ConsolidatedStoredLine> after = editor.edit(loaded, t.saves);

        JournalEntry entry{0, sheet.uid, sheet.cmp, sheet.flh, {}};
        const qint64 saveStart = monotonicNs();
        try {
            session->atomically([&] {
                std::vector<ConsolidatedItem> items;
                for (int n = 1; n <= 20; ++n)
                    items.push_back(itemOf(sheet, n, after));
                store.saveSheet(items, o.competence);
                // The stamp is taken just before the commit; applySaves orders saves by it.
                entry.commitStartNs = monotonicNs();
                session->commit();
            });
        } catch (const fb::DbError &e) {
            if (e.isLockConflict()) {
                ++t.saveConflicts;
                t.slowestSaveConflictMs = std::max(t.slowestSaveConflictMs, msSince(saveStart));
            } else {
                ++t.otherErrors;
                t.lastError = e.text();
            }
            // A failed save is not journalled, so the ledger never expects its lines.
            continue;
        }
        t.slowestSaveMs = std::max(t.slowestSaveMs, msSince(saveStart));
        // Only the lines left filled are journalled; applySaves removes the others.
        for (const auto &[seq, line] : after)
            entry.lines.push_back({seq, {line.procedure, line.quantity}});
        journal.write(journalLine(entry));
        // Each entry is flushed as soon as it is written.
        journal.flush();
        ++t.saves;
        // Counted as created when the load found no lines.
        ++(loaded.empty() ? t.created : t.edited);
        t.linesWritten += qint64(after.size());
    }
    // Rolls back whatever is still open, such as the locks a load conflict left.
    if (session->inTransaction())
        session->rollback();
    journal.close();
    ResultLine()
        .add("saves", t.saves)
        .add("created", t.created)
        .add("edited", t.edited)
        .add("lines", t.linesWritten)
        .add("seconds", clock.elapsed() / 1000.0)
        .add("end_ns", monotonicNs())
        .add("load_conflicts", t.loadConflicts)
        .add("slowest_load_conflict_ms", t.slowestLoadConflictMs)
        .add("save_conflicts", t.saveConflicts)
        .add("slowest_save_conflict_ms", t.slowestSaveConflictMs)
        .add("slowest_save_ms", t.slowestSaveMs)
        .add("other_errors", t.otherErrors)
        .add("last_error", t.lastError)
        .print();
    return 0;
}

// Retries the whole consistency run until one attempt finishes or giveUpSeconds pass. A lock
// conflict starts a new attempt; any other error stops the loop.
int runConsistencyRole(const ConsistencyOptions &o) {
    std::unique_ptr<Session> session = connectThroughServer(o.folder);
    const auto snapshot = SnapshotReferenceData::load(*session);
    session->commit();

    qint64 attempts = 0, conflicts = 0, otherErrors = 0, judged = 0;
    double slowestConflictMs = 0, slowestStepMs = 0;
    qint64 lastAttemptNs = 0;
    QString lastError;
    ConsistencyResult r;
    bool done = false;
    QElapsedTimer total, attempt;
    total.start();
    while (!done && total.elapsed() < qint64(o.giveUpSeconds * 1000)) {
        ++attempts;
        // A record that waited on a lock would show as a long step between
        // two progress calls; one that meets a lock ends the attempt.
        qint64 lastStep = monotonicNs(), doneInAttempt = 0;
        lastAttemptNs = lastStep;
        attempt.start();
        try {
            // Each progress call gives records done so far. The gap since the previous call is
            // timed, and the first call of an attempt is not counted as a step.
            r = runConsistency(*session, o.competence, *snapshot, [&](qint64 n, qint64) {
                const qint64 now = monotonicNs();
                if (n > 0)
                    slowestStepMs = std::max(slowestStepMs, double(now - lastStep) / 1e6);
                lastStep = now;
                doneInAttempt = n;
            });
            done = true;
            // judged adds up the records of every attempt, the partial ones included.
            judged += r.records;
        } catch (const fb::DbError &e) {
            judged += doneInAttempt;
            if (!e.isLockConflict()) {
                ++otherErrors;
                lastError = e.text();
                break;
            }
            // The report comes once the attempt's work is undone.
            ++conflicts;
            // Conflict time is measured from the last progress call.
            slowestConflictMs = std::max(slowestConflictMs, msSince(lastStep));
            lastError = e.text();
        }
    }
    ResultLine()
        .add("done", qint64(done))
        .add("attempts", attempts)
        .add("conflicts", conflicts)
        .add("slowest_conflict_ms", slowestConflictMs)
        .add("slowest_step_ms", slowestStepMs)
        .add("judged", judged)
        .add("records", r.records)
        .add("purged", r.purged)
        .add("rewritten", r.rewritten)
        .add("error_free", r.errorFree)
        .add("seconds", done ? attempt.elapsed() / 1000.0 : 0.0)
        .add("total_seconds", total.elapsed() / 1000.0)
        .add("last_attempt_ns", lastAttemptNs)
        .add("other_errors", otherErrors)
        .add("last_error", lastError)
        .print();
    return 0;
}

// Makes a single attempt. Lines held back as duplicates are resolved by saveNonDuplicates, and
// their count is reported as kinds_reviewed.
int runImportRole(const ImportOptions &o) {
    std::unique_ptr<Session> session = connectThroughServer(o.folder);
    QElapsedTimer clock;
    clock.start();
    ImportResult r;
    qint64 reviewed = 0, otherErrors = 0, conflicts = 0;
    QString lastError;
    try {
        r = importRemittance(*session, o.file, o.competence);
        if (!r.heldBack.empty()) {
            reviewed = qint64(r.heldBack.size());
            saveNonDuplicates(*session);
        }
    } catch (const fb::DbError &e) {
        // A lock conflict and any other database error are counted apart; both keep the error
        // text.
        ++(e.isLockConflict() ? conflicts : otherErrors);
        lastError = e.text();
    }
    const double seconds = clock.elapsed() / 1000.0;
    ResultLine()
        .add("outcome", qint64(r.outcome))
        .add("lines", r.lines)
        .add("staged", r.staged)
        .add("failed", r.failed)
        .add("rejected", r.rejected)
        .add("kinds_reviewed", reviewed)
        .add("seconds", seconds)
        .add("conflicts", conflicts)
        .add("other_errors", otherErrors)
        .add("last_error", lastError)
        .print();
    return 0;
}

// Collects the pairs of every RESULT line; a later line overwrites an earlier value of the same
// name.
QHash<QString, QString> parseResult(const QByteArray &output) {
    QHash<QString, QString> out;
    for (const QByteArray &line : output.split('\n')) {
        if (!line.startsWith("RESULT"))
            continue;
        for (const QByteArray &pair : line.mid(6).trimmed().split(' ')) {
            const qsizetype eq = pair.indexOf('=');
            // The split is at the first '=', and a pair with no '=' or an empty name is skipped.
            if (eq > 0)
                out.insert(QString::fromLatin1(pair.left(eq)),
                           QString::fromLatin1(pair.mid(eq + 1)));
        }
    }
    return out;
}

} // namespace zem::bench
