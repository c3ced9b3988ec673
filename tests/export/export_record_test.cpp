// The export's record and what it settles: the row written with the
// emptying of S_PRD, a link lost at the commit, a run killed after its
// files took their names, and transmission files of the same name.
#include "export/export_record.h"
#include "export/export_run.h"

#include "core/app_state.h"
#include "core/clock.h"
#include "export_kit.h"
#include "support/production_fixture.h"
#include "support/scripted_prompter.h"
#include "support/test_db.h"
#include "transmission/transmission_layout.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <ibase.h>
#include <iberror.h>
#include <optional>

using namespace zem;
using namespace zem::test;
namespace tr = zem::transmission;

namespace {

QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QString sha256(const QString &path) {
    return QString::fromLatin1(
        QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256).toHex());
}

// Each file as the record holds it, beside what the file on disk says: its
// digest, and for a transmission file the header's counts and its lines.
QString fileOnDisk(const QString &folder, const QString &name, const QString &kind,
                   const QString &group, const QString &transmission) {
    const QList<QByteArray> records = readFile(QDir(folder).filePath(transmission)).split('\n');
    const tr::HeaderValues h = tr::readHeader(records.front().chopped(1));
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
        .arg(name, kind, group)
        .arg(records.size() - 2) // header and the empty piece after the last line end
        .arg(h[tr::HRecordCount].toInt())
        .arg(h[tr::HBulletinCount].toInt())
        .arg(h[tr::HControlField].toInt())
        .arg(sha256(QDir(folder).filePath(name)));
}

// The client's answer when the link breaks under a request (isc_net_read_err).
fb::DbError linkLost() {
    return fb::DbError(QStringLiteral("Error reading data from the connection."), -902, 335544726L);
}

struct Killed {}; // a kill of the program, as the test simulates it

class ExportRecordTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setProcedureGroup(s(), QStringLiteral("030101007"), QStringLiteral("07"),
                          QStringLiteral("3"));
        setProcedureGroup(s(), QStringLiteral("030102001"), QStringLiteral("04"),
                          QStringLiteral("2"));
        state.competence = QStringLiteral("202405");
        state.user = QStringLiteral("MESTRE");
        hooks.backup = [] { return Outcome::Done; };
    }
    Session &s() { return db.session(); }
    // The stored production: one line of each procedure group.
    void storeTwoLines() {
        clearProduction(s());
        ProductionRow pab, mac = individualisedRow();
        mac.pa = procIndividualised();
        insertProduction(s(), {pab, mac});
    }
    ExportResult exportInto(const QString &folder, const QString &stem = QStringLiteral("AB")) {
        prompter.clear();
        return exportThrough(prompter, ExportRun(s(), state, clock), {folder, stem, {}, {}}, hooks);
    }
    QString folder() const { return data.filePath(QStringLiteral("EXPORTA")); }
    QStringList visibleFiles() const { return QDir(folder()).entryList(QDir::Files, QDir::Name); }
    QStringList everyFile() const {
        return QDir(folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    qint64 storedLines() { return productionCount(*db.openAnother()); }
    QStringList records() {
        return rowsOf(*db.openAnother(), QStringLiteral("SELECT EXP_ID FROM S_EXPORTACAO"));
    }

    ExportKitDatabase db{QStringLiteral("202405")};
    AppState state;
    FixedClock clock{QDate(2024, 5, 16)};
    ExportHooks hooks;
    ScriptedPrompter prompter;
    QTemporaryDir data; // the program's data folder, EXPORTA in it
};

} // namespace

TEST_F(ExportRecordTest, ACompletedExportIsRecordedWithEachFileAndItsDigest) {
    struct Case {
        const char *name;
        QString stem, pab, mac;
        QStringList files; // name|kind|group|transmission file it goes with
    } cases[] = {
        {"single",
         QStringLiteral("AB"),
         {},
         {},
         {QStringLiteral("PAAB----.MAI|T|U|PAAB----.MAI"),
          QStringLiteral("RELEXP.PRN|R|U|PAAB----.MAI")}},
        {"split",
         {},
         QStringLiteral("AB"),
         QStringLiteral("CD"),
         {QStringLiteral("PAAB----.MAI|T|P|PAAB----.MAI"),
          QStringLiteral("REAB----.PRN|R|P|PAAB----.MAI"),
          QStringLiteral("PACD----.MAI|T|M|PACD----.MAI"),
          QStringLiteral("RECD----.PRN|R|M|PACD----.MAI")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        storeTwoLines();
        QTemporaryDir out;
        const ExportResult r = exportThrough(prompter, ExportRun(s(), state, clock),
                                             {out.path(), c.stem, c.pab, c.mac}, hooks);
        ASSERT_EQ(r.outcome, Outcome::Done) << r.message.toStdString();

        QStringList expected;
        int lines = 0, bulletins = 0;
        for (const QString &f : c.files) {
            const QStringList p = f.split(u'|');
            expected << fileOnDisk(out.path(), p[0], p[1], p[2], p[3]);
            if (p[1] == QStringLiteral("T")) {
                const QStringList fields = expected.back().split(u'|');
                lines += fields[3].toInt();
                bulletins += fields[5].toInt();
            }
        }
        EXPECT_EQ(lines, 2);
        auto other = db.openAnother(); // committed with the emptying
        const QString id = QString::number(r.exportId);
        EXPECT_EQ(rowsOf(*other, QStringLiteral("SELECT EXP_CMP, TRIM(EXP_USUARIO), EXP_ESTACAO, "
                                                "EXP_PASTA, EXP_LINHAS, EXP_BOLETINS, CASE WHEN "
                                                "EXP_DATA IS NULL THEN 'sem data' ELSE 'com data' "
                                                "END FROM S_EXPORTACAO WHERE EXP_ID = ") +
                                     id),
                  QStringList{QStringLiteral("202405|MESTRE|%1|%2|%3|%4|com data")
                                  .arg(QSysInfo::machineHostName(), QDir(out.path()).absolutePath())
                                  .arg(lines)
                                  .arg(bulletins)});
        EXPECT_EQ(
            rowsOf(*other, QStringLiteral("SELECT EXA_ARQ, EXA_TIPO, EXA_GRUPO, EXA_LINHAS, "
                                          "EXA_REGISTROS, EXA_BOLETINS, EXA_CONTROLE, "
                                          "EXA_SHA256 FROM S_EXPORTACAO_ARQ WHERE EXA_EXP = ") +
                               id + QStringLiteral(" ORDER BY EXA_SEQ")),
            expected);
        EXPECT_EQ(QDir(out.path()).entryList(QDir::Hidden | QDir::Files).size(), c.files.size())
            << "no note is left beside the files";
    }
}

// The link drops as the export commits.  The outcome is learnt from the
// record on a fresh attachment before any file is touched.
TEST_F(ExportRecordTest, ALinkLostAtTheCommitKeepsTheFilesOnlyOfARecordedExport) {
    struct Case {
        const char *name;
        bool serverCommitted;
        Outcome outcome;
        QStringList files;
        qint64 stored;
    } cases[] = {
        {"after the server committed", true, Outcome::Done,
         QStringList{QStringLiteral("PAAB----.MAI"), QStringLiteral("RELEXP.PRN")}, 0},
        {"before the commit reached the server", false, Outcome::Failed, QStringList{}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir out;
        hooks.afterPublish = nullptr;
        hooks.afterCommit = nullptr;
        if (c.serverCommitted)
            hooks.afterCommit = [] { throw linkLost(); };
        else
            hooks.afterPublish = [this] {
                s().rollback(); // what the server does with the transaction of a lost link
                throw linkLost();
            };
        prompter.clear();
        storeTwoLines();
        const ExportResult r = exportThrough(prompter, ExportRun(s(), state, clock),
                                             {out.path(), QStringLiteral("AB"), {}, {}}, hooks);

        EXPECT_EQ(r.outcome, c.outcome) << r.message.toStdString();
        EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), c.files);
        EXPECT_EQ(productionCount(*db.openAnother()), c.stored);
        const std::vector<QString> said = prompter.messages();
        if (c.serverCommitted) {
            EXPECT_NE(std::find(said.begin(), said.end(), export_text::completedDespiteLostLink()),
                      said.end());
            EXPECT_EQ(r.files.size(), 1);
        } else {
            EXPECT_TRUE(r.message.startsWith(export_text::notCompleted(linkLost().text())))
                << r.message.toStdString();
            EXPECT_TRUE(r.message.contains(
                QStringLiteral("Os arquivos gerados foram apagados: PAAB----.MAI, RELEXP.PRN.")));
        }
    }
}

// The link drops at the commit and the database cannot be reached to learn
// the outcome: the files stay, with their note, and the next start-up,
// finding no record, puts them aside; the next export sends the lines once.
TEST_F(ExportRecordTest, AnOutcomeNotKnownIsSettledByTheNextStartUp) {
    storeTwoLines();
    QDir().mkpath(folder());
    hooks.afterPublish = [this] {
        s().defineFile(data.filePath(QStringLiteral("nao-existe/ZEMREG.GDB"))); // unreachable
        throw linkLost();
    };
    const ExportResult r = exportInto(folder());
    EXPECT_EQ(r.outcome, Outcome::Failed);
    EXPECT_EQ(r.message, export_text::outcomeUnknown(
                             {QStringLiteral("PAAB----.MAI"), QStringLiteral("RELEXP.PRN")}) +
                             u'\r' + linkLost().text());
    EXPECT_EQ(visibleFiles(),
              (QStringList{QStringLiteral("PAAB----.MAI"), QStringLiteral("RELEXP.PRN")}));
    s().defineFile(db.file());
    ASSERT_TRUE(s().Conecta_Banco());

    EXPECT_EQ(settleAtStartup(s(), data.path()),
              QStringLiteral("ATENÇÃO : Uma exportação anterior NÃO foi concluída (a produção "
                             "continua no banco de dados) e deixou arquivos na pasta ") +
                  QDir::toNativeSeparators(folder()) +
                  QStringLiteral(".\r\rRenomeados para *.INCOMPLETO: PAAB----.MAI, RELEXP.PRN."
                                 "\r\rRepita a exportação."));
    EXPECT_EQ(everyFile(), (QStringList{QStringLiteral("PAAB----.MAI.INCOMPLETO"),
                                        QStringLiteral("RELEXP.PRN.INCOMPLETO")}));
    EXPECT_EQ(storedLines(), 2);
}

// Killed between the renames and the commit: the lines stay stored and the
// files stay under their names.  The start-up puts aside the files of the
// unrecorded export and only those; the next export then sends each line
// once, and its own files are left alone by later start-ups.
TEST_F(ExportRecordTest, FilesOfAKilledExportArePutAsideAtStartUp) {
    storeTwoLines();
    QDir().mkpath(folder());
    const QString unrelated = QDir(folder()).filePath(QStringLiteral("PAXY----.MAI"));
    QFile f(unrelated);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("sent by hand\r\n");
    f.close();
    hooks.afterPublish = [] { throw Killed{}; };
    EXPECT_THROW(exportInto(folder()), Killed);
    s().rollback(); // the server's undo of the dead attachment
    EXPECT_EQ(storedLines(), 2);
    EXPECT_EQ(visibleFiles(),
              (QStringList{QStringLiteral("PAAB----.MAI"), QStringLiteral("PAXY----.MAI"),
                           QStringLiteral("RELEXP.PRN")}));

    const QString warning = settleAtStartup(s(), data.path());
    EXPECT_TRUE(warning.contains(QStringLiteral("PAAB----.MAI, RELEXP.PRN.")))
        << warning.toStdString();
    EXPECT_FALSE(s().inTransaction());
    EXPECT_EQ(everyFile(), (QStringList{QStringLiteral("PAAB----.MAI.INCOMPLETO"),
                                        QStringLiteral("PAXY----.MAI"),
                                        QStringLiteral("RELEXP.PRN.INCOMPLETO")}));

    hooks.afterPublish = nullptr;
    const ExportResult r = exportInto(folder());
    ASSERT_EQ(r.outcome, Outcome::Done) << r.message.toStdString();
    const QList<QByteArray> sent = readFile(r.files.front()).split('\n');
    EXPECT_EQ(sent.size() - 2, 2) << "each line once";
    EXPECT_EQ(storedLines(), 0);
    EXPECT_EQ(records().size(), 1);
    EXPECT_EQ(settleAtStartup(s(), data.path()), QString());
    EXPECT_EQ(
        everyFile(),
        (QStringList{QStringLiteral("PAAB----.MAI"), QStringLiteral("PAAB----.MAI.INCOMPLETO"),
                     QStringLiteral("PAXY----.MAI"), QStringLiteral("RELEXP.PRN"),
                     QStringLiteral("RELEXP.PRN.INCOMPLETO")}));
}

// A run still alive holds its note: a check meanwhile (another start-up on
// the same folder) leaves its files alone.
TEST_F(ExportRecordTest, TheFilesOfARunStillGoingOnAreLeftAlone) {
    storeTwoLines();
    QDir().mkpath(folder());
    QString seen;
    hooks.afterPublish = [&] { seen = settleUnfinishedExports(*db.openAnother(), folder()); };
    const ExportResult r = exportInto(folder());
    EXPECT_EQ(r.outcome, Outcome::Done) << r.message.toStdString();
    EXPECT_EQ(seen, QString());
    EXPECT_EQ(everyFile(),
              (QStringList{QStringLiteral("PAAB----.MAI"), QStringLiteral("RELEXP.PRN")}));
}

// A transmission file of the same name in the folder is replaced only when
// the request or the user's answer allows it; otherwise nothing changes.
TEST_F(ExportRecordTest, AnExistingFileOfTheSameNameIsNeverReplacedSilently) {
    struct Case {
        const char *name;
        bool overwrite;             // the request allows it
        std::optional<bool> answer; // the question's answer, when asked
        Outcome outcome;
        bool replaced;
    } cases[] = {
        {"refused without a question", false, std::nullopt, Outcome::Refused, false},
        {"answered No", false, false, Outcome::Cancelled, false},
        {"answered Yes", false, true, Outcome::Done, true},
        {"allowed by the request", true, std::nullopt, Outcome::Done, true},
    };
    QDir().mkpath(folder());
    const QString existing = QDir(folder()).filePath(QStringLiteral("PAAB----.MAI"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        storeTwoLines();
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("earlier export\r\n");
        f.close();
        QStringList asked;
        hooks.confirmOverwrite = nullptr;
        if (c.answer)
            hooks.confirmOverwrite = [&](const QStringList &names) {
                asked = names;
                return *c.answer;
            };
        prompter.clear();
        ExportRequest request{folder(), QStringLiteral("AB"), {}, {}};
        request.overwrite = c.overwrite;
        const ExportResult r =
            exportThrough(prompter, ExportRun(s(), state, clock), request, hooks);

        EXPECT_EQ(r.outcome, c.outcome) << r.message.toStdString();
        EXPECT_EQ(asked, c.answer ? QStringList{QStringLiteral("PAAB----.MAI")} : QStringList{});
        EXPECT_EQ(readFile(existing) == "earlier export\r\n", !c.replaced);
        EXPECT_EQ(storedLines(), c.replaced ? 0 : 2);
        if (!c.overwrite && !c.answer) {
            EXPECT_EQ(r.message,
                      QStringLiteral("O arquivo PAAB----.MAI já existe na pasta ") +
                          QDir::toNativeSeparators(folder()) +
                          QStringLiteral(" e não será substituído.\r\rExportação cancelada."));
        }
        if (c.answer == false) {
            EXPECT_TRUE(prompter.calls().empty()) << "nothing else is said";
        }
    }
}
