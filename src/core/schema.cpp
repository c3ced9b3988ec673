/*
 * Builds a new database from nothing and supplies the DDL and hold statement that other code
 * reuses for the sheet register and the export record. Cria_Banco runs its statements in a fixed
 * order on one Session: the control, production, totals and register tables, committed; then the
 * export-record statements, each committed on its own; then the user, access, menu and reference
 * tables, committed. After that come the first user, access and menu rows, the staging table and
 * its indexes, and the control row, all in one final commit. Every statement goes through
 * Session::run, so the first failure stops the whole build.
 */
#include "schema.h"
#include "clock.h"
#include "passwords.h"
#include "production_table.h"
#include "session.h"
#include <QStringList>

namespace zem {

namespace {

// Thin forwarders to Session::run. insertValues passes the bound values, which every call here
// lists in the order the statement's placeholders appear.
void run(Session &s, const QString &sql) {
    s.run(sql);
}
void insertValues(Session &s, const QString &sql, const QVariantList &values) {
    s.run(sql, values);
}

// One row of APLICAC, the table of menu options. FUNCAO is not held here: every insert writes it
// as a single space.
struct AplicacRow {
    const char *modulo, *rotina, *descricao;
};

// In the rows, a routine of " " marks a module's own entry and a three-letter routine marks one
// option under it. The TUDO entry has the same module, routine and function as the ACESSO row
// given to MESTRE below. IMP/DUP is not in this table; it is inserted separately after the staging
// table.
const AplicacRow kAplicac[] = {
    {"TUDO", " ", "Todas as Opcoes do Sistema"},
    {"OPE", " ", "Operacao"},
    {"OPE", "GES", "Perfil do usuario"},
    {"OPE", "USU", "Usuarios"},
    {"OPE", "SEN", "Alterar senha"},
    {"OPE", "CMP", "Alterar competencia"},
    {"OPE", "TUK", "Importar tabelas nacionais do TUK"},
    {"OPE", "BKP", "Backup/Restore da base"},
    {"OPE", "BCO", "Banco de dados"},
    {"OPE", "CON", "Consistencia"},
    {"PRD", " ", "Producao"},
    {"PRD", "CON", "ZEM Consolidado"},
    {"PRD", "IND", "ZEM Individualizado"},
    {"REL", " ", "Relatorios"},
    {"REL", "CON", "ZEM Consolidado"},
    {"REL", "IND", "ZEM Individualizado"},
    {"EXP", " ", "Exportacao"},
    {"EXP", "TUK", "Exportacao para o TUK/KEP"},
    {"IMP", " ", "Importacao"},
    {"IMP", "REM", "Importacao de Remessa"},
};

} // namespace

// All six key columns are NOT NULL, so a consolidated sheet's professional columns hold blanks,
// not nulls. The unique index then lets sheetHoldStatement's MATCHING find at most one row per key
// and refuse a second insert of the same key.
QStringList sheetRegisterDdl() {
    return {QStringLiteral("CREATE TABLE S_PRD_FOLHA (\n"
                           "  FOL_ORG VARCHAR(3) NOT NULL,\n  FOL_UID VARCHAR(7) NOT NULL,\n"
                           "  FOL_CMP VARCHAR(6) NOT NULL,\n  FOL_FLH VARCHAR(3) NOT NULL,\n"
                           "  FOL_NHIMED VARCHAR(15) NOT NULL,\n  FOL_CBO VARCHAR(6) NOT NULL)"),
            QStringLiteral("CREATE UNIQUE INDEX S_PRD_FOLHA01 ON S_PRD_FOLHA(FOL_ORG, FOL_UID, "
                           "FOL_CMP, FOL_FLH, FOL_NHIMED, FOL_CBO)")};
}

// RECREATE drops and re-creates each object, so running the list again replaces whatever a stopped
// run left behind. The sequence comes first, and S_EXPORTACAO comes before S_EXPORTACAO_ARQ, whose
// foreign key refers to it.
QStringList exportRecordDdl() {
    return {QStringLiteral("RECREATE SEQUENCE S_EXPORTACAO_GEN"),
            QStringLiteral("RECREATE TABLE S_EXPORTACAO (\n"
                           "  EXP_ID INTEGER NOT NULL,\n  EXP_CMP VARCHAR(6),\n"
                           "  EXP_DATA TIMESTAMP,\n  EXP_USUARIO VARCHAR(15),\n"
                           "  EXP_ESTACAO VARCHAR(64),\n  EXP_PASTA VARCHAR(1024),\n"
                           "  EXP_LINHAS INTEGER,\n  EXP_BOLETINS INTEGER,\n"
                           "  CONSTRAINT S_EXPORTACAO01 PRIMARY KEY (EXP_ID))"),
            QStringLiteral("RECREATE TABLE S_EXPORTACAO_ARQ (\n"
                           "  EXA_EXP INTEGER NOT NULL,\n  EXA_SEQ SMALLINT NOT NULL,\n"
                           "  EXA_ARQ VARCHAR(255) NOT NULL,\n  EXA_TIPO CHAR(1) NOT NULL,\n"
                           "  EXA_GRUPO CHAR(1) NOT NULL,\n  EXA_LINHAS INTEGER,\n"
                           "  EXA_REGISTROS INTEGER,\n  EXA_BOLETINS INTEGER,\n"
                           "  EXA_CONTROLE INTEGER,\n  EXA_SHA256 CHAR(64) NOT NULL,\n"
                           "  CONSTRAINT S_EXPORTACAO_ARQ01 PRIMARY KEY (EXA_EXP, EXA_SEQ),\n"
                           "  CONSTRAINT S_EXPORTACAO_ARQ02 FOREIGN KEY (EXA_EXP) "
                           "REFERENCES S_EXPORTACAO (EXP_ID))")};
}

// When the key's row exists, the UPDATE sets it to its own values, which still takes that row's
// lock. When it does not exist, the row is inserted, and the unique index S_PRD_FOLHA01 makes a
// second workstation's insert of the same key fail.
QString sheetHoldStatement() {
    return QStringLiteral(
        "UPDATE OR INSERT INTO S_PRD_FOLHA (FOL_ORG, FOL_UID, FOL_CMP, FOL_FLH, FOL_NHIMED, "
        "FOL_CBO) VALUES (:ORG, :UID, :CMP, :FLH, :NHIMED, :CBO) "
        "MATCHING (FOL_ORG, FOL_UID, FOL_CMP, FOL_FLH, FOL_NHIMED, FOL_CBO)");
}

// The DDL is committed before any row is inserted into the new tables. The export-record
// statements are committed one at a time, as exportRecordDdl requires, so a commit comes just
// before them.
void Cria_Banco(Session &s, const Notify &notify, const Clock &clock,
                const QString &initialPassword) {
    run(s, QStringLiteral(
               "CREATE TABLE S_CTR (\n"
               "  CTR_MVM VARCHAR(6),\n  CTR_TAB VARCHAR(10),\n  CTR_TIPO CHAR(1),\n"
               "  CTR_CODUNI VARCHAR(7),\n  CTR_NOME VARCHAR(30),\n  CTR_SIGL VARCHAR(6),\n"
               "  CTR_CGC VARCHAR(14),\n  CTR_NMSS VARCHAR(40),\n  CTR_UF VARCHAR(2),\n"
               "  CTR_MN VARCHAR(6),\n  CTR_NHI_ONLINE CHAR(1),\n  CTR_DIR_NHI VARCHAR(40))"));

    // Two indexes on the production lines: S_PRD01 finds a sheet's lines by key and sequence, and
    // S_PRD02 also leads with the professional's NHIMED and CBO after competence.
    run(s, productionTableDdl());
    run(s, QStringLiteral(
               "CREATE INDEX S_PRD01 ON S_PRD(PRD_ORG , PRD_UID , PRD_CMP , PRD_FLH , PRD_SEQ)"));
    run(s, QStringLiteral("CREATE INDEX S_PRD02 ON S_PRD(PRD_ORG , PRD_UID , PRD_CMP , PRD_NHIMED "
                          ", PRD_CBO , PRD_FLH , PRD_SEQ)"));
    run(s, productionTotalsDdl());
    for (const QString &statement : sheetRegisterDdl())
        run(s, statement);
    // Commits the production, totals and register tables before the export statements, which each
    // commit on their own.
    s.commit();
    for (const QString &statement : exportRecordDdl()) {
        run(s, statement);
        s.commit();
    }

    // SENHA holds the salted hash; its width fits the hash's text form.
    run(s,
        QStringLiteral(
            "CREATE TABLE SYSUAF (\n  USERNAME CHAR(15) NOT NULL,\n  SENHA VARCHAR(%1) NOT NULL)")
            .arg(kStoredPasswordWidth));
    run(s, QStringLiteral("ALTER TABLE SYSUAF ADD CONSTRAINT SYSUAF01 PRIMARY KEY (USERNAME)"));

    run(s, QStringLiteral(
               "CREATE TABLE ACESSO (\n  USERNAME CHAR(15) NOT NULL,\n  MODULO CHAR(10) NOT NULL,\n"
               "  ROTINA CHAR(10) NOT NULL,\n  FUNCAO CHAR(10) NOT NULL)"));
    run(s, QStringLiteral("ALTER TABLE ACESSO ADD CONSTRAINT ACESSO01 PRIMARY KEY (USERNAME, "
                          "MODULO, ROTINA, FUNCAO)"));

    run(s, QStringLiteral(
               "CREATE TABLE APLICAC (\n  MODULO CHAR(10) NOT NULL,\n  ROTINA CHAR(10) NOT NULL,\n"
               "  FUNCAO CHAR(10) NOT NULL,\n  DESCRICAO VARCHAR(40))"));
    run(s,
        QStringLiteral(
            "ALTER TABLE APLICAC ADD CONSTRAINT APLICAC01 PRIMARY KEY (MODULO, ROTINA, FUNCAO)"));

    run(s, QStringLiteral("CREATE TABLE S_PA (\n"
                          "  PA_ID CHAR(9),\n  PA_DV CHAR(1),\n  PA_TOTAL DOUBLE PRECISION,\n  "
                          "PA_DC VARCHAR(60),\n"
                          "  PA_RUB VARCHAR(4),\n  PA_TPCC CHAR(1),\n  PA_AUX VARCHAR(20),\n  "
                          "PA_SP DOUBLE PRECISION,\n"
                          "  PA_SA DOUBLE PRECISION,\n  PA_CPX VARCHAR(4),\n  PA_CTF VARCHAR(4),\n "
                          " PA_DOC CHAR(1),\n"
                          "  PA_IDADEMX SMALLINT,\n  PA_IDADEMN SMALLINT,\n  PA_SEXO CHAR(1),\n"
                          "  PA_QTDMAX DOUBLE PRECISION,\n  PA_IDEZEM CHAR(1),\n  PA_NHIPCN "
                          "CHAR(1),\n  PA_CNRAC CHAR(1))"));
    run(s, QStringLiteral("CREATE INDEX S_PA01 ON S_PA(PA_ID)"));

    run(s, QStringLiteral(
               "CREATE TABLE S_CDN (\n  CDN_TB CHAR(2) NOT NULL,\n  CDN_IT CHAR(8) NOT NULL,\n"
               "  CDN_DSCR VARCHAR(40),\n  CDN_AUX CHAR(1))"));
    run(s, QStringLiteral("ALTER TABLE S_CDN ADD CONSTRAINT S_CDN01 PRIMARY KEY (CDN_TB, CDN_IT)"));

    run(s,
        QStringLiteral(
            "CREATE TABLE S_PACID (\n  PACID_PA CHAR(9) NOT NULL,\n  PACID_CID CHAR(4) NOT NULL,\n"
            "  PACID_AUX CHAR(1))"));
    run(s, QStringLiteral("CREATE INDEX S_PACID01 ON S_PACID(PACID_PA, PACID_CID)"));

    run(s,
        QStringLiteral(
            "CREATE TABLE S_PACBO (\n  PACBO_PA CHAR(9) NOT NULL,\n  PACBO_CBO CHAR(6) NOT NULL,\n"
            "  PACBO_AUX CHAR(1))"));
    run(s, QStringLiteral("CREATE INDEX S_PACBO01 ON S_PACBO(PACBO_PA, PACBO_CBO)"));

    run(s, QStringLiteral(
               "CREATE TABLE CADMUN (\n  CODUF CHAR(2) NOT NULL,\n  CODMUNIC CHAR(4) NOT NULL,\n"
               "  NOME VARCHAR(40),\n  CONDIC CHAR(2),\n  DTHABIL VARCHAR(6),\n  AUX CHAR(1))"));
    run(s,
        QStringLiteral("ALTER TABLE CADMUN ADD CONSTRAINT CADMUN01 PRIMARY KEY (CODUF, CODMUNIC)"));

    run(s, QStringLiteral(
               "CREATE TABLE S_CID (\n  CD_COD VARCHAR(4),\n  OPC CHAR(1),\n  CAT CHAR(1),\n"
               "  SUBCAT CHAR(1),\n  CD_DESCR VARCHAR(50),\n  RESTRSEXO CHAR(1),\n  CAMPOS_RAD "
               "VARCHAR(3),\n"
               "  ESTADIO CHAR(1),\n  REPETE_RAD CHAR(1),\n  AUX CHAR(1))"));
    run(s, QStringLiteral("CREATE INDEX S_CID01 ON S_CID(CD_COD)"));

    run(s, QStringLiteral(
               "CREATE TABLE CADNHI (\n  NHI CHAR(15) NOT NULL,\n  NOME VARCHAR(30) NOT NULL,\n"
               "  DTNASC CHAR(8),\n  SEXO CHAR(1),\n  RACA CHAR(2),\n  MAEPCN VARCHAR(30),\n"
               "  LOGPCN VARCHAR(30),\n  NUMPCN VARCHAR(5),\n  CPLPCN VARCHAR(10),\n  CEPPCN "
               "CHAR(8),\n"
               "  NMRES VARCHAR(30),\n  IBGE CHAR(6))"));
    run(s, QStringLiteral("ALTER TABLE CADNHI ADD CONSTRAINT CADNHI01 PRIMARY KEY (NHI)"));
    s.commit();

    // The first user, MESTRE, is stored with the salted hash of the initial password, never the
    // password itself.
    insertValues(s, QStringLiteral("INSERT INTO SYSUAF \n            VALUES ( :usuario , :senha )"),
                 {QStringLiteral("MESTRE"), hashPassword(initialPassword)});
    // MESTRE's only access row, with module TUDO and a blank routine and function, the same as the
    // first kAplicac entry.
    insertValues(
        s, QStringLiteral("INSERT INTO ACESSO VALUES ( :PARAM1 , :PARAM2 , :PARAM3 , :PARAM4)"),
        {QStringLiteral("MESTRE"), QStringLiteral("TUDO"), QStringLiteral(" "),
         QStringLiteral(" ")});
    // "Aplicac" is unquoted, so the database folds it to upper case and it names the APLICAC table
    // created above.
    for (const AplicacRow &r : kAplicac)
        insertValues(
            s,
            QStringLiteral("INSERT INTO Aplicac VALUES ( :PARAM1 , :PARAM2 , :PARAM3 , :PARAM4 )"),
            {QString::fromLatin1(r.modulo), QString::fromLatin1(r.rotina), QStringLiteral(" "),
             QString::fromLatin1(r.descricao)});

    // The staging table is created in the last transaction, together with the rows inserted above.
    // Its two indexes repeat the column lists of S_PRD01 and S_PRD02.
    run(s, stagingTableDdl(true));
    run(s, QStringLiteral("CREATE INDEX S_PRD_TEMP01 ON S_PRD_TEMP(PRD_ORG , PRD_UID , PRD_CMP , "
                          "PRD_FLH , PRD_SEQ)"));
    run(s, QStringLiteral(
               "CREATE INDEX S_PRD_TEMP02 ON S_PRD_TEMP(PRD_ORG , PRD_UID , PRD_CMP , PRD_NHIMED , "
               "PRD_CBO , PRD_FLH , PRD_SEQ)"));
    // A menu entry for duplicated imports, added alongside the staging table rather than in
    // kAplicac.
    insertValues(
        s, QStringLiteral("INSERT INTO Aplicac VALUES ( :PARAM1 , :PARAM2 , :PARAM3 , :PARAM4 )"),
        {QStringLiteral("IMP"), QStringLiteral("DUP"), QStringLiteral(" "),
         QStringLiteral("Importacao Duplicada")});

    // The starting movement is today's year padded to four digits followed by the month padded to
    // two (month 3 becomes "03"), six characters in all, matching CTR_MVM VARCHAR(6).
    const QDate today = clock.today();
    const QString mvm = QStringLiteral("%1%2")
                            .arg(today.year(), 4, 10, QLatin1Char('0'))
                            .arg(today.month(), 2, 10, QLatin1Char('0'));
    // S_CTR's single row, with only CTR_MVM and CTR_TAB set and every other column left null.
    insertValues(s, QStringLiteral("INSERT INTO S_CTR (CTR_MVM, CTR_TAB) VALUES ( :mvm , :tab )"),
                 {mvm, QStringLiteral("0103")});
    // Commits everything inserted since the previous commit, so the reminder below is shown only
    // once the database is complete.
    s.commit();

    // The notice goes through the Notify hook, so it reaches a dialog, the batch tool's output or
    // a test script alike.
    tell(notify, BoxKind::Warning,
         QStringLiteral("ATENÇÃO : Lembre-se de alterar a competência/Gestor e importar as "
                        "tabelas de procedimentos, antes de cadastrar a produção!"));
}

} // namespace zem
