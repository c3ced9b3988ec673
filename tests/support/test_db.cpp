#include "test_db.h"
#include "core/schema.h"
#include "core/settings.h"
#include "core/upgrades.h"
#include <stdexcept>

namespace zem::test {

QString TempDatabase::dbUser() {
    return QString::fromLatin1(Settings::defaultDbUser());
}
QString TempDatabase::dbPassword() {
    return QString::fromLatin1(Settings::defaultDbPassword());
}

void createEmptyDatabase(const QString &path) {
    fb::Database::createDatabase(path, {TempDatabase::dbUser(), TempDatabase::dbPassword()});
}

TempDatabase::TempDatabase(Shape shape, QDate today) {
    if (!dir_.isValid())
        throw std::runtime_error("cannot create a temporary folder");
    folder_ = dir_.path();
    createEmptyDatabase(file());
    session_ = std::make_unique<Session>(dbUser(), dbPassword());
    session_->Define_Banco(folder_);
    if (!session_->Conecta_Banco())
        throw std::runtime_error("cannot connect to the temporary database");
    if (shape == Shape::Empty)
        return;
    FixedClock clock(today);
    Cria_Banco(*session_, Notify(), clock, QString::fromLatin1(kInitialPassword));
    if (shape == Shape::Current) {
        QString state = QStringLiteral("0103");
        if (!Atualiza_Banco(*session_, Notify(), state))
            throw std::runtime_error("upgrade failed");
    }
}

TempDatabase::~TempDatabase() {
    session_.reset();
}

std::unique_ptr<Session> TempDatabase::openAnother() const {
    auto s = std::make_unique<Session>(dbUser(), dbPassword());
    s->Define_Banco(folder_);
    if (!s->Conecta_Banco())
        throw std::runtime_error("cannot open a second session");
    return s;
}

std::unique_ptr<Session> TempDatabase::openThroughServer() const {
    auto s = std::make_unique<Session>(dbUser(), dbPassword());
    s->Define_Banco(QStringLiteral("localhost:") + folder_);
    if (!s->Conecta_Banco())
        throw std::runtime_error("cannot reach the database through the server");
    return s;
}

bool serverAvailable() {
    return qEnvironmentVariableIntValue("ZEMREG_TEST_SERVER") == 1;
}

QStringList rowsOf(Session &s, const QString &sql) {
    fb::Query &q = s.query();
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
    session_->run(QStringLiteral("UPDATE S_CTR SET CTR_MVM = :mvm"), {competence});
    session_->commit();
}

} // namespace zem::test
