#pragma once
#include "core/clock.h"
#include "core/session.h"
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace zem::test {

// A fresh embedded database in a temporary folder, removed at the end.
// By default it holds the whole schema with its initial rows, brought to
// state "0105"; Empty leaves it without tables (like the template).
class TempDatabase {
  public:
    enum class Shape { Current, NewAt0103, Empty };
    explicit TempDatabase(Shape shape = Shape::Current, QDate today = QDate(2026, 12, 16));
    ~TempDatabase();

    Session &session() { return *session_; }
    const QString &folder() const { return folder_; }
    QString file() const { return Session::databaseFileName(folder_); }
    // A second, independent session on the same database.
    std::unique_ptr<Session> openAnother() const;
    // A session on the same database through the private test server, as
    // another workstation of an office reaches it (see serverAvailable()).
    std::unique_ptr<Session> openThroughServer() const;
    // Sets S_CTR.CTR_MVM and commits.
    void setCompetence(const QString &competence);

    static QString dbUser();
    static QString dbPassword();
    static constexpr const char *kInitialPassword = "Z";

  private:
    QTemporaryDir dir_;
    QString folder_;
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

} // namespace zem::test
