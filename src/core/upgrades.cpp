#include "upgrades.h"
#include "passwords.h"
#include "production_table.h"
#include "schema.h"
#include "session.h"
#include "upgrade_lock.h"
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

namespace zem {

namespace upgrade_text {
QString stepFailed() {
    return QStringLiteral("ATENÇÃO : Problemas para atualizar a versão do banco de dados");
}
QString programEnds() {
    return QStringLiteral("Problemas para Atualizar Banco de Dados\rO programa será finalizado");
}
QString waiting() {
    return QStringLiteral("Outra estação está atualizando a versão do banco de dados. Aguarde o "
                          "término da atualização.");
}
QString busy() {
    return QStringLiteral("A atualização da versão do banco de dados em outra estação não "
                          "terminou. Tente novamente mais tarde.");
}
} // namespace upgrade_text

namespace {

// Identifiers reach the existence tests only from the program's own
// constants; refuse anything else rather than quote it into a statement.
QString identifier(const QString &name) {
    static const QRegularExpression ok(QStringLiteral("^[A-Z_][A-Z0-9_$]*$"));
    const QString up = name.toUpper();
    if (!ok.match(up).hasMatch())
        throw fb::DbError(QStringLiteral("Nome inválido: ") + name);
    return up;
}

// What the changes of an upgrade row work with: the session's general
// query and the existence tests.
class Changes {
  public:
    explicit Changes(Session &s) : s_(s) {}
    void exec(const char *sql) { s_.run(QString::fromLatin1(sql)); }
    void exec(const QString &sql, const QVariantList &params = {}) { s_.run(sql, params); }
    void commit() { s_.commit(); }
    bool hasColumn(const char *table, const char *column) {
        return columnExists(s_, QString::fromLatin1(table), QString::fromLatin1(column));
    }
    bool hasTable(const char *table) { return tableExists(s_, QString::fromLatin1(table)); }
    Session &session() { return s_; }

  private:
    Session &s_;
};

// One row of the upgrade table: the test of the state label that selects
// it, the changes guarded by existence tests, and the state it records.
// Step 0105 records its state halfway: its last change runs after the
// state is recorded, in afterRecord.
struct UpgradeStep {
    bool (*applies)(const QString &label);
    void (*changes)(Changes &c);
    const char *newState;
    void (*afterRecord)(Changes &c);
};

constexpr char kBeta2[] = "Beta2", kBeta3[] = "Beta3", kBeta4[] = "Beta4", k0100[] = "0100",
               k0101[] = "0101", k0102[] = "0102", k0103[] = "0103", k0104[] = "0104";

// The early betas are told apart by comparing texts (the label's first
// character, the trimmed label below the step's state) ...
template <const char *Step> bool earlyBetaBelow(const QString &label) {
    return label.startsWith(u'B') && label.trimmed() < QLatin1String(Step);
}
// ... every later state names its successor.
template <const char *State> bool stateIs(const QString &label) {
    return label.trimmed() == QLatin1String(State);
}

const UpgradeStep kSteps[] = {
    {earlyBetaBelow<kBeta2>,
     [](Changes &c) {
         if (c.hasTable("CADNHI")) {
             c.exec("DROP TABLE CADNHI");
             c.commit();
         }
         c.exec("CREATE TABLE CADNHI (\n  NHI CHAR(15) NOT NULL,\n  NOME VARCHAR(30) NOT NULL,\n"
                "  DTNASC CHAR(8),\n  SEXO CHAR(1),\n  IBGE CHAR(6))");
         c.exec("ALTER TABLE CADNHI\nADD CONSTRAINT CADNHI01 PRIMARY KEY(NHI)");
         c.commit();
     },
     kBeta2, nullptr},
    {earlyBetaBelow<kBeta3>,
     [](Changes &c) {
         if (c.hasColumn("S_PRD", "PRD_RACA")) {
             c.exec("alter table S_PRD Drop PRD_RACA");
             c.commit();
         }
         c.exec("alter table S_PRD ADD PRD_RACA  VARCHAR(2)");
         c.commit();
         c.exec(raceResetStatement());
         c.commit();
     },
     kBeta3, nullptr},
    {earlyBetaBelow<kBeta4>,
     [](Changes &c) {
         if (c.hasColumn("CADNHI", "RACA")) {
             c.exec("alter table CADNHI Drop RACA");
             c.commit();
         }
         c.exec("alter table CADNHI ADD RACA  VARCHAR(2)");
         c.commit();
         c.exec("UPDATE CADNHI SET RACA='99'");
         c.commit();
         if (!c.hasColumn("S_PA", "PA_IDEZEM")) {
             c.exec("alter table S_PA ADD PA_IDEZEM  VARCHAR(1)");
             c.commit();
             c.exec("UPDATE S_PA SET PA_IDEZEM='S'");
             c.commit();
         }
     },
     kBeta4, nullptr},
    {stateIs<kBeta4>,
     [](Changes &c) {
         if (!c.hasColumn("S_PA", "PA_NHIPCN")) {
             c.exec("alter table S_PA ADD PA_NHIPCN  CHAR(1)");
             c.exec("alter table S_PA ADD PA_CNRAC  CHAR(1)");
             c.commit();
         }
     },
     "0100", nullptr},
    {stateIs<k0100>,
     [](Changes &c) {
         if (c.hasTable("S_PRD_TEMP")) {
             c.exec("DROP TABLE S_PRD_TEMP");
             c.commit();
         }
         c.exec(stagingTableDdl(false));
         c.exec("CREATE INDEX S_PRD_TEMP_01 ON S_PRD_TEMP(PRD_ORG , PRD_UID , PRD_CMP , "
                "PRD_FLH , PRD_SEQ)");
         c.exec("CREATE INDEX S_PRD_TEMP_02 ON S_PRD_TEMP(PRD_ORG , PRD_UID , PRD_CMP , "
                "PRD_NHIMED , PRD_CBO , PRD_FLH , PRD_SEQ)");
         c.commit();
         const bool hasDup = c.session().exists(
             QStringLiteral("select MODULO,ROTINA,FUNCAO,DESCRICAO\nfrom   APLICAC\n"
                            "Where  MODULO = 'IMP'\nAND    ROTINA = 'DUP'\nAND    FUNCAO = ' '"));
         if (!hasDup)
             c.exec(QStringLiteral(
                        "INSERT INTO Aplicac VALUES ( :PARAM1 , :PARAM2 , :PARAM3 , :PARAM4 )"),
                    {QStringLiteral("IMP"), QStringLiteral("DUP"), QStringLiteral(" "),
                     QStringLiteral("Importacao Duplicada")});
     },
     "0101", nullptr},
    {stateIs<k0101>,
     [](Changes &c) {
         if (!c.hasColumn("CADNHI", "MAEPCN")) {
             c.exec("alter table CADNHI ADD MAEPCN VARCHAR(30)");
             c.exec("alter table CADNHI ADD LOGPCN VARCHAR(30)");
             c.exec("alter table CADNHI ADD NUMPCN VARCHAR(5)");
             c.exec("alter table CADNHI ADD CPLPCN VARCHAR(10)");
             c.exec("alter table CADNHI ADD NMRES VARCHAR(30)");
         }
         if (!c.hasColumn("S_PRD_TEMP", "LINHA_TXT"))
             c.exec("alter table S_PRD_TEMP ADD LINHA_TXT INTEGER");
         c.commit();
     },
     "0102", nullptr},
    {stateIs<k0102>,
     [](Changes &c) {
         if (!c.hasColumn("S_PRD_TEMP", "LINHA_DUP")) {
             c.exec("alter table S_PRD_TEMP ADD LINHA_DUP CHAR(1)");
             c.exec("alter table S_PRD_TEMP ADD LINHA_DUP_IN CHAR(1)");
             c.exec("alter table S_PRD_TEMP ADD LINHA_DUP_EX CHAR(1)");
         }
         c.commit();
     },
     "0103", nullptr},
    {stateIs<k0103>,
     [](Changes &c) {
         if (!c.hasColumn("S_PA", "PA_EXIGCBO")) {
             c.exec("alter table S_PA ADD PA_EXIGCBO CHAR(1)");
             c.commit();
             c.exec(QStringLiteral("UPDATE S_PA SET PA_EXIGCBO =:param0"), {QStringLiteral("S")});
             c.commit();
         }
     },
     "0104", nullptr},
    {stateIs<k0104>,
     [](Changes &c) {
         if (!c.hasColumn("S_PRD", "PRD_ETNIA")) {
             c.exec("alter table S_PRD ADD PRD_ETNIA CHAR(4)");
             c.commit();
         }
     },
     "0105",
     [](Changes &c) {
         if (!c.hasColumn("S_PRD_TEMP", "PRD_ETNIA")) {
             c.exec("alter table S_PRD_TEMP ADD PRD_ETNIA CHAR(4)");
             c.commit();
         }
     }},
};

class Upgrader {
  public:
    Upgrader(Session &s, const Notify &notify, QString &label, const std::function<void()> &onLabel)
        : s_(s), notify_(notify), label_(label), onLabel_(onLabel) {}

    bool run();

  private:
    bool waitForLock(UpgradeLock &lock);
    void readStateAgain();
    bool runStep(const UpgradeStep &step);
    bool record(const QString &newState);
    void keepCurrentForm();
    void startProductionTotals(Changes &c);
    void tell(BoxKind kind, const QString &text) const { zem::tell(notify_, kind, text); }

    Session &s_;
    Notify notify_;
    QString &label_;
    std::function<void()> onLabel_;
};

// Writes the new state into CTR_TAB and the label, provided CTR_TAB still
// holds the state the step started from.  False when it does not (no S_CTR
// row, or a state written meanwhile by a workstation outside the lock): the
// label would then claim a state the database does not hold.
bool Upgrader::record(const QString &newState) {
    fb::Query &q = s_.query();
    q.close();
    q.setSql(QStringLiteral("UPDATE S_CTR SET CTR_TAB = :NEW "
                            "WHERE COALESCE(TRIM(CTR_TAB), '') = :OLD"));
    q.bindAll({newState, label_.trimmed()});
    q.exec();
    const qint64 recorded = q.rowsAffected();
    q.close();
    s_.commit();
    if (recorded == 0)
        return false;
    label_ = newState;
    if (onLabel_)
        onLabel_();
    return true;
}

// A failing statement raises fb::DbError, which leaves the run at once with
// the last state recorded, so that the next run retries the step.
bool Upgrader::runStep(const UpgradeStep &step) {
    Changes changes(s_);
    const QString newState = QString::fromLatin1(step.newState);
    step.changes(changes);
    if (!record(newState))
        return false;
    if (step.afterRecord)
        step.afterRecord(changes);
    tell(BoxKind::Information,
         QStringLiteral("OK. BANCO DE DADOS ATUALIZADO COM SUCESSO - ") + newState.toUpper());
    return true;
}

// Columns this release relies on that no numbered step provides: the two
// manager-profile columns of S_CTR, the moment of the last backup, the
// production totals, the record of exports, and the width of SYSUAF.SENHA for the hashed
// passwords (the register of sheets is made before the upgrade's lock, which it carries).
// Guarded by the system tables, silent, and run on every pass so databases of any origin end up
// with them.
void Upgrader::keepCurrentForm() {
    Changes c(s_);
    if (!c.hasTable("S_CTR"))
        return;
    bool changed = false;
    if (!c.hasColumn("S_CTR", "CTR_NHI_ONLINE")) {
        c.exec("alter table S_CTR ADD CTR_NHI_ONLINE CHAR(1)");
        changed = true;
    }
    if (!c.hasColumn("S_CTR", "CTR_DIR_NHI")) {
        c.exec("alter table S_CTR ADD CTR_DIR_NHI VARCHAR(40)");
        changed = true;
    }
    if (!c.hasColumn("S_CTR", "CTR_DTBKP")) { // moment of the last backup (backup_stamp.h)
        c.exec("alter table S_CTR ADD CTR_DTBKP VARCHAR(14)");
        changed = true;
    }
    if (changed)
        c.commit();
    if (!c.hasTable("S_PRD_TOT")) // totals of the production (production_totals.h)
        startProductionTotals(c);
    if (!c.hasTable("S_EXPORTACAO_ARQ")) { // record of exports (schema.h)
        for (const QString &statement : exportRecordDdl()) {
            c.exec(statement);
            c.commit();
        }
    }
    ensureStoredPasswordWidth(s_);
}

// Creates S_PRD_TOT and counts the stored production into it.  A
// production table too old to be counted (columns missing) keeps no totals
// rather than stopping the login: the glance then counts every line.
void Upgrader::startProductionTotals(Changes &c) {
    c.exec(productionTotalsDdl());
    c.commit();
    try {
        rebuildProductionTotals(s_);
        c.commit();
    } catch (const fb::DbError &) {
        s_.rollback();
        c.exec("DROP TABLE S_PRD_TOT");
        c.commit();
    }
}

// The lock is taken first, on a database of this program (S_CTR present):
// a workstation that finds it held waits, told why, and then reads the
// state the other left.  Every row is then tested against the label as the
// rows before it left it, so one run climbs through all the steps still
// missing.
bool Upgrader::run() {
    std::unique_ptr<UpgradeLock> lock;
    if (tableExists(s_, QStringLiteral("S_CTR"))) {
        ensureSheetRegister(s_);
        lock = std::make_unique<UpgradeLock>(s_);
        if (!waitForLock(*lock)) {
            tell(BoxKind::Error, upgrade_text::busy());
            return false;
        }
        readStateAgain();
    }
    for (const UpgradeStep &step : kSteps) {
        if (!step.applies(label_))
            continue;
        if (!runStep(step)) {
            tell(BoxKind::Error, upgrade_text::stepFailed());
            return false;
        }
    }
    keepCurrentForm();
    return true;
}

// An upgrade takes seconds; one still holding the lock after minutes
// belongs to a workstation gone silent, which the server lets go of once
// it notices.
constexpr int kLockWaitMs = 5 * 60 * 1000;
constexpr int kLockPollMs = 200;

bool Upgrader::waitForLock(UpgradeLock &lock) {
    if (lock.tryTake())
        return true;
    tell(BoxKind::Information, upgrade_text::waiting());
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < kLockWaitMs) {
        QThread::msleep(kLockPollMs);
        if (lock.tryTake())
            return true;
    }
    return false;
}

// The state the caller read may be older than the database's: another
// workstation may have upgraded it meanwhile.  A database without a control
// row keeps the caller's label (its first step then fails to record).
void Upgrader::readStateAgain() {
    fb::Query &q = s_.query();
    q.close();
    q.setSql(QStringLiteral("SELECT COALESCE(TRIM(CTR_TAB), '') FROM S_CTR"));
    const bool hasRow = q.first();
    const QString state = hasRow ? q.text(0) : QString();
    q.close();
    s_.commit();
    if (!hasRow || state == label_.trimmed())
        return;
    label_ = state;
    if (onLabel_)
        onLabel_();
}

} // namespace

bool columnExists(Session &s, const QString &table, const QString &column) {
    return s.exists(QStringLiteral("select RDB$FIELD_Name\nfrom   rdb$Relation_Fields\n"
                                   "where  RDB$Relation_Name = '%1'\nand    RDB$FIELD_Name = '%2'")
                        .arg(identifier(table), identifier(column)));
}

bool tableExists(Session &s, const QString &table) {
    return s.exists(QStringLiteral("select RDB$Relation_Name\nfrom   rdb$Relation_Fields\n"
                                   "where  RDB$Relation_Name = '%1'")
                        .arg(identifier(table)));
}

bool ensureStoredPasswordWidth(Session &s) {
    if (!tableExists(s, QStringLiteral("SYSUAF")))
        return false;
    const QVariant w = s.scalar(
        QStringLiteral("select f.RDB$CHARACTER_LENGTH from RDB$RELATION_FIELDS r\n"
                       "join RDB$FIELDS f on f.RDB$FIELD_NAME = r.RDB$FIELD_SOURCE\n"
                       "where r.RDB$RELATION_NAME = 'SYSUAF' and r.RDB$FIELD_NAME = 'SENHA'"));
    const qint64 width = w.isValid() ? w.toLongLong() : kStoredPasswordWidth;
    if (width <= 0 || width >= kStoredPasswordWidth)
        return false;
    s.run(QStringLiteral("alter table SYSUAF alter SENHA type VARCHAR(%1)")
              .arg(kStoredPasswordWidth));
    s.commit();
    return true;
}

bool Atualiza_Banco(Session &session, const Notify &notify, QString &stateLabel,
                    const std::function<void()> &onLabel) {
    Upgrader u(session, notify, stateLabel, onLabel);
    return u.run();
}

} // namespace zem
