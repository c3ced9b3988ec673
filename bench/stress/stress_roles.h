#pragma once
// The work of one process of the stress benchmark.  Each role connects to
// the database through the server ("localhost:" + folder), does its work
// and prints one line "RESULT name=value ..." on standard output, which the
// benchmark's parent process reads back.
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>

namespace zem {
class Session;
}

namespace zem::bench {

// One consolidated sheet: unit, competence, sheet number.
struct SheetRef {
    QString uid, cmp, flh;
};

// The sheets the savers may edit, one "uid cmp flh" per line.
// A session on the database of the folder through the server on loopback,
// with the program's default credentials.
std::unique_ptr<Session> connectThroughServer(const QString &folder);

void writeSheetList(const QString &path, const std::vector<SheetRef> &sheets);
std::vector<SheetRef> readSheetList(const QString &path);

struct SaverOptions {
    QString folder;     // database folder, reached through the server
    QString competence; // the current competence, written to PRD_MVM
    int id = 0;         // 0 or 1: seeds the choices and the quantities written
    double seconds = 0; // stops after this long
    QString sheetList;  // existing sheets it edits
    QString journal;    // where each committed save is written
    // New sheets under numbers of this saver only, so that two savers never
    // create the same sheet at the same time.
    bool separateNewSheets = false;
};

// Saves consolidated sheets through SheetStore as the sheet screen does:
// loads the sheet with its lock, changes its lines (new quantities, a line
// removed or added now and then) and saves the twenty lines in one unit of
// work that commits.  A fifth of the loads go to four sheets both savers
// share, so that each meets the other's lock; a third go to the new sheet of
// the moment, the same for both savers.
int runSaver(const SaverOptions &o);

struct ConsistencyOptions {
    QString folder, competence;
    double giveUpSeconds = 900; // a run that keeps meeting locks stops trying
};

// The consistency run, tried again each time a record held by another
// process stops it (the run is one unit of work, undone when it stops).
int runConsistencyRole(const ConsistencyOptions &o);

struct ImportOptions {
    QString folder, competence, file;
};

// The remittance import of the file; a kind held back by duplicates is
// then saved as the review's "&Gravar" does.
int runImportRole(const ImportOptions &o);

// The RESULT line of a role's output as name -> value; empty when absent.
QHash<QString, QString> parseResult(const QByteArray &output);

// Nanoseconds of the system's monotonic clock, shared by every process.
qint64 monotonicNs();

} // namespace zem::bench
