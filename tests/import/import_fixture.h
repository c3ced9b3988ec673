#pragma once
#include "core/production_totals.h"
#include "import/remittance_import.h"
#include "remittance_writer.h"
#include "support/production_fixture.h"
#include "support/scripted_prompter.h"
#include "support/test_db.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zem::test {

// One database for the whole suite, emptied of production and staging
// before each test, with the current competence May 2024.
class ImportFixture : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { db_ = new TempDatabase; }
    static void TearDownTestSuite() {
        delete db_;
        db_ = nullptr;
    }
    void SetUp() override {
        exec(QStringLiteral("DELETE FROM S_PRD"));
        exec(QStringLiteral("DELETE FROM S_PRD_TEMP"));
        exec(QStringLiteral("DELETE FROM S_PRD_TOT"));
        db_->session().commit();
        db_->setCompetence(QStringLiteral("202405"));
    }

    Session &session() { return db_->session(); }
    QString remittancePath() const { return dir_.path() + QStringLiteral("/REMESSA.MAI"); }

    ImportResult importBytes(const QByteArray &bytes, const ImportHooks &hooks = {}) {
        writeFile(remittancePath(), bytes);
        return importPath(remittancePath(), hooks);
    }

    // The import as the screen runs it: every box through the prompter.
    ImportResult importPath(const QString &path, ImportHooks hooks = {}) {
        if (!hooks.confirmMismatch)
            hooks.confirmMismatch = [this](const QString &q) { return prompter_.confirm(q); };
        hooks.notify = [this](BoxKind kind, const QString &text) { prompter_.message(kind, text); };
        const ImportResult r = importRemittance(session(), path, QStringLiteral("202405"), hooks);
        prompter_.tell(r);
        return r;
    }

    void exec(const QString &sql) {
        fb::Query &q = session().query();
        q.close();
        q.setSql(sql);
        q.exec();
        q.close();
    }

    // Rows of a select, columns joined by "|", NULL shown as "<null>".
    QStringList rows(const QString &sql) { return rowsOf(session(), sql); }

    // Staged lines: origin, sheet, line, ordinal and the three marks.
    QStringList staged() {
        return rows(QStringLiteral(
            "SELECT PRD_ORG, PRD_FLH, PRD_SEQ, LINHA_TXT, LINHA_DUP, LINHA_DUP_IN, LINHA_DUP_EX "
            "FROM S_PRD_TEMP ORDER BY LINHA_TXT"));
    }
    // Production keys with their quantity.
    QStringList production() {
        return rows(QStringLiteral("SELECT PRD_ORG, PRD_FLH, PRD_SEQ, PRD_QT_P FROM S_PRD "
                                   "ORDER BY PRD_ORG, PRD_FLH, PRD_SEQ, PRD_QT_P"));
    }

    static inline TempDatabase *db_ = nullptr;
    QTemporaryDir dir_;
    ScriptedPrompter prompter_;
};

inline RemittanceLine consolidated(const QByteArray &flh, const QByteArray &seq,
                                   const QByteArray &qt = "1") {
    RemittanceLine l;
    l.flh = flh;
    l.seq = seq;
    l.qt = qt;
    return l;
}

// The line with another establishment.
inline RemittanceLine withUid(RemittanceLine l, const QByteArray &uid) {
    l.uid = uid;
    return l;
}

} // namespace zem::test
