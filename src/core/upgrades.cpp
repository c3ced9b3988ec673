#include "upgrades.h"
#include "passwords.h"
#include "prompter.h"
#include "schema.h"
#include "session.h"
#include <QRegularExpression>

namespace zem {

namespace {

void run(Session &s, const QString &sql) {
    s.run(sql);
}

// Identifiers reach the existence tests only from the program's own
// constants; refuse anything else rather than quote it into a statement.
QString identifier(const QString &name) {
    static const QRegularExpression ok(QStringLiteral("^[A-Z_][A-Z0-9_$]*$"));
    const QString up = name.toUpper();
    if (!ok.match(up).hasMatch())
        throw fb::DbError(QStringLiteral("Nome inválido: ") + name);
    return up;
}

class Upgrader {
  public:
    Upgrader(Session &s, Prompter &p, QString &label, const std::function<void()> &onLabel)
        : s_(s), p_(p), label_(label), onLabel_(onLabel) {}

    bool run();

  private:
    QString state() const { return label_.trimmed(); }
    void record(const QString &newState) {
        ::zem::run(s_, QStringLiteral("UPDATE S_CTR SET CTR_TAB='%1'").arg(newState));
        s_.commit();
        label_ = newState;
        if (onLabel_)
            onLabel_();
    }
    void done(const QString &newState) {
        p_.message(BoxKind::Information,
                   QStringLiteral("OK. BANCO DE DADOS ATUALIZADO COM SUCESSO - ") +
                       newState.toUpper());
    }
    void exec(const QString &sql) { ::zem::run(s_, sql); }
    void commit() { s_.commit(); }

    bool stepBeta2();
    bool stepBeta3();
    bool stepBeta4();
    bool step0100();
    bool step0101();
    bool step0102();
    bool step0103();
    bool step0104();
    bool step0105();
    void keepCurrentForm();

    Session &s_;
    Prompter &p_;
    QString &label_;
    std::function<void()> onLabel_;
};

bool Upgrader::stepBeta2() {
    if (tableExists(s_, QStringLiteral("CADNHI"))) {
        exec(QStringLiteral("DROP TABLE CADNHI"));
        commit();
    }
    exec(QStringLiteral(
        "CREATE TABLE CADNHI (\n  NHI CHAR(15) NOT NULL,\n  NOME VARCHAR(30) NOT NULL,\n"
        "  DTNASC CHAR(8),\n  SEXO CHAR(1),\n  IBGE CHAR(6))"));
    exec(QStringLiteral("ALTER TABLE CADNHI\nADD CONSTRAINT CADNHI01 PRIMARY KEY(NHI)"));
    commit();
    record(QStringLiteral("Beta2"));
    done(QStringLiteral("Beta2"));
    return true;
}

bool Upgrader::stepBeta3() {
    if (columnExists(s_, QStringLiteral("S_PRD"), QStringLiteral("PRD_RACA"))) {
        exec(QStringLiteral("alter table S_PRD Drop PRD_RACA"));
        commit();
    }
    exec(QStringLiteral("alter table S_PRD ADD PRD_RACA  VARCHAR(2)"));
    commit();
    exec(QStringLiteral("UPDATE S_PRD SET PRD_RACA='99'"));
    commit();
    record(QStringLiteral("Beta3"));
    done(QStringLiteral("Beta3"));
    return true;
}

bool Upgrader::stepBeta4() {
    if (columnExists(s_, QStringLiteral("CADNHI"), QStringLiteral("RACA"))) {
        exec(QStringLiteral("alter table CADNHI Drop RACA"));
        commit();
    }
    exec(QStringLiteral("alter table CADNHI ADD RACA  VARCHAR(2)"));
    commit();
    exec(QStringLiteral("UPDATE CADNHI SET RACA='99'"));
    commit();
    if (!columnExists(s_, QStringLiteral("S_PA"), QStringLiteral("PA_IDEZEM"))) {
        exec(QStringLiteral("alter table S_PA ADD PA_IDEZEM  VARCHAR(1)"));
        commit();
        exec(QStringLiteral("UPDATE S_PA SET PA_IDEZEM='S'"));
        commit();
    }
    record(QStringLiteral("Beta4"));
    done(QStringLiteral("Beta4"));
    return true;
}

bool Upgrader::step0100() {
    if (!columnExists(s_, QStringLiteral("S_PA"), QStringLiteral("PA_NHIPCN"))) {
        exec(QStringLiteral("alter table S_PA ADD PA_NHIPCN  CHAR(1)"));
        exec(QStringLiteral("alter table S_PA ADD PA_CNRAC  CHAR(1)"));
        commit();
    }
    record(QStringLiteral("0100"));
    done(QStringLiteral("0100"));
    return true;
}

bool Upgrader::step0101() {
    if (tableExists(s_, QStringLiteral("S_PRD_TEMP"))) {
        exec(QStringLiteral("DROP TABLE S_PRD_TEMP"));
        commit();
    }
    exec(stagingTableDdl(false));
    exec(QStringLiteral("CREATE INDEX S_PRD_TEMP_01 ON S_PRD_TEMP(PRD_ORG , PRD_UID , PRD_CMP , "
                        "PRD_FLH , PRD_SEQ)"));
    exec(QStringLiteral("CREATE INDEX S_PRD_TEMP_02 ON S_PRD_TEMP(PRD_ORG , PRD_UID , PRD_CMP , "
                        "PRD_NHIMED , PRD_CBO , PRD_FLH , PRD_SEQ)"));
    commit();
    const bool hasDup = s_.exists(
        QStringLiteral("select MODULO,ROTINA,FUNCAO,DESCRICAO\nfrom   APLICAC\n"
                       "Where  MODULO = 'IMP'\nAND    ROTINA = 'DUP'\nAND    FUNCAO = ' '"));
    if (!hasDup) {
        s_.run(
            QStringLiteral("INSERT INTO Aplicac VALUES ( :PARAM1 , :PARAM2 , :PARAM3 , :PARAM4 )"),
            {QStringLiteral("IMP"), QStringLiteral("DUP"), QStringLiteral(" "),
             QStringLiteral("Importacao Duplicada")});
    }
    record(QStringLiteral("0101"));
    done(QStringLiteral("0101"));
    return true;
}

bool Upgrader::step0102() {
    if (!columnExists(s_, QStringLiteral("CADNHI"), QStringLiteral("MAEPCN"))) {
        exec(QStringLiteral("alter table CADNHI ADD MAEPCN VARCHAR(30)"));
        exec(QStringLiteral("alter table CADNHI ADD LOGPCN VARCHAR(30)"));
        exec(QStringLiteral("alter table CADNHI ADD NUMPCN VARCHAR(5)"));
        exec(QStringLiteral("alter table CADNHI ADD CPLPCN VARCHAR(10)"));
        exec(QStringLiteral("alter table CADNHI ADD NMRES VARCHAR(30)"));
    }
    if (!columnExists(s_, QStringLiteral("S_PRD_TEMP"), QStringLiteral("LINHA_TXT")))
        exec(QStringLiteral("alter table S_PRD_TEMP ADD LINHA_TXT INTEGER"));
    commit();
    record(QStringLiteral("0102"));
    done(QStringLiteral("0102"));
    return true;
}

bool Upgrader::step0103() {
    if (!columnExists(s_, QStringLiteral("S_PRD_TEMP"), QStringLiteral("LINHA_DUP"))) {
        exec(QStringLiteral("alter table S_PRD_TEMP ADD LINHA_DUP CHAR(1)"));
        exec(QStringLiteral("alter table S_PRD_TEMP ADD LINHA_DUP_IN CHAR(1)"));
        exec(QStringLiteral("alter table S_PRD_TEMP ADD LINHA_DUP_EX CHAR(1)"));
    }
    commit();
    record(QStringLiteral("0103"));
    done(QStringLiteral("0103"));
    return true;
}

bool Upgrader::step0104() {
    if (!columnExists(s_, QStringLiteral("S_PA"), QStringLiteral("PA_EXIGCBO"))) {
        exec(QStringLiteral("alter table S_PA ADD PA_EXIGCBO CHAR(1)"));
        commit();
        s_.run(QStringLiteral("UPDATE S_PA SET PA_EXIGCBO =:param0"), {QStringLiteral("S")});
        commit();
    }
    record(QStringLiteral("0104"));
    done(QStringLiteral("0104"));
    return true;
}

bool Upgrader::step0105() {
    if (!columnExists(s_, QStringLiteral("S_PRD"), QStringLiteral("PRD_ETNIA"))) {
        exec(QStringLiteral("alter table S_PRD ADD PRD_ETNIA CHAR(4)"));
        commit();
    }
    record(QStringLiteral("0105"));
    if (!columnExists(s_, QStringLiteral("S_PRD_TEMP"), QStringLiteral("PRD_ETNIA"))) {
        exec(QStringLiteral("alter table S_PRD_TEMP ADD PRD_ETNIA CHAR(4)"));
        commit();
    }
    done(QStringLiteral("0105"));
    return true;
}

// Columns this release relies on that no numbered step provides: the two
// manager-profile columns of S_CTR and the width of SYSUAF.SENHA for the
// hashed passwords.  Guarded by the system tables, silent, and run on
// every pass so databases of any origin end up with them.
void Upgrader::keepCurrentForm() {
    if (!tableExists(s_, QStringLiteral("S_CTR")))
        return;
    bool changed = false;
    if (!columnExists(s_, QStringLiteral("S_CTR"), QStringLiteral("CTR_NHI_ONLINE"))) {
        exec(QStringLiteral("alter table S_CTR ADD CTR_NHI_ONLINE CHAR(1)"));
        changed = true;
    }
    if (!columnExists(s_, QStringLiteral("S_CTR"), QStringLiteral("CTR_DIR_NHI"))) {
        exec(QStringLiteral("alter table S_CTR ADD CTR_DIR_NHI VARCHAR(40)"));
        changed = true;
    }
    if (changed)
        commit();
    ensureStoredPasswordWidth(s_);
}

bool Upgrader::run() {
    const QString beta2 = QStringLiteral("Beta2"), beta3 = QStringLiteral("Beta3"),
                  beta4 = QStringLiteral("Beta4");
    auto startsWithB = [&] { return label_.startsWith(u'B'); };
    struct Exact {
        const char *from;
        bool (Upgrader::*step)();
    };
    auto fail = [&] {
        p_.message(BoxKind::Error,
                   QStringLiteral("ATENÇÃO : Problemas para atualizar a versão do banco de dados"));
        return false;
    };
    if (state() < beta2 && startsWithB() && !stepBeta2())
        return fail();
    if (state() < beta3 && startsWithB() && !stepBeta3())
        return fail();
    if (state() < beta4 && startsWithB() && !stepBeta4())
        return fail();
    const Exact chain[] = {{"Beta4", &Upgrader::step0100}, {"0100", &Upgrader::step0101},
                           {"0101", &Upgrader::step0102},  {"0102", &Upgrader::step0103},
                           {"0103", &Upgrader::step0104},  {"0104", &Upgrader::step0105}};
    for (const Exact &e : chain)
        if (state() == QString::fromLatin1(e.from) && !(this->*e.step)())
            return fail();
    keepCurrentForm();
    return true;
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
    run(s, QStringLiteral("alter table SYSUAF alter SENHA type VARCHAR(%1)")
               .arg(kStoredPasswordWidth));
    s.commit();
    return true;
}

bool Atualiza_Banco(Session &session, Prompter &prompter, QString &stateLabel,
                    const std::function<void()> &onLabel) {
    Upgrader u(session, prompter, stateLabel, onLabel);
    return u.run();
}

} // namespace zem
