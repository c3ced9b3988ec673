#pragma once
#include "core/clock.h"
#include "core/session.h"
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace zem::test {

// A fresh embedded database in a temporary folder, removed at the end.
// By default it holds the whole schema with its initial rows, brought to
// state "0105"; Empty leaves it without tables (like the template).  While
// the private test server runs, the folder lies in the server's data folder
// (the only place it opens databases) and belongs to the server's user.
class TempDatabase {
  public:
    enum class Shape { Current, NewAt0103, Empty };
    explicit TempDatabase(Shape shape = Shape::Current, QDate today = QDate(2026, 12, 16));
    // Created and owned by the given user of the private server (see
    // ownerUser()), who reaches it with that password: every session opened
    // below is that user's.
    TempDatabase(const QString &owner, const QString &password);
    ~TempDatabase();

    Session &session() { return *session_; }
    const QString &folder() const { return folder_; }
    QString file() const { return Session::databaseFileName(folder_); }
    // A second, independent session on the same database.
    std::unique_ptr<Session> openAnother() const;
    // A session on the same database through the private test server, as
    // another workstation of an office reaches it (see serverAvailable()).
    std::unique_ptr<Session> openThroughServer() const;
    // A session through a server reached as `prefix` ("localhost:",
    // "127.0.0.1/3055:" for a relay on that port).
    std::unique_ptr<Session> openThrough(const QString &prefix) const;
    // Sets S_CTR.CTR_MVM and commits.
    void setCompetence(const QString &competence);

    // The private server's administrator (its password changes each run),
    // or the program's default where no server runs.
    static QString dbUser();
    static QString dbPassword();
    // An ordinary user of the private server, not its administrator, as an
    // office's database owner would be (empty when no server runs).
    static QString ownerUser();
    static QString ownerPassword();
    static constexpr const char *kInitialPassword = "Z";

  private:
    void create(Shape shape, QDate today);

    std::unique_ptr<QTemporaryDir> dir_;
    QString folder_;
    QString user_ = dbUser(), password_ = dbPassword();
    std::unique_ptr<Session> session_;
};

// True when the test command started the private Firebird server
// (scripts/fbserver) and set ZEMREG_TEST_SERVER=1.
bool serverAvailable();

// Every row of a select, columns joined by "|", NULL shown as "<null>".
QStringList rowsOf(Session &session, const QString &sql);

// Names of the table's columns in their order.
QStringList columnsOf(Session &session, const QString &table);

// Creates an empty database (no tables) at the path.
void createEmptyDatabase(const QString &path);

// A new temporary folder for files the private server reads or writes
// (databases, backups): in its data folder while it runs, and handed to
// its user.  Elsewhere a plain temporary folder.
std::unique_ptr<QTemporaryDir> serverReachableFolder();
// Hands a file or folder made by this process to the private server's user
// (when this process runs as root; otherwise they are one user already).
void handToServer(const QString &path);

} // namespace zem::test
