// The export beside another workstation, both through a Firebird server on
// loopback.  The test command starts the server (scripts/fbserver) and
// sets ZEMREG_TEST_SERVER=1.  The other workstation acts from the export's
// backup hook: after the consistency pass and the backup, before the
// reading and the emptying of S_PRD.
#include "export/export_run.h"

#include "admin/backup_restore.h"
#include "core/app_state.h"
#include "core/clock.h"
#include "core/production_totals.h"
#include "entry/sheet_store.h"
#include "export/export_record.h"
#include "export_kit.h"
#include "import/remittance_import.h"
#include "import/remittance_writer.h"
#include "support/backup_calls.h"
#include "support/production_fixture.h"
#include "support/scripted_prompter.h"
#include "support/test_db.h"
#include "transmission/transmission_layout.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

using namespace zem;
using namespace zem::test;
namespace tr = zem::transmission;

namespace {

const QString kMovement = QStringLiteral("202405");
const QString kEstablishment = QStringLiteral("1234560");

// A line of a consolidated sheet with its quantity (0 is a quantity
// error); without one the line is blank, which removes a stored line.
ConsolidatedItem item(const QString &sheet, int seq, std::optional<int> quantity) {
    ConsolidatedItem it;
    it.sheet = sheet;
    it.establishment = kEstablishment;
    it.competence = kMovement;
    it.seq = QStringLiteral("%1").arg(seq, 2, 10, QLatin1Char('0'));
    it.procedure = quantity ? QStringLiteral("0301010072") : QString();
    it.age = QStringLiteral("000");
    it.quantity = QString::number(quantity.value_or(0));
    it.procedureFlag = it.cboFlag = it.ageFlag = it.generalFlag = QStringLiteral("0");
    it.quantityFlag = quantity == 0 ? QStringLiteral("1") : QStringLiteral("0");
    return it;
}

// A sheet saved as the consolidated screen saves it: loaded (and so held),
// its lines written, committed.  False when the load was refused.
bool saveSheet(Session &s, const QString &sheet,
               const std::vector<std::optional<int>> &quantities) {
    SheetStore store(s);
    try {
        store.loadConsolidated({kEstablishment, kMovement, sheet}, kMovement);
    } catch (const SheetLocked &) {
        s.rollback();
        return false;
    }
    std::vector<ConsolidatedItem> items;
    for (size_t n = 0; n < quantities.size(); ++n)
        items.push_back(item(sheet, int(n) + 1, quantities[n]));
    store.saveSheet(items, kMovement);
    s.commit();
    return true;
}

// Sheet, line and quantity of each line, as "FLH/SEQ=QTD", sorted.
QStringList storedLines(Session &s) {
    return rowsOf(s, QStringLiteral("SELECT TRIM(PRD_FLH) || '/' || TRIM(PRD_SEQ) || '=' || "
                                    "CAST(PRD_QT_P AS INTEGER) FROM S_PRD ORDER BY 1"));
}

QStringList exportedLines(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList out;
    const QList<QByteArray> records = f.readAll().split('\n');
    for (const QByteArray &r : records.mid(1)) {
        if (r.isEmpty())
            continue;
        const tr::LineValues v = tr::readLine(r.chopped(1));
        out << QStringLiteral("%1/%2=%3")
                   .arg(QString::fromLatin1(v[tr::LSheet]), QString::fromLatin1(v[tr::LSequence]))
                   .arg(v[tr::LQuantity].toInt());
    }
    out.sort();
    return out;
}

class ExportServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!serverAvailable())
            GTEST_SKIP() << "no Firebird server (set ZEMREG_TEST_SERVER=1)";
        state.competence = kMovement;
        state.competenceDisplay = QStringLiteral("MAI/2024");
    }

    // A fresh database holding sheet 001 with lines of quantity 1 and 2,
    // judged already or never judged (the consistency then rewrites, and
    // so holds, them), and the two workstations on it.
    void storeSheet(bool judged) {
        exporting.reset();
        other.reset();
        db.emplace();
        writeExportKit(db->session());
        setControl(db->session(), kMovement);
        ProductionRow a, b;
        b.seq = QStringLiteral("02");
        b.qtd = 2.0;
        for (ProductionRow *r : {&a, &b})
            r->setAllFlags(judged ? QVariant(QStringLiteral("0")) : QVariant());
        insertProduction(db->session(), {a, b});
        db->session().Desconecta_Banco();
        exporting = db->openThroughServer();
        other = db->openThroughServer();
    }

    ExportResult exportWith(const std::function<Outcome()> &backup) {
        ExportHooks hooks;
        hooks.backup = backup;
        ExportRequest r;
        r.folder = out.path();
        r.stem = QStringLiteral("AB");
        return exportThrough(prompter, ExportRun(*exporting, state, clock), r, hooks);
    }
    QString file() const { return out.filePath(QStringLiteral("PAAB----.MAI")); }

    // Every line is either in the transmission file or still stored, never
    // both and never neither; the totals count what is stored.
    void expectEachLineOnce(const QStringList &lines) {
        auto after = db->openThroughServer();
        const QStringList stored = storedLines(*after), exported = exportedLines(file());
        for (const QString &line : lines)
            EXPECT_EQ(stored.count(line) + exported.count(line), 1) << line.toStdString();
        EXPECT_EQ(stored.size() + exported.size(), lines.size());
        expectTotalsMatchCount(*after);
    }

    std::optional<TempDatabase> db;
    std::unique_ptr<Session> exporting, other;
    ScriptedPrompter prompter;
    AppState state;
    FixedClock clock{QDate(2024, 5, 16)};
    // The forced backup is written by the server, as its own user.
    std::unique_ptr<QTemporaryDir> outDir = serverReachableFolder();
    QTemporaryDir &out = *outDir;
};

} // namespace

TEST_F(ExportServerTest, LinesCommittedAfterTheBackupStayForTheNextExport) {
    storeSheet(false);
    const QString gdk = out.filePath(QStringLiteral("antes.gdk"));
    const QString remittancePath = out.filePath(QStringLiteral("REMESSA.MAI"));
    RemittanceLine imported; // never judged until the next consistency run
    imported.flh = "003";
    imported.qt = "4";
    writeFile(remittancePath, remittance("202405", {imported}));
    const ExportResult r = exportWith([&] {
        QString error;
        EXPECT_TRUE(backupTo(*exporting, gdk, {}, &error)) << error.toStdString();
        // Another workstation saves a new sheet, a line without errors and
        // one with a quantity error, and imports a remittance.
        EXPECT_TRUE(saveSheet(*other, QStringLiteral("002"), {5, 0}));
        EXPECT_EQ(importRemittance(*other, remittancePath, kMovement).staged, 1);
        return Outcome::Done;
    });

    ASSERT_EQ(r.outcome, Outcome::Done) << r.message.toStdString();
    const QStringList before{QStringLiteral("001/01=1"), QStringLiteral("001/02=2")};
    const QStringList meanwhile{QStringLiteral("002/01=5"), QStringLiteral("002/02=0"),
                                QStringLiteral("003/01=4")};
    EXPECT_EQ(exportedLines(file()), before);
    EXPECT_EQ(storedLines(*other), meanwhile);
    expectEachLineOnce(before + meanwhile);
    EXPECT_GT(QFileInfo(gdk).size(), 0);
}

// Another workstation saves or deletes stored sheet 001 while the export
// runs: its lines end exported, or stored as that workstation left them.
TEST_F(ExportServerTest, StoredSheetSavedDuringTheExportIsExportedOrKept) {
    const auto save = [](Session &s) {
        return saveSheet(s, QStringLiteral("001"), {7, std::nullopt}); // line 2 made blank
    };
    const auto remove = [](Session &s) {
        try {
            SheetStore(s).deleteSheet(QStringLiteral("ZEM"),
                                      {kEstablishment, kMovement, QStringLiteral("001")});
            return true;
        } catch (const fb::DbError &) {
            return false;
        }
    };
    const QStringList exported{QStringLiteral("001/01=1"), QStringLiteral("001/02=2")};
    struct Case {
        const char *name;
        bool judged; // the consistency leaves the lines as they are
        std::function<bool(Session &)> act;
        bool done; // the other workstation's save or deletion went through
        Outcome outcome;
        QStringList exported, stored;
    } cases[] = {
        // The consistency rewrote the lines, so the export holds them: the
        // other workstation is refused and the export goes on.
        {"save refused", false, save, false, Outcome::Done, exported, {}},
        {"deletion refused", false, remove, false, Outcome::Done, exported, {}},
        // The other workstation changes lines the export has read: the
        // export is undone and the sheet stays as that workstation left it.
        {"saved under the export",
         true,
         save,
         true,
         Outcome::Failed,
         {},
         {QStringLiteral("001/01=7")}},
        {"deleted under the export", true, remove, true, Outcome::Failed, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        storeSheet(c.judged);
        for (const QString &f : QDir(out.path()).entryList(QDir::Files))
            QFile::remove(out.filePath(f));
        bool done = false;
        const ExportResult r = exportWith([&] {
            done = c.act(*other);
            return Outcome::Done;
        });
        EXPECT_EQ(done, c.done);
        EXPECT_EQ(r.outcome, c.outcome) << r.message.toStdString();
        EXPECT_EQ(exportedLines(file()), c.exported);
        EXPECT_EQ(storedLines(*db->openThroughServer()), c.stored);
        expectTotalsMatchCount(*db->openThroughServer());
        if (c.outcome == Outcome::Failed) {
            EXPECT_TRUE(r.message.startsWith(
                QStringLiteral("A produção foi alterada por outro usuário durante a exportação")))
                << r.message.toStdString();
            EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{});
        }
    }
}

// The export's record through the server, as another workstation reads it:
// after a plain run, and after a run whose link dropped once the server had
// committed (the run learns it from the record on a fresh attachment).
TEST_F(ExportServerTest, TheRecordTellsAnotherWorkstationWhatWasSent) {
    for (const bool linkCut : {false, true}) {
        SCOPED_TRACE(linkCut ? "link cut after the commit" : "plain run");
        storeSheet(true);
        for (const QString &f : QDir(out.path()).entryList(QDir::Files))
            QFile::remove(out.filePath(f));
        ExportHooks hooks;
        hooks.backup = [] { return Outcome::Done; };
        if (linkCut)
            hooks.afterCommit = [] {
                throw fb::DbError(QStringLiteral("Error writing data to the connection."), -902,
                                  335544727L); // isc_net_write_err
            };
        const ExportResult r = exportThrough(prompter, ExportRun(*exporting, state, clock),
                                             {out.path(), QStringLiteral("AB"), {}, {}}, hooks);

        ASSERT_EQ(r.outcome, Outcome::Done) << r.message.toStdString();
        EXPECT_EQ(exportedLines(file()),
                  (QStringList{QStringLiteral("001/01=1"), QStringLiteral("001/02=2")}));
        QFile sent(file());
        ASSERT_TRUE(sent.open(QIODevice::ReadOnly));
        const QString digest = QString::fromLatin1(
            QCryptographicHash::hash(sent.readAll(), QCryptographicHash::Sha256).toHex());
        const QString id = QString::number(r.exportId);
        EXPECT_EQ(rowsOf(*other, QStringLiteral("SELECT EXP_CMP, EXP_LINHAS FROM S_EXPORTACAO "
                                                "WHERE EXP_ID = ") +
                                     id),
                  QStringList{QStringLiteral("202405|2")});
        EXPECT_EQ(rowsOf(*other, QStringLiteral("SELECT EXA_LINHAS, EXA_SHA256 FROM "
                                                "S_EXPORTACAO_ARQ WHERE EXA_TIPO = 'T' AND "
                                                "EXA_EXP = ") +
                                     id),
                  QStringList{QStringLiteral("2|") + digest});
        EXPECT_TRUE(storedLines(*other).isEmpty());
    }
}

// Whether an export committed, as another attachment learns it: not while
// the export's transaction is still alive (it could yet commit), recorded
// once it has committed.
TEST_F(ExportServerTest, TheCheckOfTheRecordWaitsForALiveExportToEnd) {
    storeSheet(true);
    ExportHooks hooks;
    hooks.backup = [] { return Outcome::Done; };
    qint64 id = 0;
    std::optional<RecordCheck> whileAlive;
    hooks.afterPublish = [&] {
        id = exporting->scalar(QStringLiteral("SELECT MAX(EXP_ID) FROM S_EXPORTACAO")).toLongLong();
        whileAlive = checkExportRecorded(*other, id);
    };
    const ExportResult r = exportThrough(prompter, ExportRun(*exporting, state, clock),
                                         {out.path(), QStringLiteral("AB"), {}, {}}, hooks);
    ASSERT_EQ(r.outcome, Outcome::Done) << r.message.toStdString();
    EXPECT_EQ(r.exportId, id);
    EXPECT_EQ(whileAlive, RecordCheck::Unknown);
    EXPECT_EQ(checkExportRecorded(*other, id), RecordCheck::Recorded);
    EXPECT_EQ(checkExportRecorded(*other, id + 1), RecordCheck::NotRecorded);
}
