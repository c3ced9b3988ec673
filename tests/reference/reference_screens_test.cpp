/*
 * Qt widget tests for the kit import screen, the list dialog opened by Mostra_Consulta and the
 * search dialog. Each test builds its screen on a fresh temporary database and seeds it with SQL
 * or a written kit. It then drives the screen with QTest key and mouse events and checks titles,
 * texts, focus, the prompter's messages and table counts. Dialogs that run their own modal loop
 * are driven from a zero-delay timer posted before the call that opens them.
 */
#include "core/app_state.h"
#include "core/settings.h"
#include "fixtures/kit_writer.h"
#include "reference/ui/kit_import_screen.h"
#include "reference/ui/lookup_dialog.h"
#include "reference/ui/search_dialog.h"
#include "support/qt_printers.h"
#include "support/scripted_prompter.h"
#include "support/test_db.h"
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QtTest>
#include <gtest/gtest.h>

using namespace zem;
using zem::test::Row;

namespace {

// Qt Test drives the widgets; GoogleTest's assertions check them.
class ReferenceScreens : public ::testing::Test {
  protected:
    // Widgets need a QApplication, so one is created for the whole suite and kept alive. argc and
    // argv are static because QApplication keeps references to them after its constructor returns.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "reference_screens_tests";
        static char *argv[] = {name, nullptr};
        if (!QApplication::instance())
            new QApplication(argc, argv);
    }

    // Runs one statement on the session's shared query. It closes the query first in case an
    // earlier result is still open, binds the values in order, and closes it again so the next
    // user finds it idle. Nothing is committed here.
    void exec(const QString &sql, const QVariantList &values = {}) {
        fb::Query &q = db.session().query();
        q.close();
        q.setSql(sql);
        q.bindAll(values);
        q.exec();
        q.close();
    }

    // Every column at least as wide as its title and as the widest of its
    // texts needs at the platform's font (what the item delegate asks for).
    static void expectColumnsHoldTheirTexts(QTableWidget *grid) {
        // The headers are set to precision -1 so the size hints measure every row rather than a
        // sample. The widest text, anywhere in the grid, must then fit its column.
        QAbstractItemView *view = grid; // the size hints are public there
        grid->verticalHeader()->setResizeContentsPrecision(-1);
        grid->horizontalHeader()->setResizeContentsPrecision(-1);
        for (int c = 0; c < grid->columnCount(); ++c) {
            EXPECT_GE(grid->columnWidth(c), view->sizeHintForColumn(c)) << "column " << c;
            EXPECT_GE(grid->columnWidth(c), grid->horizontalHeader()->sectionSizeHint(c))
                << "column " << c;
        }
    }

    QStringList column(const QTableWidget *grid, int col) {
        QStringList out;
        for (int r = 0; r < grid->rowCount(); ++r)
            out << (grid->item(r, col) ? grid->item(r, col)->text() : QStringLiteral("<none>"));
        return out;
    }

    // Members are built in declaration order, base before derived, so dir exists when a subclass
    // passes dir.path() to its own members.
    QTemporaryDir dir;
    test::TempDatabase db;
    test::ScriptedPrompter prompter;
};

// ---- TFImp_TUK ---------------------------------------------------------

class KitImportScreen : public ReferenceScreens {
  protected:
    // Settings are placed in the temporary folder, so each test starts from its own settings.
    KitImportScreen() : settings(dir.path()) {}

    // Writes a minimal kit: two procedures, one list "55" entry whose description is the version,
    // one CID pair, one occupation pair, one CID and one municipality. The version parameter lets
    // a test tell which version ends up in the state.
    QString writeKit(const QByteArray &version = "202403a") {
        const QString folder = QDir(dir.path()).filePath(QStringLiteral("kit"));
        test::KitWriter w(folder);
        for (const char *id : {"030101001", "030101002"})
            w.pa->addNamed(
                {{"PA_ID", id}, {"PA_DV", "1"}, {"PA_CMP", "202403"}, {"PA_DC", "CONSULTA"}});
        w.cdn->addNamed({{"CDN_TB", "55"}, {"CDN_IT", "1"}, {"CDN_DSCR", version}});
        w.pacid->addNamed(
            {{"PACID_PA", "030101001"}, {"PACID_CID", "A00"}, {"PACID_CMP", "202403"}});
        w.pacbo->addNamed(
            {{"PACBO_PA", "030101001"}, {"PACBO_CBO", "225125"}, {"PACBO_CMP", "202403"}});
        w.cid->addNamed({{"CD_COD", "A00"}, {"CD_DESCR", "COLERA"}});
        w.cadmun->addNamed({{"CODUF", "35"}, {"CODMUNIC", "5030"}, {"NOME", "SAO PAULO"}});
        return folder;
    }

    // Looks a child up by object name, records a failure naming it when absent, and returns the
    // pointer as found.
    template <class W> W *child(QWidget &w, const char *name) {
        W *c = w.findChild<W *>(QString::fromLatin1(name));
        EXPECT_TRUE(c) << name;
        return c;
    }

    // Returns the row count of a table, or -1 when the query returns no row.
    qint64 count(const char *table) {
        fb::Query &q = db.session().query();
        q.close();
        q.setSql(QStringLiteral("SELECT COUNT(*) FROM ") + QString::fromLatin1(table));
        const qint64 n = q.first() ? q.toInt(0) : -1;
        q.close();
        return n;
    }

    Settings settings;
    AppState state;
};

// The screen starts on the program's folder, which holds no kit. Only after setFolder points at
// the written kit is the import button expected to become enabled.
TEST_F(KitImportScreen, ShowsItsTextsAndListsTheKitFiles) {
    const QString folder = writeKit();
    TFImp_TUK screen(db.session(), prompter, state, settings);
    EXPECT_EQ(screen.windowTitle(), QStringLiteral("Importação dos arquivos do KIT ZEM"));
    EXPECT_EQ(child<QLabel>(screen, "Label1")->text(),
              QStringLiteral("Informe a pasta dos arquivos do KIT de tabelas"));
    EXPECT_EQ(child<QPushButton>(screen, "Importa_BitBtn")->text(), QStringLiteral("&Importa"));
    EXPECT_EQ(child<QPushButton>(screen, "BitBtn1")->text(), QStringLiteral("&Saida"));
    EXPECT_TRUE(child<QLabel>(screen, "Label3")
                    ->text()
                    .startsWith(QStringLiteral("A partir da versao 01.07,")));
    EXPECT_TRUE(child<QLabel>(screen, "Label4")
                    ->text()
                    .endsWith(QStringLiteral("tela principal do sistema.")));
    for (const char *name : {"DriveComboBox1", "DirectoryListBox1", "Tabela_Label", "ESTB_Label",
                             "Arquivo_Gauge", "TOTAL_Gauge"})
        EXPECT_TRUE(screen.findChild<QWidget *>(QString::fromLatin1(name))) << name;

    // The program's folder holds no kit: nothing to import.
    EXPECT_FALSE(child<QPushButton>(screen, "Importa_BitBtn")->isEnabled());

    // Kit file names in lower case match the mask as well; CADMUN.DBF does not.
    QFile::rename(QDir(folder).filePath(QStringLiteral("S_CID.DBF")),
                  QDir(folder).filePath(QStringLiteral("s_cid.dbf")));
    screen.setFolder(folder);
    EXPECT_EQ(child<QLabel>(screen, "Label2")->text(), folder);
    QStringList listed;
    auto *files = child<QListWidget>(screen, "FileListBox1");
    for (int i = 0; i < files->count(); ++i)
        listed << files->item(i)->text();
    // The files are listed in case-insensitive order, so the renamed s_cid.dbf keeps its place
    // between S_CDN.DBF and S_PA.DBF.
    EXPECT_EQ(listed, (QStringList{QStringLiteral("S_CDN.DBF"), QStringLiteral("s_cid.dbf"),
                                   QStringLiteral("S_PA.DBF"), QStringLiteral("S_PACBO.DBF"),
                                   QStringLiteral("S_PACID.DBF")}));
    EXPECT_TRUE(child<QPushButton>(screen, "Importa_BitBtn")->isEnabled());
}

// The folder tree opens on the program's folder, not on the file-system
// root: every folder above it expanded, the folder selected and in view.
TEST_F(KitImportScreen, FolderTreeOpensOnTheCurrentFolder) {
    TFImp_TUK screen(db.session(), prompter, state, settings);
    auto *tree = child<QTreeView>(screen, "DirectoryListBox1");
    auto *model = qobject_cast<QFileSystemModel *>(tree->model());
    ASSERT_TRUE(model);
    // Checks that the folder is the current, selected item with every ancestor expanded.
    // QFileSystemModel reads folders in the background, so visibility is polled for up to five
    // seconds.
    const auto opensOn = [&](const QString &folder) {
        const QModelIndex current = tree->currentIndex();
        ASSERT_TRUE(current.isValid());
        EXPECT_EQ(QDir::cleanPath(model->filePath(current)), QDir::cleanPath(folder));
        EXPECT_TRUE(tree->selectionModel()->isSelected(current));
        for (QModelIndex up = current.parent(); up.isValid(); up = up.parent())
            EXPECT_TRUE(tree->isExpanded(up)) << model->filePath(up).toStdString();
        // In view once the folders on the way are read.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const QRect r = tree->visualRect(tree->currentIndex());
                return r.isValid() && tree->viewport()->rect().contains(r.center());
            },
            5000));
    };
    // The screen is shown before checking so the tree has a viewport to scroll in.
    screen.show();
    opensOn(dir.path());
    const QString kit = writeKit();
    screen.setFolder(kit);
    opensOn(kit);
}

TEST_F(KitImportScreen, ImportsTheKitAndReportsIt) {
    const QString folder = writeKit();
    TFImp_TUK screen(db.session(), prompter, state, settings);
    screen.show();
    QStringList versions;
    bool visibleAfterCloseAttempt = false;
    // The sink runs while the import is under way. Calling reject from inside it checks that a
    // close attempt during the import leaves the screen open.
    screen.setKitVersionSink([&](const QString &v) {
        versions << v;
        screen.reject(); // there is no cancel while the import runs
        visibleAfterCloseAttempt = screen.isVisible();
    });
    screen.setFolder(folder);
    QTest::mouseClick(child<QPushButton>(screen, "Importa_BitBtn"), Qt::LeftButton);

    EXPECT_TRUE(visibleAfterCloseAttempt);
    EXPECT_EQ(prompter.messages(), std::vector<QString>{QStringLiteral("Importação Concluida!")});
    auto *total = child<QProgressBar>(screen, "TOTAL_Gauge");
    // The test expects seven steps on the total gauge, and the gauge full at the end.
    EXPECT_EQ(total->maximum(), 7);
    EXPECT_EQ(total->value(), total->maximum());
    // After the import the labels keep the last table and the last row read, including the code's
    // trailing blank.
    EXPECT_EQ(child<QLabel>(screen, "Tabela_Label")->text(), QStringLiteral("CADASTRO DE CIDs"));
    EXPECT_EQ(child<QLabel>(screen, "ESTB_Label")->text(), QStringLiteral("A00 "));
    // Once the import is done, every control that chooses or starts an import stays disabled; only
    // the exit button still works.
    for (const char *name :
         {"DriveComboBox1", "DirectoryListBox1", "FileListBox1", "Importa_BitBtn"})
        EXPECT_FALSE(screen.findChild<QWidget *>(QString::fromLatin1(name))->isEnabled()) << name;
    EXPECT_TRUE(child<QPushButton>(screen, "BitBtn1")->isEnabled());
    EXPECT_EQ(state.kitVersion, QStringLiteral("202403a"));
    EXPECT_EQ(versions, QStringList{QStringLiteral("202403a")});
    EXPECT_EQ(count("S_PA"), 2);
    QTest::mouseClick(child<QPushButton>(screen, "BitBtn1"), Qt::LeftButton);
    EXPECT_FALSE(screen.isVisible());
}

// The first screen lives in its own block and is destroyed before the second is built. A missing
// CADMUN.DBF is refused with a message, and the button stays usable.
TEST_F(KitImportScreen, RefusalsLeaveTheScreenUsable) {
    const QString folder = writeKit();
    QFile::remove(QDir(folder).filePath(QStringLiteral("CADMUN.DBF")));
    {
        TFImp_TUK screen(db.session(), prompter, state, settings);
        screen.setFolder(folder);
        QTest::mouseClick(child<QPushButton>(screen, "Importa_BitBtn"), Qt::LeftButton);
        EXPECT_EQ(prompter.messages(),
                  std::vector<QString>{QStringLiteral("Arquivo ") + folder +
                                       QStringLiteral("/CADMUN.DBF não encontrado!")});
        EXPECT_TRUE(child<QPushButton>(screen, "Importa_BitBtn")->isEnabled());
    }

    prompter.clear();
    // Emptying S_CTR and committing leaves no current competence. The import must ask for one and
    // write nothing, so S_PA stays at zero.
    exec(QStringLiteral("DELETE FROM S_CTR"));
    db.session().commit();
    TFImp_TUK screen(db.session(), prompter, state, settings);
    screen.setFolder(writeKit());
    QTest::mouseClick(child<QPushButton>(screen, "Importa_BitBtn"), Qt::LeftButton);
    EXPECT_EQ(prompter.messages(),
              std::vector<QString>{QStringLiteral("Informe a Competência Atual!")});
    EXPECT_TRUE(child<QPushButton>(screen, "Importa_BitBtn")->isEnabled());
    EXPECT_EQ(count("S_PA"), 0);
}

// The kit is written with version "202403z" while the state holds "202402a". S_CID.DBF is cut
// short by 30 bytes so that reading it fails part-way through the import.
TEST_F(KitImportScreen, FailedImportShowsTheErrorAndKeepsTheKitVersion) {
    state.kitVersion = QStringLiteral("202402a");
    const QString folder = writeKit("202403z");
    const QString cid = QDir(folder).filePath(QStringLiteral("S_CID.DBF"));
    QFile::resize(cid, QFileInfo(cid).size() - 30);
    TFImp_TUK screen(db.session(), prompter, state, settings);
    QStringList versions;
    screen.setKitVersionSink([&](const QString &v) { versions << v; });
    screen.setFolder(folder);
    QTest::mouseClick(child<QPushButton>(screen, "Importa_BitBtn"), Qt::LeftButton);

    // Exactly one prompt is expected: an error box whose text names the damaged file.
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].box, BoxKind::Error);
    EXPECT_TRUE(prompter.calls()[0].text.startsWith(QStringLiteral("Read:Arquivo ") + cid));
    // The label showed the new version while list "55" loaded, and is back.
    EXPECT_EQ(versions, (QStringList{QStringLiteral("202403z"), QStringLiteral("202402a")}));
    EXPECT_EQ(state.kitVersion, QStringLiteral("202402a"));
    // After a failed import the button stays disabled. S_PA and S_CDN are both empty, so the
    // tables read before the failure are not kept either.
    EXPECT_FALSE(child<QPushButton>(screen, "Importa_BitBtn")->isEnabled());
    EXPECT_EQ(count("S_PA"), 0);
    EXPECT_EQ(count("S_CDN"), 0);
}

// ---- TF_Consulta / Mostra_Consulta ---------------------------------------

class ListDialog : public ReferenceScreens {
  protected:
    // 120 procedures 0201000001.. and 0301000001.., list 51 describing "C".
    void procedures() {
        exec(QStringLiteral(
            "INSERT INTO S_CDN (CDN_TB, CDN_IT, CDN_DSCR) VALUES ('51', 'C', 'CONSOLIDADO')"));
        // One prepared insert is rebound and executed per row. An id is "0201" or "0301" followed
        // by i padded to five digits, so i = 0 gives "020100000" and i = 60 gives "030100060". Odd
        // rows get document kind "C" and even rows "I".
        fb::Query &q = db.session().query();
        q.setSql(QStringLiteral("INSERT INTO S_PA (PA_ID, PA_DV, PA_TOTAL, PA_DC, PA_DOC) VALUES "
                                "(:id, :dv, :t, :dc, :doc)"));
        for (int i = 0; i < 120; ++i) {
            const QString id = QStringLiteral("%1%2")
                                   .arg(i < 60 ? QStringLiteral("0201") : QStringLiteral("0301"))
                                   .arg(i, 5, 10, QLatin1Char('0'));
            q.bindAll({id, QStringLiteral("1"), 10.5, QStringLiteral("PROCEDIMENTO %1").arg(i),
                       i % 2 ? QStringLiteral("C") : QStringLiteral("I")});
            q.exec();
        }
        q.close();
    }
};

TEST_F(ListDialog, ProcedureListShowsCodeValueDescriptionAndBulletinKind) {
    procedures();
    TF_Consulta d(db.session(), *listLookup(QStringLiteral("PA")));
    QTableWidget *g = d.grid();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Selecione o Procedimento"));
    ASSERT_EQ(g->columnCount(), 4);
    // These are minimum widths; a column may be wider to fit its texts.
    const int widths[] = {65, 70, 400, 70};
    const char *titles[] = {"Procedimento", "Valor", "Descrição", "Modalidade"};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(g->horizontalHeaderItem(c)->text(), QString::fromUtf8(titles[c]));
        EXPECT_GE(g->columnWidth(c), widths[c]);
    }
    ASSERT_EQ(g->rowCount(), 120);
    expectColumnsHoldTheirTexts(g);
    // PA_TOTAL 10.5 is shown with a comma as decimal separator and two decimals.
    EXPECT_EQ(g->item(0, 1)->text(), QStringLiteral("10,50")); // money in the Brazilian form
    // The code is shown as the nine digits, a hyphen and PA_DV, which is "1" for every row here.
    EXPECT_EQ(g->item(0, 0)->text(), QStringLiteral("020100000-1"));
    EXPECT_EQ(g->item(0, 2)->text().trimmed(), QStringLiteral("PROCEDIMENTO 0"));
    EXPECT_EQ(g->item(0, 3)->text(), QString()); // "I" has no entry in list 51
    EXPECT_EQ(g->item(1, 3)->text(), QStringLiteral("CONSOLIDADO"));
    EXPECT_EQ(g->item(119, 0)->text(), QStringLiteral("030100119-1"));
    // Amounts sort by value, not by text.
    g->item(0, 1)->setText(QStringLiteral("1.000,00"));
    g->item(1, 1)->setText(QStringLiteral("900,00"));
    g->sortByColumn(1, Qt::DescendingOrder);
    EXPECT_EQ(g->item(0, 1)->text(), QStringLiteral("1.000,00"));
    EXPECT_EQ(g->item(1, 1)->text(), QStringLiteral("900,00"));
    EXPECT_TRUE(g->item(0, 1)->textAlignment() & Qt::AlignRight);
}

TEST_F(ListDialog, TypedDigitsScrollToTheFirstMatchingCode) {
    procedures();
    TF_Consulta d(db.session(), *listLookup(QStringLiteral("PA")));
    d.resize(600, 300);
    d.show();
    QTableWidget *g = d.grid();
    g->setFocus();
    // Row 2 is made current first, to show that typing scrolls the grid without moving the current
    // row.
    g->setCurrentCell(2, 0);
    QTest::keyClicks(g, QStringLiteral("0301"));
    EXPECT_EQ(d.quickSearch(), QStringLiteral("0301"));
    EXPECT_EQ(g->rowAt(0), 60); // first row of 0301 at the top
    EXPECT_EQ(g->currentRow(), 2);

    QTest::keyClicks(g, QStringLiteral("x")); // letters do nothing
    EXPECT_EQ(d.quickSearch(), QStringLiteral("0301"));
    QTest::keyClick(g, Qt::Key_Backspace);
    QTest::keyClick(g, Qt::Key_Backspace);
    // Rows 0..59 start with "0201", so after two backspaces "03" still first matches row 60.
    EXPECT_EQ(d.quickSearch(), QStringLiteral("03"));
    EXPECT_EQ(g->rowAt(0), 60);
    EXPECT_TRUE(d.isVisible());
}

TEST_F(ListDialog, ChoosingReturnsTheCurrentCellAndEscReturnsNothing) {
    procedures();
    // Each case opens a fresh dialog, acts on it, and checks whether it was accepted and what
    // choice it returns. The choice is the text of the current cell, trimmed before comparing.
    struct Case {
        const char *what;
        std::function<void(TF_Consulta &)> act;
        bool accepted;
        QString result;
    } cases[] = {
        {"OK on a description",
         [](TF_Consulta &d) {
             d.grid()->setCurrentCell(1, 2);
             QTest::mouseClick(d.findChild<QPushButton *>(QStringLiteral("OK_BitBtn")),
                               Qt::LeftButton);
         },
         true, QStringLiteral("PROCEDIMENTO 1")},
        {"Enter on a code",
         [](TF_Consulta &d) {
             d.grid()->setCurrentCell(3, 0);
             QTest::keyClick(d.grid(), Qt::Key_Return);
         },
         true, QStringLiteral("020100003-1")},
        {"Esc", [](TF_Consulta &d) { QTest::keyClick(d.grid(), Qt::Key_Escape); }, false,
         QString()},
        {"Cancel",
         [](TF_Consulta &d) {
             d.grid()->setCurrentCell(3, 0);
             QTest::mouseClick(d.findChild<QPushButton *>(QStringLiteral("Cancel_BitBtn")),
                               Qt::LeftButton);
         },
         false, QString()},
    };
    for (const Case &c : cases) {
        TF_Consulta d(db.session(), *listLookup(QStringLiteral("PA")));
        d.show();
        c.act(d);
        EXPECT_EQ(d.result() == QDialog::Accepted, c.accepted) << c.what;
        EXPECT_EQ(d.choice().trimmed(), c.result) << c.what;
    }
}

TEST_F(ListDialog, EveryKindHasItsCaptionAndColumns) {
    struct Case {
        const char *kind, *caption;
        QStringList titles;
        const char *firstCode; // the one row's code; empty for the blank row of an empty table
    } cases[] = {
        {"CBO", "Selecione o CBO", {QStringLiteral("Codigo"), QStringLiteral("Descrição")}, ""},
        {"CADMUN",
         "Selecione o Municipio",
         {QStringLiteral("Cód.IBGE"), QStringLiteral("Nome"), QStringLiteral("Condição")},
         "355030"},
        {"CPX",
         "Selecione a Complexidade",
         {QStringLiteral("Código"), QStringLiteral("Descrição")},
         "2"},
        {"CTF",
         "Selecione o Tipo de Financiamento",
         {QStringLiteral("Código"), QStringLiteral("Descrição")},
         ""},
        {"CID10",
         "Selecione o CID 10",
         {QStringLiteral("Codigo"), QStringLiteral("Sub.Cat."), QStringLiteral("Descrição"),
          QStringLiteral("Sexo")},
         ""},
    };
    // Seeds one municipality and one list "45" entry. The CBO, CTF and CID10 sources stay empty,
    // so each shows a single blank row.
    exec(QStringLiteral("INSERT INTO CADMUN (CODUF, CODMUNIC, NOME, CONDIC, DTHABIL) VALUES ('35', "
                        "'5030', 'SAO PAULO', 'GP', '200001')"));
    exec(QStringLiteral(
        "INSERT INTO S_CDN (CDN_TB, CDN_IT, CDN_DSCR) VALUES ('45', '2', 'MEDIA COMPLEXIDADE')"));
    for (const Case &c : cases) {
        TF_Consulta d(db.session(), *listLookup(QString::fromLatin1(c.kind)));
        EXPECT_EQ(d.windowTitle(), QString::fromUtf8(c.caption));
        QStringList titles;
        for (int i = 0; i < d.grid()->columnCount(); ++i)
            titles << d.grid()->horizontalHeaderItem(i)->text();
        EXPECT_EQ(titles, c.titles) << c.kind;
        // One row each: the fixture's, or the blank row an empty table still shows.
        ASSERT_EQ(d.grid()->rowCount(), 1) << c.kind;
        EXPECT_EQ(d.grid()->item(0, 0)->text().trimmed(), QString::fromLatin1(c.firstCode))
            << c.kind;
    }
    TF_Consulta mun(db.session(), *listLookup(QStringLiteral("CADMUN")));
    EXPECT_EQ(mun.grid()->item(0, 0)->text(), QStringLiteral("355030"));
    // The condition column joins CONDIC and DTHABIL with a hyphen.
    EXPECT_EQ(mun.grid()->item(0, 2)->text(), QStringLiteral("GP-200001"));
    TF_Consulta cpx(db.session(), *listLookup(QStringLiteral("CPX")));
    EXPECT_EQ(cpx.grid()->item(0, 0)->text().trimmed(), QStringLiteral("2"));
    TF_Consulta empty(db.session(), *listLookup(QStringLiteral("CTF")));
    ASSERT_EQ(empty.grid()->rowCount(), 1);
    empty.show();
    // Enter on the blank row of an empty table gives an empty choice.
    QTest::keyClick(empty.grid(), Qt::Key_Return);
    EXPECT_EQ(empty.choice(), QString());
}

TEST_F(ListDialog, OpeningAKindShowsTheDialogModallyAndReturnsTheChoice) {
    procedures();
    // Mostra_Consulta blocks in the dialog's modal loop, so this zero-delay timer runs inside that
    // loop. It finds the dialog as the active modal widget, checks it opened maximized, and
    // chooses row 60.
    QTimer::singleShot(0, [] {
        auto *d = qobject_cast<TF_Consulta *>(QApplication::activeModalWidget());
        ASSERT_TRUE(d);
        EXPECT_TRUE(d->windowState() & Qt::WindowMaximized);
        d->grid()->setCurrentCell(60, 0);
        QTest::keyClick(d->grid(), Qt::Key_Return);
    });
    EXPECT_EQ(Mostra_Consulta(QStringLiteral("PA"), db.session()), QStringLiteral("030100060-1"));
    QTimer::singleShot(0, [] {
        auto *d = qobject_cast<TF_Consulta *>(QApplication::activeModalWidget());
        ASSERT_TRUE(d);
        QTest::keyClick(d->grid(), Qt::Key_Escape);
    });
    EXPECT_EQ(Mostra_Consulta(QStringLiteral("PA"), db.session()), QString());
    // No timer is posted for "CIDM", so this call is expected to return empty without waiting on a
    // dialog.
    EXPECT_EQ(Mostra_Consulta(QStringLiteral("CIDM"), db.session()), QString());
}

// ---- TFrm_Localizar --------------------------------------------------------

class SearchDialog : public ReferenceScreens {
  protected:
    void SetUp() override {
        // CID codes are stored padded to four characters. The descriptions hold an apostrophe and
        // a percent sign, so the filter cases can show those are matched as plain text. The other
        // inserts give each kind one row to find.
        for (const auto &[cod, descr] :
             std::initializer_list<std::pair<const char *, const char *>>{
                 {"A01 ", "FEBRE TIFOIDE"},
                 {"M54 ", "DORSALGIA"},
                 {"M545", "DOR LOMBAR BAIXA"},
                 {"R51 ", "CEFALEIA (DOR DE CABECA)"},
                 {"X01 ", "SINDROME D'AGUA 100%"}})
            exec(QStringLiteral("INSERT INTO S_CID (CD_COD, CD_DESCR) VALUES (:c, :d)"),
                 {QString::fromLatin1(cod), QString::fromLatin1(descr)});
        exec(QStringLiteral(
            "INSERT INTO S_PA (PA_ID, PA_DV, PA_DC) VALUES ('030101001', '7', 'consulta medica')"));
        exec(QStringLiteral(
            "INSERT INTO CADMUN (CODUF, CODMUNIC, NOME) VALUES ('35', '5030', 'SAO PAULO')"));
        exec(QStringLiteral(
            "INSERT INTO CADMUN (CODUF, CODMUNIC, NOME) VALUES ('33', '0455', 'RIO DE JANEIRO')"));
        exec(QStringLiteral(
            "INSERT INTO S_CDN (CDN_TB, CDN_IT, CDN_DSCR) VALUES ('58', 'X001', 'ACONA')"));
        exec(QStringLiteral("INSERT INTO S_CDN (CDN_TB, CDN_IT, CDN_DSCR) VALUES ('50', '225125', "
                            "'MEDICO CLINICO')"));
    }

    // Codes are trimmed because they are stored with trailing blanks.
    QStringList codes(TFrm_Localizar &d) {
        QStringList out = column(d.grid(), 0);
        for (QString &s : out)
            s = s.trimmed();
        return out;
    }
    QLineEdit *text(TFrm_Localizar &d) {
        return d.findChild<QLineEdit *>(QStringLiteral("Edt_Procurar"));
    }
    QComboBox *mode(TFrm_Localizar &d) {
        return d.findChild<QComboBox *>(QStringLiteral("Cb_Selecao"));
    }
};

TEST_F(SearchDialog, StartsWithTheWholeListInDescriptionMode) {
    TFrm_Localizar d(db.session());
    d.setKind(TFrm_Localizar::CID);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Localizar CID."));
    EXPECT_EQ(d.size(), QSize(514, 390));
    EXPECT_EQ(mode(d)->currentText(), QStringLiteral("Descrição"));
    EXPECT_EQ(d.grid()->horizontalHeaderItem(0)->text(), QStringLiteral("Código"));
    EXPECT_EQ(d.grid()->horizontalHeaderItem(1)->text(), QStringLiteral("Descrição"));
    EXPECT_GE(d.grid()->columnWidth(1), 380);
    expectColumnsHoldTheirTexts(d.grid());
    // Switching the kind rebuilds the grid, so column widths are checked again with the longest
    // descriptions.
    d.setKind(TFrm_Localizar::CharacterOfAttendance); // the longest descriptions
    expectColumnsHoldTheirTexts(d.grid());
    d.setKind(TFrm_Localizar::CID);
    EXPECT_EQ(d.findChild<QLabel *>(QStringLiteral("Label2"))->text(),
              QStringLiteral("Selecionar por:"));
    EXPECT_EQ(d.findChild<QLabel *>(QStringLiteral("Label1"))->text(), QStringLiteral("Procurar"));
    EXPECT_EQ(text(d)->maxLength(), 50);
    EXPECT_EQ(
        d.findChild<QStatusBar *>(QStringLiteral("StatusBar1"))->findChild<QLabel *>()->text(),
        QStringLiteral(
            " F2 - Selecionar Código  /   Duplo click no registro selecionado   /    ESC - Sai "));
    EXPECT_EQ(codes(d),
              (QStringList{QStringLiteral("A01"), QStringLiteral("M54"), QStringLiteral("M545"),
                           QStringLiteral("R51"), QStringLiteral("X01")}));
}

TEST_F(SearchDialog, FiltersByDescriptionOrCodePrefixTakingTheTextLiterally) {
    TFrm_Localizar d(db.session());
    d.setKind(TFrm_Localizar::CID);
    d.show();
    struct Case {
        const char *mode;
        const char *typed;
        QStringList codes;
    } cases[] = {
        {"Descrição",
         "dor",
         {QStringLiteral("R51"), QStringLiteral("M545"), QStringLiteral("M54")}}, // by description
        {"Descrição", "D'A", {QStringLiteral("X01")}},
        {"Descrição", "100%", {QStringLiteral("X01")}},
        {"Descrição", "D%A", {}},
        {"Descrição", "_", {}},
        {"Código", "M5", {QStringLiteral("M54"), QStringLiteral("M545")}},
        {"Código", "M54", {QStringLiteral("M54"), QStringLiteral("M545")}},
        {"Código", "'", {}},
        {"Código", "DOR", {}},
    };
    for (const Case &c : cases) {
        mode(d)->setCurrentText(QString::fromUtf8(c.mode));
        text(d)->clear();
        QTest::keyClicks(text(d), QString::fromLatin1(c.typed));
        EXPECT_EQ(codes(d), c.codes) << c.mode << " " << c.typed;
    }
    // Switching the mode clears the text and lists everything again.
    mode(d)->setCurrentText(QStringLiteral("Descrição"));
    QTest::keyClicks(text(d), QStringLiteral("FEBRE"));
    EXPECT_EQ(codes(d).size(), 1);
    mode(d)->setCurrentText(QStringLiteral("Código"));
    EXPECT_EQ(text(d)->text(), QString());
    EXPECT_EQ(codes(d).size(), 5);
}

TEST_F(SearchDialog, EveryKindReturnsItsValue) {
    struct Case {
        int kind;
        const char *caption;
        const char *typedCode; // narrows to one row in mode "Código"
        const char *shownCode, *shownDescription, *value;
    } cases[] = {
        {TFrm_Localizar::CID, "Localizar CID.", "M545", "M545", "DOR LOMBAR BAIXA", "M545"},
        {TFrm_Localizar::CBO, "Localizar CBO.", "2251", "225125", "MEDICO CLINICO", "225125"},
        {TFrm_Localizar::Procedure, "Localizar Procedimento.", "0301", "030101001",
         "CONSULTA MEDICA", "0301010017"},
        {TFrm_Localizar::Municipality, "Localizar Municipio.", "3550", "355030", "SAO PAULO",
         "355030"},
        {TFrm_Localizar::Ethnicity, "Localizar Etnia.", "X0", "X001", "ACONA", "X001"},
    };
    for (const Case &c : cases) {
        TFrm_Localizar d(db.session());
        d.setKind(c.kind);
        d.show();
        EXPECT_EQ(d.windowTitle(), QString::fromLatin1(c.caption));
        mode(d)->setCurrentText(QStringLiteral("Código"));
        QTest::keyClicks(text(d), QString::fromLatin1(c.typedCode));
        ASSERT_EQ(d.grid()->rowCount(), 1) << c.caption;
        EXPECT_EQ(d.grid()->item(0, 0)->text().trimmed(), QString::fromLatin1(c.shownCode));
        EXPECT_EQ(d.grid()->item(0, 1)->text().trimmed(), QString::fromLatin1(c.shownDescription));
        // F2 accepts the dialog with the current row's value.
        QTest::keyClick(&d, Qt::Key_F2);
        EXPECT_EQ(d.result(), QDialog::Accepted) << c.caption;
        EXPECT_EQ(d.choice(), QString::fromLatin1(c.value)) << c.caption;
    }
}

// Keys only, as a clerk works: what is typed goes into the search, Down and
// PgDn go into the list, Up from its first row comes back, a letter typed
// in the list goes on the end of the search, Enter chooses.
TEST_F(SearchDialog, KeysTypeIntoTheSearchMoveThroughTheListAndChoose) {
    TFrm_Localizar d(db.session());
    d.setKind(TFrm_Localizar::CID);
    d.show();
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    ASSERT_EQ(QApplication::focusWidget(), text(d));

    // Each step either types text or presses one key into whichever widget has focus. It then
    // checks the focused widget's name, the search text and the grid's current row.
    const struct {
        const char *typed; // typed text, or nullptr for the key
        Qt::Key key;
        const char *focus;
        const char *search;
        int row;
    } steps[] = {
        {"DOR", Qt::Key_unknown, "Edt_Procurar", "DOR", 0}, // R51, M545, M54 by description
        {nullptr, Qt::Key_Down, "Dbg_Procurar", "DOR", 0},
        {nullptr, Qt::Key_Down, "Dbg_Procurar", "DOR", 1},
        {nullptr, Qt::Key_Up, "Dbg_Procurar", "DOR", 0},
        {nullptr, Qt::Key_Up, "Edt_Procurar", "DOR", 0},
        {nullptr, Qt::Key_PageDown, "Dbg_Procurar", "DOR", 2},
        {"s", Qt::Key_unknown, "Edt_Procurar", "DORS", 0}, // only DORSALGIA left
    };
    for (const auto &s : steps) {
        QWidget *f = QApplication::focusWidget();
        if (s.typed)
            QTest::keyClicks(f, QString::fromLatin1(s.typed));
        else
            QTest::keyClick(f, s.key);
        // A label for failure messages: the typed text, or the key's number.
        const QString where = s.typed ? QString::fromLatin1(s.typed) : QString::number(s.key);
        ASSERT_TRUE(QApplication::focusWidget()) << where.toStdString();
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QLatin1String(s.focus))
            << where.toStdString();
        EXPECT_EQ(text(d)->text(), QLatin1String(s.search)) << where.toStdString();
        EXPECT_EQ(d.grid()->currentRow(), s.row) << where.toStdString();
    }
    EXPECT_EQ(mode(d)->currentText(), QStringLiteral("Descrição")); // typing never changed it
    // Only DORSALGIA is left after "DORS", so Return from the search field chooses M54.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.choice(), QStringLiteral("M54"));

    // Enter in the list chooses too; the fixed list, without a search,
    // opens in the list.
    TFrm_Localizar fixed(db.session());
    fixed.setKind(TFrm_Localizar::CharacterOfAttendance);
    fixed.show();
    fixed.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&fixed));
    // With no search to type into, the fixed list is expected to open with focus on the grid.
    ASSERT_EQ(QApplication::focusWidget(), fixed.grid());
    fixed.grid()->setCurrentCell(1, 0);
    QTest::keyClick(fixed.grid(), Qt::Key_Return);
    EXPECT_EQ(fixed.choice(), QStringLiteral("02"));
}

TEST_F(SearchDialog, CharacterOfAttendanceIsAFixedList) {
    TFrm_Localizar d(db.session());
    d.setKind(TFrm_Localizar::CharacterOfAttendance);
    d.show();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Localizar Carater de Atendimento."));
    // The fixed list cannot be filtered, so both the mode box and the search field are disabled.
    EXPECT_FALSE(mode(d)->isEnabled());
    EXPECT_FALSE(text(d)->isEnabled());
    EXPECT_EQ(codes(d),
              (QStringList{QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("03"),
                           QStringLiteral("04"), QStringLiteral("05"), QStringLiteral("06")}));
    EXPECT_EQ(d.grid()->item(5, 1)->text(),
              QStringLiteral("OUTROS TIPOS DE LESÕES E ENVEN.POR AGENTES QUÍMICOS OU FÍSICOS"));
    // A click makes row 1 current, and the double click on the same cell chooses it, returning
    // "02".
    const QPoint cell = d.grid()->visualItemRect(d.grid()->item(1, 1)).center();
    QTest::mouseClick(d.grid()->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(d.grid()->viewport(), Qt::LeftButton, {},
                       d.grid()->visualItemRect(d.grid()->item(1, 1)).center());
    EXPECT_EQ(d.choice(), QStringLiteral("02"));
}

TEST_F(SearchDialog, EscAndAnEmptyListReturnNothing) {
    TFrm_Localizar d(db.session());
    d.setKind(TFrm_Localizar::CID);
    d.show();
    QTest::keyClicks(text(d), QStringLiteral("NADA DISSO"));
    EXPECT_EQ(d.grid()->rowCount(), 0);
    // F2 with no rows leaves the dialog open with an empty choice. Esc then closes it, and the
    // choice is still empty.
    QTest::keyClick(&d, Qt::Key_F2);
    EXPECT_TRUE(d.isVisible()); // nothing to choose
    EXPECT_EQ(d.choice(), QString());
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.choice(), QString());

    // search opens the dialog modally. The timer sends F2 from inside that loop, and the first
    // row, A01, is expected to be current and returned.
    QTimer::singleShot(0, [] { QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_F2); });
    EXPECT_EQ(TFrm_Localizar::search(db.session(), TFrm_Localizar::CID), QStringLiteral("A01"));
}

} // namespace
