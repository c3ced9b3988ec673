// The backup and restore screen driven with keys: backup with its progress
// lines, cancel, the forced backup of the export, restore with the main
// window's refresh and upgrades afterwards.
#include "admin/backup_restore.h"
#include "admin/ui/backup_restore_screen.h"
#include "admin_screen_driver.h"
#include "app/main_window.h"
#include "core/app_state.h"
#include "core/clock.h"
#include "core/settings.h"
#include "support/backup_calls.h"
#include "support/scripted_prompter.h"
#include "support/test_db.h"
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zem;
using zem::test::backupTo;
using zem::test::rowsOf;

namespace {

using Screen = TFRM_BACKUP_RESTORE;

class BackupScreen : public ::testing::Test, protected test::AdminDriver {
  protected:
    void SetUp() override {
        test::ensureApplication("admin_ui_tests");
        settings.setBackup(db.folder());
    }
    void TearDown() override { EXPECT_TRUE(prompter.allAnswersUsed()); }

    void storeProduction(Session &s) {
        s.run(QStringLiteral("INSERT INTO S_PRD (PRD_UID, PRD_FLH, PRD_SEQ, PRD_ORG) VALUES "
                             "('1234560', '001', '01', 'ZEM')"));
        s.commit();
    }
    static QPushButton *button(QWidget *screen, const char *name) {
        return child<QPushButton>(screen, name);
    }
    QString gdk(const char *name) const { return db.folder() + u'/' + QLatin1String(name); }

    test::TempDatabase db;
    QTemporaryDir programDir;
    Settings settings{programDir.path()};
    test::ScriptedPrompter prompter;
};

} // namespace

TEST_F(BackupScreen, BackupShowsProgressKeepsTheButtonsOffWhileRunningAndCloses) {
    storeProduction(db.session());
    Screen screen(db.session(), prompter, settings);
    ASSERT_TRUE(showActive(&screen));
    EXPECT_EQ(screen.windowTitle(), QStringLiteral("Backup e Restore do banco"));
    auto *backup = button(&screen, "Button3");
    ASSERT_TRUE(backup->isEnabled());
    prompter.planPath(gdk("copia")); // typed without the extension

    // Runs while the service is writing its lines: the screen repaints
    // (timers run), shows the busy cursor, and refuses a second run.
    bool seenRunning = false;
    QTimer::singleShot(0, [&] {
        seenRunning = screen.running();
        EXPECT_EQ(QApplication::overrideCursor() ? QApplication::overrideCursor()->shape()
                                                 : Qt::ArrowCursor,
                  Qt::WaitCursor);
        for (const char *name : {"Button3", "Button2", "BitBtn1"})
            EXPECT_FALSE(button(&screen, name)->isEnabled()) << name;
        screen.Button3Click(); // ignored: no second run from inside the first
        screen.reject();       // nor leaving
    });
    press(backup);
    EXPECT_TRUE(seenRunning);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(QFile::exists(gdk("copia.GDK")));
    EXPECT_FALSE(child<QPlainTextEdit>(&screen, "Memo1")->toPlainText().isEmpty());
    EXPECT_EQ(prompter.messages(),
              (std::vector<QString>{backup_text::warning(),
                                    QStringLiteral("Backup/restore Concluído com Sucesso")}));
    EXPECT_EQ(screen.resultTag(), 1);
    EXPECT_FALSE(screen.isVisible());
    EXPECT_EQ(screen.result(), QDialog::Accepted);
}

// Opened on "Backup", Enter starts it; the save dialog proposes a name of
// the day, and the log speaks the program's Portuguese from start to end,
// not the database tool's English.
TEST_F(BackupScreen, EnterBacksUpUnderADatedNameAndTheLogIsInPortuguese) {
    storeProduction(db.session());
    Screen screen(db.session(), prompter, settings);
    const FixedClock clock(QDate(2024, 5, 31));
    screen.setClock(clock);
    ASSERT_TRUE(showActive(&screen));
    ASSERT_EQ(focusName(), QStringLiteral("Button3"));
    const QString proposed = QDir(db.folder()).filePath(QStringLiteral("ZEMREG_20240531.GDK"));
    prompter.planPath(proposed);
    key(Qt::Key_Return);
    ASSERT_EQ(screen.resultTag(), 1);
    ASSERT_EQ(prompter.calls().size(), 3u); // warning, save dialog, success
    EXPECT_EQ(prompter.calls()[1].kind, test::ScriptedPrompter::Kind::SaveFile);
    EXPECT_EQ(prompter.calls()[1].folder, proposed);

    const QStringList log = child<QPlainTextEdit>(&screen, "Memo1")->toPlainText().split(u'\n');
    const QString file = QDir::toNativeSeparators(proposed);
    EXPECT_EQ(log.first(), QStringLiteral("Backup iniciado: ") + file);
    EXPECT_EQ(log.last(), QStringLiteral("Backup concluído: ") + file);
    EXPECT_TRUE(log.contains(QStringLiteral("Copiando a tabela S_PRD")));
    EXPECT_TRUE(log.contains(QStringLiteral("   1 registro(s) copiado(s)")));
    for (const QString &line : log)
        EXPECT_FALSE(line.contains(QStringLiteral("gbak")) ||
                     line.contains(QStringLiteral("writing")))
            << line.toStdString();
}

TEST_F(BackupScreen, CancelledBackupClosesWithTagZeroAndEmptyProductionOffersNone) {
    {
        Screen screen(db.session(), prompter, settings);
        EXPECT_FALSE(button(&screen, "Button3")->isEnabled()); // S_PRD empty
        EXPECT_TRUE(button(&screen, "Button2")->isEnabled());
    }
    storeProduction(db.session());
    Screen screen(db.session(), prompter, settings);
    ASSERT_TRUE(showActive(&screen));
    prompter.planPath(QString());
    press(button(&screen, "Button3"));
    EXPECT_EQ(prompter.messages().back(), QStringLiteral("Backup/restore cancelado!"));
    EXPECT_EQ(screen.resultTag(), 0);
    EXPECT_FALSE(screen.isVisible());
    EXPECT_FALSE(button(&screen, "Button3")->isEnabled());
}

TEST_F(BackupScreen, ForcedBackupHasNoRestoreAndTellsWhetherABackupWasMade) {
    storeProduction(db.session());
    AppState state;
    for (const bool made : {false, true}) {
        prompter.planPath(made ? gdk("forcada.GDK") : QString());
        whenModal([](QWidget *screen) {
            EXPECT_FALSE(button(screen, "Button2")->isEnabled());
            press(button(screen, "Button3"));
        });
        EXPECT_EQ(runForcedBackup(db.session(), prompter, state, settings, nullptr), made);
    }
    EXPECT_TRUE(QFile::exists(gdk("forcada.GDK")));
}

TEST_F(BackupScreen, RestoreCancelledLeavesTheDatabaseAlone) {
    Screen screen(db.session(), prompter, settings);
    ASSERT_TRUE(showActive(&screen));
    prompter.planPath(QString());
    press(button(&screen, "Button2"));
    EXPECT_EQ(prompter.messages(),
              std::vector<QString>{QStringLiteral("Backup/restore cancelado!")});
    EXPECT_TRUE(screen.isVisible());
    EXPECT_TRUE(db.session().isConnected());
}

// The question names the chosen backup; No leaves the database as it was
// and the screen open.
TEST_F(BackupScreen, RestoreAnsweredNoLeavesTheDatabaseAlone) {
    storeProduction(db.session());
    db.session().run(QStringLiteral("UPDATE S_CTR SET CTR_NOME = 'CLINICA BOA VISTA'"));
    db.session().commit();
    QString error;
    ASSERT_TRUE(backupTo(db.session(), gdk("copia.GDK"), nullptr, &error)) << error.toStdString();
    db.session().run(QStringLiteral("DELETE FROM S_PRD"));
    db.session().commit();

    Screen screen(db.session(), prompter, settings);
    ASSERT_TRUE(showActive(&screen));
    prompter.planPath(gdk("copia.GDK"));
    prompter.planConfirm(false);
    press(button(&screen, "Button2"));
    EXPECT_EQ(prompter.questions(),
              std::vector<QString>{QStringLiteral(
                  "O backup escolhido é da competência DEZ/2026, instalação \"CLINICA BOA "
                  "VISTA\".\rO banco de dados atual será substituído por ele. Deseja continuar?")});
    EXPECT_EQ(prompter.messages(),
              std::vector<QString>{QStringLiteral("Backup/restore cancelado!")});
    EXPECT_TRUE(screen.isVisible());
    ASSERT_TRUE(db.session().isConnected());
    EXPECT_EQ(rowsOf(db.session(), QStringLiteral("select PRD_UID from S_PRD")), QStringList());
}

// A backup of another database (here the empty template) is refused with
// what it lacks, before any question; the database stays as it was.
TEST_F(BackupScreen, RestoreOfAForeignBackupIsRefused) {
    storeProduction(db.session());
    test::TempDatabase templ(test::TempDatabase::Shape::Empty);
    QString error;
    ASSERT_TRUE(backupTo(templ.session(), gdk("modelo.GDK"), nullptr, &error))
        << error.toStdString();

    Screen screen(db.session(), prompter, settings);
    ASSERT_TRUE(showActive(&screen));
    prompter.planPath(gdk("modelo.GDK"));
    press(button(&screen, "Button2"));
    ASSERT_EQ(prompter.calls().size(), 2u); // the open dialog, then the error box
    EXPECT_EQ(prompter.calls()[1].box, BoxKind::Error);
    EXPECT_EQ(prompter.calls()[1].text,
              QStringLiteral("O arquivo escolhido não é um backup de um banco de dados do ZEMREG: "
                             "faltam a tabela S_CTR, a tabela SYSUAF e a tabela S_PRD.\rO banco de "
                             "dados atual não foi alterado."));
    ASSERT_TRUE(db.session().isConnected());
    EXPECT_EQ(rowsOf(db.session(), QStringLiteral("select PRD_UID from S_PRD")),
              QStringList{QStringLiteral("1234560")});
}

// A completed backup or restore whose folder the settings file cannot
// take: done all the same, with a warning after the usual message.
TEST_F(BackupScreen, AFolderThatCannotBeRememberedWarns) {
    storeProduction(db.session());
    QTemporaryDir otherProgram;
    ASSERT_TRUE(QDir(otherProgram.path()).mkdir(QStringLiteral("ZEMREG.ini")));
    Settings unwritable(otherProgram.path());
    const QString warning =
        QStringLiteral("A pasta de backup não pôde ser gravada no arquivo de configuração %1.")
            .arg(QDir::toNativeSeparators(unwritable.iniPath()));
    {
        Screen screen(db.session(), prompter, unwritable);
        ASSERT_TRUE(showActive(&screen));
        prompter.planPath(gdk("copia.GDK"));
        press(button(&screen, "Button3"));
        EXPECT_EQ(screen.resultTag(), 1);
        EXPECT_EQ(prompter.messages(), (std::vector<QString>{backup_text::warning(),
                                                             backup_text::backupDone(), warning}));
    }
    prompter.clear();
    Screen screen(db.session(), prompter, unwritable);
    ASSERT_TRUE(showActive(&screen));
    prompter.planPath(gdk("copia.GDK"));
    prompter.planConfirm(true);
    press(button(&screen, "Button2"));
    EXPECT_EQ(prompter.messages(), (std::vector<QString>{backup_text::restoreDone(), warning}));
}

// From the menu: a restore of an older database reconnects, and when the
// screen closes the main window shows the restored competence and brings
// the schema up to date.
TEST_F(BackupScreen, RestoreFromTheMenuReconnectsRefreshesAndUpgrades) {
    test::TempDatabase older(test::TempDatabase::Shape::NewAt0103);
    older.setCompetence(QStringLiteral("200803"));
    const QString file = gdk("antigo.GDK");
    QString error;
    ASSERT_TRUE(backupTo(older.session(), file, nullptr, &error)) << error.toStdString();

    FixedClock clock(QDate(2026, 12, 16));
    TF_GAMENU window(db.session(), settings, prompter, clock);
    window.Muda_Label_CMP();
    window.setScreen(QStringLiteral("OPEBKP"),
                     [&] { openBackupRestore(db.session(), prompter, settings, &window); });
    prompter.planPath(file);
    prompter.planConfirm(true);
    whenModal([](QWidget *screen) {
        press(button(screen, "Button2"));
        EXPECT_FALSE(child<QPlainTextEdit>(screen, "Memo1")->toPlainText().isEmpty());
        EXPECT_TRUE(screen->isVisible()); // stays open after a restore
        press(button(screen, "BitBtn1"));
    });
    window.trigger(QStringLiteral("OPEBKP"));
    ASSERT_TRUE(db.session().isConnected());
    EXPECT_EQ(window.findChild<QLabel *>(QStringLiteral("AnoMes_Label"))->text(),
              QStringLiteral("MAR/2008"));
    EXPECT_EQ(window.findChild<QLabel *>(QStringLiteral("Estado_Sistema_Label"))->text(),
              QStringLiteral("0105"));
    // The backup's own competence and installation (a new database has no name yet).
    EXPECT_EQ(prompter.questions(),
              std::vector<QString>{QStringLiteral(
                  "O backup escolhido é da competência MAR/2008, instalação sem nome.\rO banco de "
                  "dados atual será substituído por ele. Deseja continuar?")});
    const std::vector<QString> messages = prompter.messages();
    ASSERT_EQ(messages.size(), 3u); // the restore, then the boxes of upgrades 0104 and 0105
    EXPECT_EQ(messages[0], QStringLiteral("Restauração Concluída com Sucesso"));
    EXPECT_FALSE(window.startupEnded());
    // The backup folder is written back after the restore.
    EXPECT_EQ(QDir(Settings(programDir.path()).backup()).absolutePath(),
              QDir(db.folder()).absolutePath());
}

// Through a Firebird server on loopback ("host:path"), run by the test
// command with ZEMREG_TEST_SERVER=1.
TEST_F(BackupScreen, BackupThenRestoreThroughTheServer) {
    if (qEnvironmentVariableIntValue("ZEMREG_TEST_SERVER") != 1)
        GTEST_SKIP() << "no Firebird server (set ZEMREG_TEST_SERVER=1)";
    storeProduction(db.session());
    db.session().Desconecta_Banco();
    Session remote(test::TempDatabase::dbUser(), test::TempDatabase::dbPassword());
    remote.Define_Banco(QStringLiteral("localhost:") + db.folder());
    ASSERT_TRUE(remote.Conecta_Banco());
    {
        Screen screen(remote, prompter, settings);
        ASSERT_TRUE(showActive(&screen));
        prompter.planPath(gdk("servidor.GDK"));
        press(button(&screen, "Button3"));
        EXPECT_EQ(screen.resultTag(), 1);
    }
    remote.run(QStringLiteral("DELETE FROM S_PRD"));
    remote.commit();
    Screen screen(remote, prompter, settings);
    ASSERT_TRUE(showActive(&screen));
    prompter.planPath(gdk("servidor.GDK"));
    prompter.planConfirm(true);
    press(button(&screen, "Button2"));
    ASSERT_TRUE(remote.isConnected());
    EXPECT_EQ(prompter.messages().back(), QStringLiteral("Restauração Concluída com Sucesso"));
    EXPECT_EQ(rowsOf(remote, QStringLiteral("select PRD_UID from S_PRD")),
              QStringList{QStringLiteral("1234560")});
}
