/*
 * Builds throwaway Firebird databases for tests and provides small query helpers. Credentials come
 * from environment variables, falling back to the program's defaults. When the private server runs
 * and ZEMREG_TEST_SERVER_DATA names its data folder, temporary folders are made inside that folder
 * and, if this process is root, chowned to that folder's owner so the server can open them. create
 * then makes the database file, connects a session and, depending on Shape, builds and upgrades
 * the schema.
 */
#include "test_db.h"
#include "core/schema.h"
#include "core/settings.h"
#include "core/upgrades.h"
#include <QDir>
#include <QFileInfo>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace zem::test {

namespace {
QString fromEnvironment(const char *name, const char *fallback) {
    const QString v = qEnvironmentVariable(name);
    // An unset variable and one set to an empty string both give the fallback.
    return v.isEmpty() ? QString::fromLatin1(fallback) : v;
}
} // namespace

QString TempDatabase::dbUser() {
    return fromEnvironment("ZEMREG_DB_USER", Settings::defaultDbUser());
}
QString TempDatabase::dbPassword() {
    return fromEnvironment("ZEMREG_DB_PASSWORD", Settings::defaultDbPassword());
}
QString TempDatabase::ownerUser() {
    return qEnvironmentVariable("ZEMREG_TEST_OWNER");
}
QString TempDatabase::ownerPassword() {
    return qEnvironmentVariable("ZEMREG_TEST_OWNER_PASSWORD");
}

std::unique_ptr<QTemporaryDir> serverReachableFolder() {
    const QString data = qEnvironmentVariable("ZEMREG_TEST_SERVER_DATA");
    if (!serverAvailable() || data.isEmpty())
        return std::make_unique<QTemporaryDir>();
    auto dir = std::make_unique<QTemporaryDir>(QDir(data).filePath(QStringLiteral("t.XXXXXX")));
    // An invalid folder is returned as it is; TempDatabase::create throws on it.
    if (dir->isValid())
        handToServer(dir->path());
    return dir;
}

void handToServer(const QString &path) {
    const QString data = qEnvironmentVariable("ZEMREG_TEST_SERVER_DATA");
    struct stat owner {};
    // Silently does nothing unless running as root with a readable data folder: the data folder's
    // owner and group are the ones handed over.
    if (geteuid() != 0 || data.isEmpty() || stat(QFile::encodeName(data).constData(), &owner) != 0)
        return;
    if (chown(QFile::encodeName(path).constData(), owner.st_uid, owner.st_gid) != 0)
        throw std::runtime_error("cannot hand a test file to the server's user");
}

void createEmptyDatabase(const QString &path) {
    fb::Database::createDatabase(path, {TempDatabase::dbUser(), TempDatabase::dbPassword()});
}

// dir_ is set up before create runs; user_ and password_ take dbUser() and dbPassword() from their
// member initialisers.
TempDatabase::TempDatabase(Shape shape, QDate today) : dir_(serverReachableFolder()) {
    create(shape, today);
}

// The embedded engine takes the user's name as given: the database and its
// tables are that user's.
TempDatabase::TempDatabase(const QString &owner, const QString &password)
    : dir_(serverReachableFolder()), user_(owner), password_(password) {
    create(Shape::Current, QDate(2026, 12, 16));
}

void TempDatabase::create(Shape shape, QDate today) {
    if (!dir_->isValid())
        throw std::runtime_error("cannot create a temporary folder");
    folder_ = dir_->path();
    // The file is handed to the server's user right after creation, before any session connects to
    // it.
    fb::Database::createDatabase(file(), {user_, password_});
    handToServer(file());
    session_ = std::make_unique<Session>(user_, password_);
    session_->Define_Banco(folder_);
    if (!session_->Conecta_Banco())
        throw std::runtime_error("cannot connect to the temporary database");
    // Shape::Empty leaves a connected session on a database with no tables.
    if (shape == Shape::Empty)
        return;
    FixedClock clock(today);
    Cria_Banco(*session_, Notify(), clock, QString::fromLatin1(kInitialPassword));
    // Shape::NewAt0103 stops after Cria_Banco; Current goes on to upgrade, starting from state
    // "0103".
    if (shape == Shape::Current) {
        QString state = QStringLiteral("0103");
        if (!Atualiza_Banco(*session_, Notify(), state))
            throw std::runtime_error("upgrade failed");
    }
}

TempDatabase::~TempDatabase() {
    // Closes the session before dir_ removes the folder holding the database file.
    session_.reset();
}

std::unique_ptr<Session> TempDatabase::openAnother() const {
    auto s = std::make_unique<Session>(user_, password_);
    s->Define_Banco(folder_);
    if (!s->Conecta_Banco())
        throw std::runtime_error("cannot open a second session");
    return s;
}

std::unique_ptr<Session> TempDatabase::openThroughServer() const {
    return openThrough(QStringLiteral("localhost:"));
}

std::unique_ptr<Session> TempDatabase::openThrough(const QString &prefix) const {
    auto s = std::make_unique<Session>(user_, password_);
    s->Define_Banco(prefix + folder_);
    if (!s->Conecta_Banco())
        throw std::runtime_error("cannot reach the database through the server");
    return s;
}

bool serverAvailable() {
    return qEnvironmentVariableIntValue("ZEMREG_TEST_SERVER") == 1;
}

QStringList rowsOf(Session &s, const QString &sql) {
    fb::Query &q = s.query();
    // Borrows the session's own query, closing whatever it had open, so the read runs on the
    // session's transaction and sees its uncommitted changes.
    q.close();
    q.setSql(sql);
    QStringList out;
    for (q.open(); q.next();) {
        QStringList cols;
        for (int i = 0; i < q.fieldCount(); ++i)
            cols << (q.isNull(i) ? QStringLiteral("<null>") : q.text(i));
        out << cols.join(u'|');
    }
    q.close();
    return out;
}

QStringList columnsOf(Session &s, const QString &table) {
    fb::Query &q = s.query();
    q.close();
    q.setSql(QStringLiteral(
        "select rdb$field_name from rdb$relation_fields where rdb$relation_name = :t "
        "order by rdb$field_position"));
    q.bind(0, table);
    q.open();
    QStringList out;
    while (q.next())
        out << q.text(0).trimmed();
    q.close();
    return out;
}

void TempDatabase::setCompetence(const QString &competence) {
    // Updates every S_CTR row; unlike setControl, nothing is inserted when the table is empty.
    session_->run(QStringLiteral("UPDATE S_CTR SET CTR_MVM = :mvm"), {competence});
    session_->commit();
}

} // namespace zem::test
