/*
 * Exercises ExportRun end to end. Production rows are stored in a suite-wide test database that
 * holds the export kit, and an export runs through exportThrough with scripted hooks. The tests
 * then read the written transmission files and reports, the prompter's messages, and what remains
 * in S_PRD. Because one database serves the whole suite, SetUp empties production and rewrites the
 * control row before each test. Tests that set procedure groups clear them again at the end. A
 * second attachment is used wherever a check must see only committed data.
 */
#include "core/production_totals.h"
#include "export/export_run.h"

#include "core/app_state.h"
#include "core/clock.h"
#include "export/procedure_groups.h"
#include "export_kit.h"
#include "support/production_fixture.h"
#include "support/scripted_prompter.h"
#include "support/test_db.h"
#include "transmission/transmission_layout.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zem;
using namespace zem::test;
namespace tr = zem::transmission;

namespace {

// When the file cannot be opened this returns a marker rather than empty data, so a missing file
// never equals an empty expected file.
QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The shared individualised line, with an age the forced consistency corrects.
ProductionRow individualised() {
    ProductionRow r = individualisedRow();
    r.idade = QStringLiteral("5");
    return r;
}

class ExportRunTest : public ::testing::Test {
  protected:
    // One database serves the whole suite, so the kit is written only once. Tests therefore share
    // its state and must restore anything outside production and the control row that they change.
    static void SetUpTestSuite() {
        shared = new TempDatabase;
        writeExportKit(shared->session());
    }
    static void TearDownTestSuite() {
        delete shared;
        shared = nullptr;
    }
    // Production is emptied and the control row rewritten for 202405, so an earlier test's export
    // or its deletion of S_CTR does not carry over. The backup hook counts its calls and answers
    // with backupAnswer. showReport keeps only the file names.
    void SetUp() override {
        clearProduction(db.session());
        setControl(db.session(), QStringLiteral("202405"));
        state.competence = QStringLiteral("202405");
        state.competenceDisplay = QStringLiteral("MAI/2024");
        state.kitVersion = QStringLiteral("KIT 05/2024");
        hooks.backup = [this] {
            ++backups;
            return backupAnswer;
        };
        hooks.showReport = [this](const QString &path) { shown << QFileInfo(path).fileName(); };
    }

    // A single export fills only stem and leaves both split stems empty. exportSplit does the
    // reverse.
    ExportResult exportSingle(const QString &stem) {
        ExportRequest r;
        r.folder = out.path();
        r.stem = stem;
        return exportThrough(prompter, ExportRun(db.session(), state, clock), r, hooks);
    }
    ExportResult exportSplit(const QString &pab, const QString &mac) {
        ExportRequest r;
        r.folder = out.path();
        r.pabStem = pab;
        r.macFaecStem = mac;
        return exportThrough(prompter, ExportRun(db.session(), state, clock), r, hooks);
    }
    QString file(const char *name) const { return out.filePath(QString::fromLatin1(name)); }
    // Directories are listed too, so a folder made to block a file name would also show up here.
    QStringList filesWritten() const {
        return QDir(out.path())
            .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }
    // Splits on LF, drops the empty piece after the last line end, and chops one character, the
    // CR, from each line. Each line is therefore expected to end in CRLF.
    QList<QByteArray> lines(const char *name) const {
        QList<QByteArray> l = readFile(file(name)).split('\n');
        l.removeLast(); // after the last line end
        for (QByteArray &x : l)
            x.chop(1); // CR
        return l;
    }

    static TempDatabase *shared;
    // Bound when each fixture is built, after SetUpTestSuite has set shared.
    TempDatabase &db = *shared;
    ScriptedPrompter prompter;
    AppState state;
    FixedClock clock{QDate(2024, 5, 16)};
    ExportHooks hooks;
    Outcome backupAnswer = Outcome::Done;
    int backups = 0;
    QStringList shown;
    QTemporaryDir out;
};
TempDatabase *ExportRunTest::shared = nullptr;

// Every export that reaches the consistency shows these three boxes first, in this order.
const QString kConsistencyFirst = QStringLiteral("A Consistência é Obrigatória!");
const QString kConsistencyDone = QStringLiteral("Consistência Concluida!");
const QString kBackupFirst = QStringLiteral(
    "Atenção : O Backup é obrigatório!, a exportação será efetuada após a rotina de backup!");

} // namespace

TEST_F(ExportRunTest, OneLineFileAndReportMatchTheExpectedFiles) {
    // One individualised line gives a file of a header plus one line. Both that file and the
    // report are compared whole with the stored reference files.
    insertProduction(db.session(), {individualised()});
    const ExportResult r = exportSingle(QStringLiteral("AB"));

    ASSERT_EQ(r.outcome, Outcome::Done) << r.message.toStdString();
    EXPECT_EQ(readFile(file("PAAB----.MAI")),
              readFile(QStringLiteral(ZEM_TEST_DATA "/export_single/PAAB----.MAI")));
    EXPECT_EQ(readFile(file("RELEXP.PRN")),
              readFile(QStringLiteral(ZEM_TEST_DATA "/export_single/RELEXP.PRN")));
    EXPECT_EQ(filesWritten(),
              (QStringList{QStringLiteral("PAAB----.MAI"), QStringLiteral("RELEXP.PRN")}));
    // The final box names the report by its bare name but the transmission file by its full native
    // path.
    EXPECT_EQ(
        prompter.messages(),
        (std::vector<QString>{kConsistencyFirst, kConsistencyDone, kBackupFirst,
                              QStringLiteral("Exportação Concluida!\r\rArquivo RELEXP.PRN gerado!\r"
                                             "Arquivo de transmissão ") +
                                  QDir::toNativeSeparators(file("PAAB----.MAI")) +
                                  QStringLiteral(" gerado!")}));
    EXPECT_EQ(backups, 1);
    EXPECT_EQ(shown, QStringList{QStringLiteral("RELEXP.PRN")});
    EXPECT_EQ(r.linesWritten, 1);
    // A second attachment sees only committed data, so zero rows there proves the emptying of
    // S_PRD was committed and not merely done inside the run's transaction.
    auto other = db.openAnother(); // the emptying is committed
    EXPECT_EQ(productionCount(*other), 0);
    EXPECT_TRUE(readProductionTotals(*other).empty()) << "the totals go with the production";
}

// The register of sheets loses, with the production, the sheets no screen
// can open again (older than the window kept), and keeps the others.
TEST_F(ExportRunTest, TheSheetRegisterForgetsTheSheetsPastTheWindow) {
    Session &s = db.session();
    // S_PRD_FOLHA is emptied first because the shared database may still hold sheets from earlier
    // tests.
    s.run(QStringLiteral("DELETE FROM S_PRD_FOLHA"));
    // Of the three competences, only 202312 is expected to be forgotten after the export, while
    // 202401 and 202405 stay.
    for (const char *cmp : {"202312", "202401", "202405"})
        s.run(QStringLiteral("INSERT INTO S_PRD_FOLHA (FOL_ORG, FOL_UID, FOL_CMP, FOL_FLH, "
                             "FOL_NHIMED, FOL_CBO) VALUES ('ZEM', '1234560', :cmp, '001', '', '')"),
              {QString::fromLatin1(cmp)});
    s.commit();
    insertProduction(s, {individualised()});
    ASSERT_EQ(exportSingle(QStringLiteral("AB")).outcome, Outcome::Done);

    auto other = db.openAnother();
    fb::Query q(other->db());
    q.setSql(QStringLiteral("SELECT FOL_CMP FROM S_PRD_FOLHA ORDER BY FOL_CMP"));
    QStringList kept;
    for (q.open(); q.next();)
        kept << q.text(0);
    q.close();
    EXPECT_EQ(kept, (QStringList{QStringLiteral("202401"), QStringLiteral("202405")}));
}

TEST_F(ExportRunTest, NothingErrorFreeGivesTheHeaderAloneAndStillEmptiesProduction) {
    ProductionRow zero; // quantity 0: flagged, not exported
    zero.qtd = 0.0;
    insertProduction(db.session(), {zero});
    ASSERT_EQ(exportSingle(QStringLiteral("AB")).outcome, Outcome::Done);

    // The file holds only its full-length header. It starts with the competence 202405, a record
    // count of 000001, a bulletin count of 000000 and control field 1111, which the report
    // repeats.
    const QList<QByteArray> l = lines("PAAB----.MAI");
    ASSERT_EQ(l.size(), 1);
    EXPECT_EQ(l[0].size(), tr::kHeaderLength);
    EXPECT_TRUE(l[0].startsWith("#ZEM#2024050000010000001111"));
    const QList<QByteArray> report = lines("RELEXP.PRN");
    EXPECT_EQ(report[37], " REGISTROS GRAVADOS : 000001");
    EXPECT_EQ(report[39], "             ZEM(s) : 000000");
    EXPECT_EQ(report[41], "  CAMPO DE CONTROLE : 1111");
    // Production is emptied even though no line was written.
    EXPECT_EQ(productionCount(db.session()), 0);
}

TEST_F(ExportRunTest, FieldFormsOfTheLineRecord) {
    // The default row's origin is ZEM. Its sheet and sequence are set short so their padding can
    // be checked.
    ProductionRow zem; // consolidated lines keep their stored age
    zem.idade = QStringLiteral("5");
    zem.flh = QStringLiteral("7");
    zem.seq = QStringLiteral("3");
    ProductionRow other; // an origin the consistency does not judge: its stored flags count
    other.org = QStringLiteral("XXX");
    other.pa = QStringLiteral("301010072");
    other.caten = QStringLiteral("1");
    other.qtd = 2.5; // not a whole number: written as zeros, adds nothing to the control sum
    other.setAllFlags(QStringLiteral("0"));
    // A copy of the XXX row with null flags and another sequence, so it differs from the other row
    // only in being unjudged.
    ProductionRow unjudged = other; // never judged: null flags keep it out
    unjudged.setAllFlags(QVariant());
    unjudged.seq = QStringLiteral("09");
    insertProduction(db.session(), {zem, other, unjudged});
    ASSERT_EQ(exportSingle(QStringLiteral("F")).outcome, Outcome::Done);

    // Stem F is padded with dashes: PA plus F plus five dashes gives PAF-----, just as AB gives
    // PAAB----.
    const QList<QByteArray> l = lines("PAF-----.MAI");
    // Three lines remain: the header, the XXX line and the ZEM line. The unjudged row is not
    // written.
    ASSERT_EQ(l.size(), 3); // ordered by origin: XXX before ZEM
    const tr::LineValues z = tr::readLine(l[2]);
    // Sheet 7 and sequence 3 are zero-padded to three and two digits, the age is left-justified in
    // three places, and a missing patient NHI becomes fifteen blanks.
    EXPECT_EQ(z[tr::LSheet], "007");
    EXPECT_EQ(z[tr::LSequence], "03");
    EXPECT_EQ(z[tr::LAge], "5  ");
    EXPECT_EQ(z[tr::LBulletinKind], "C");
    EXPECT_EQ(z[tr::LNhiPatient], QByteArray(15, ' '));
    const tr::LineValues x = tr::readLine(l[1]);
    // The nine-digit procedure gains a leading zero to ten characters, and character 1 is
    // right-justified in two. The origin text reads ZEM although the row's origin is XXX.
    EXPECT_EQ(x[tr::LProcedure], "0301010072");
    EXPECT_EQ(x[tr::LCharacter], " 1");
    EXPECT_EQ(x[tr::LOriginText], "ZEM");
    EXPECT_EQ(x[tr::LBulletinKind], "C");
    EXPECT_EQ(x[tr::LQuantity], "000000");
    // 1 + 301010072 (the consolidated line) + 0 + 301010072: 602020145 mod 1111 = 353.
    EXPECT_EQ(tr::readHeader(l[0])[tr::HControlField], "1464");
    // Every data line after the header has the fixed line length.
    for (const QByteArray &line : l.mid(1))
        EXPECT_EQ(line.size(), tr::kLineLength);
}

TEST_F(ExportRunTest, BulletinsCountAcrossProfessionalsOfOneSheet) {
    // a and b share a sheet number but have different professionals, and c is consolidated. The
    // three lines give a record count of four, the lines plus the header, and two bulletins: a and
    // b count as one bulletin.
    ProductionRow a = individualised(), b = individualised(), c;
    b.nhimed = QStringLiteral("800000000000001"); // another professional, same sheet number
    c.flh = QStringLiteral("7");                  // consolidated: another bulletin
    insertProduction(db.session(), {a, b, c});
    ASSERT_EQ(exportSingle(QStringLiteral("AB")).outcome, Outcome::Done);
    const tr::HeaderValues h = tr::readHeader(lines("PAAB----.MAI")[0]);
    EXPECT_EQ(h[tr::HRecordCount], "000004");
    EXPECT_EQ(h[tr::HBulletinCount], "000002");
}

TEST_F(ExportRunTest, SplitExportWritesOneFileAndReportPerGroup) {
    // The shared kit leaves the procedure groups blank, so they are set here and cleared at the
    // end of the test.
    setProcedureGroup(db.session(), QStringLiteral("030101007"), QStringLiteral("07"),
                      QStringLiteral("3"));
    setProcedureGroup(db.session(), QStringLiteral("030102001"), QStringLiteral("04"),
                      QStringLiteral("2"));
    ProductionRow pab;                    // 0301010072: PAB group
    ProductionRow mac = individualised(); // MAC/FAEC group
    mac.pa = procIndividualised();
    // This line belongs to neither group, so it is written to neither file. It is still emptied
    // from S_PRD with the rest.
    ProductionRow none = individualised(); // no financing nor complexity: no group
    none.pa = procNoDate();
    none.seq = QStringLiteral("04");
    insertProduction(db.session(), {pab, mac, none});

    const ExportResult r = exportSplit(QStringLiteral("AB"), QStringLiteral("CD"));
    ASSERT_EQ(r.outcome, Outcome::Done) << r.message.toStdString();
    EXPECT_EQ(filesWritten(),
              (QStringList{QStringLiteral("PAAB----.MAI"), QStringLiteral("PACD----.MAI"),
                           QStringLiteral("REAB----.PRN"), QStringLiteral("RECD----.PRN")}));
    const QList<QByteArray> pabLines = lines("PAAB----.MAI"), macLines = lines("PACD----.MAI");
    ASSERT_EQ(pabLines.size(), 2);
    ASSERT_EQ(macLines.size(), 2);
    EXPECT_EQ(tr::readLine(pabLines[1])[tr::LBulletinKind], "C");
    EXPECT_EQ(tr::readLine(macLines[1])[tr::LProcedure], procIndividualised().toLatin1());
    // The seventh line of each report states which group its file holds.
    EXPECT_EQ(lines("REAB----.PRN")[6],
              " Somente procedimentos Complex.PAB / Financ. Vigilancia em Saude");
    EXPECT_EQ(lines("RECD----.PRN")[6], " Somente procedimentos Complex.MAC/nao se aplica");
    EXPECT_EQ(lines("RECD----.PRN")[36], "               NOME : PACD----.MAI");
    EXPECT_EQ(shown, (QStringList{QStringLiteral("REAB----.PRN"), QStringLiteral("RECD----.PRN")}));
    const std::vector<QString> m = prompter.messages();
    // Five boxes: the three shared ones, then one per group.
    ASSERT_EQ(m.size(), 5u);
    // Each message names the transmission file as well as its report.
    EXPECT_EQ(m[3], QStringLiteral("Exportação PAB Concluida!\r\rArquivo REAB----.PRN gerado!\r"
                                   "Arquivo de transmissão ") +
                        QDir::toNativeSeparators(file("PAAB----.MAI")) +
                        QStringLiteral(" gerado!"));
    EXPECT_EQ(m[4], QStringLiteral("Exportação MAC/FAEC Concluida!\r\rArquivo RECD----.PRN "
                                   "gerado!\rArquivo de transmissão ") +
                        QDir::toNativeSeparators(file("PACD----.MAI")) +
                        QStringLiteral(" gerado!"));
    EXPECT_EQ(productionCount(db.session()), 0);

    // A group whose lines all have errors gets its file with the header alone
    // (the user agrees to replace the first export's files).
    pab.qtd = 0.0;
    insertProduction(db.session(), {pab, mac});
    // The first export's files are still in the folder, so the run needs this confirmation before
    // it may replace them.
    hooks.confirmOverwrite = [](const QStringList &) { return true; };
    ASSERT_EQ(exportSplit(QStringLiteral("AB"), QStringLiteral("CD")).outcome, Outcome::Done);
    EXPECT_EQ(lines("PAAB----.MAI").size(), 1);
    EXPECT_EQ(lines("PACD----.MAI").size(), 2);
    setProcedureGroup(db.session(), QStringLiteral("030101007"), QString(), QString());
    setProcedureGroup(db.session(), QStringLiteral("030102001"), QString(), QString());
}

TEST_F(ExportRunTest, ProcedureWithTwoKitRowsGoesWhereEachRowSays) {
    // As S_PRD left-joined to S_PA would give it: one line per S_PA row.
    setProcedureGroup(db.session(), QStringLiteral("030101007"), QStringLiteral("07"),
                      QStringLiteral("3"));
    setProcedureGroup(db.session(), QStringLiteral("030102001"), QStringLiteral("04"),
                      QStringLiteral("2"));
    // Each statement is committed at once, so the export's checks and queries see the change.
    auto sql = [&](const char *statement) {
        fb::Query q(db.session().db());
        q.setSql(QString::fromLatin1(statement));
        q.exec();
        db.session().commit();
    };
    // A second S_PA row for 030101007, this one in the MAC/FAEC group beside the kit row set to
    // PAB. It has no PA_DOC, unlike the kit row, so the later delete removes it alone.
    sql("INSERT INTO S_PA (PA_ID, PA_CTF, PA_CPX) VALUES ('030101007', '04', '2')");
    insertProduction(db.session(), {ProductionRow{}});
    const ExportResult r = exportSplit(QStringLiteral("AB"), QStringLiteral("CD"));
    // Cleanup runs before the assertions, so an ASSERT that returns early cannot leave the extra
    // row for later tests.
    sql("DELETE FROM S_PA WHERE PA_ID = '030101007' AND PA_DOC IS NULL");
    setProcedureGroup(db.session(), QStringLiteral("030101007"), QString(), QString());
    setProcedureGroup(db.session(), QStringLiteral("030102001"), QString(), QString());

    ASSERT_EQ(r.outcome, Outcome::Done) << r.message.toStdString();
    // The one stored line appears once in each file, and identically in both.
    EXPECT_EQ(lines("PAAB----.MAI").size(), 2);
    EXPECT_EQ(lines("PACD----.MAI").size(), 2);
    EXPECT_EQ(lines("PAAB----.MAI")[1], lines("PACD----.MAI")[1]);
}

TEST_F(ExportRunTest, MonthOutsideTheYearGivesQuestionMarks) {
    setControl(db.session(), QStringLiteral("202413"));
    state.competence = QStringLiteral("202413");
    ProductionRow line;
    line.cmp = QStringLiteral("202410");
    insertProduction(db.session(), {line});
    ASSERT_EQ(exportSingle(QStringLiteral("AB")).outcome, Outcome::Done);
    EXPECT_TRUE(QFile::exists(file("PAAB----.???")));
    EXPECT_EQ(lines("RELEXP.PRN")[35], "               NOME : PAAB----.???");
}

TEST_F(ExportRunTest, ChecksRefuseBeforeAnythingChanges) {
    struct Case {
        const char *name;
        std::function<void(Session &)> arrange;
        QString stem, pab, mac;
        BoxKind box;
        QString message;
    };
    // Every case must be refused with exactly one box, and before any backup, consistency or file.
    const QString complete = QStringLiteral("Complemente o(s) nome(s) do(s) arquivo(s)!");
    // Builds an arrange step that runs one statement and commits, so the run's checks see the
    // change.
    auto sql = [](const char *statement) {
        return [statement](Session &s) {
            fb::Query q(s.db());
            q.setSql(QString::fromLatin1(statement));
            q.exec();
            s.commit();
        };
    };
    // A blank-padded " AB" counts as the same split name as "AB", and a stem that climbs out of
    // the folder is refused by name.
    const Case cases[] = {
        {"no control row",
         sql("DELETE FROM S_CTR"),
         QStringLiteral("AB"),
         {},
         {},
         BoxKind::Error,
         QStringLiteral("Informe a Competencia e o Gestor, antes de Exportação")},
        {"acronym blank",
         sql("UPDATE S_CTR SET CTR_SIGL = '  '"),
         QStringLiteral("AB"),
         {},
         {},
         BoxKind::Error,
         QStringLiteral("Informe o Gestor, antes de Exportação")},
        {"no production",
         sql("DELETE FROM S_PRD"),
         QStringLiteral("AB"),
         {},
         {},
         BoxKind::Error,
         QStringLiteral(
             "NÃO FOI ENCONTRADA PRODUÇÃO!\r\rdigite uma produção ou retorne o BACKUP!")},
        {"no name", {}, QStringLiteral("  "), {}, {}, BoxKind::Information, complete},
        {"same split names",
         {},
         {},
         QStringLiteral("AB"),
         QStringLiteral(" AB"),
         BoxKind::Information,
         QStringLiteral("Os arquivos separados devem possuir nomes diferentes!")},
        {"one split name", {}, {}, QStringLiteral("AB"), {}, BoxKind::Information, complete},
        {"split with the PAB group only",
         [](Session &s) {
             // Financing 07 with no complexity puts the procedure in the PAB group only, so a
             // split has no MAC/FAEC procedures to write.
             setProcedureGroup(s, QStringLiteral("030101007"), QStringLiteral("07"), QString());
         },
         {},
         QStringLiteral("AB"),
         QStringLiteral("CD"),
         BoxKind::Information,
         QStringLiteral("NÃO EXISTE PROCEDIMENTOS PAB E/OU MAC/FAEC")},
        {"name leaving the folder",
         {},
         QStringLiteral("../x"),
         {},
         {},
         BoxKind::Information,
         QStringLiteral("Nome de arquivo inválido: ../x")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from one line of 202301, which the consistency would purge. An
        // unchanged count afterwards shows the refusal came before the consistency ran.
        clearProduction(db.session());
        setControl(db.session(), QStringLiteral("202405"));
        ProductionRow old;
        old.cmp = QStringLiteral("202301"); // the consistency would purge it
        insertProduction(db.session(), {old});
        if (c.arrange)
            c.arrange(db.session());
        // Counted after arrange, because the "no production" case deletes the lines itself.
        const qint64 before = productionCount(db.session());
        prompter.clear();
        backups = 0;

        // Aggregate order is folder, stem, PAB stem, MAC/FAEC stem.
        ExportRequest req{out.path(), c.stem, c.pab, c.mac};
        const ExportResult r =
            exportThrough(prompter, ExportRun(db.session(), state, clock), req, hooks);
        EXPECT_EQ(r.outcome, Outcome::Refused);
        ASSERT_EQ(prompter.calls().size(), 1u);
        EXPECT_EQ(prompter.calls()[0].box, c.box);
        EXPECT_EQ(prompter.calls()[0].text, c.message);
        EXPECT_EQ(productionCount(db.session()), before);
        EXPECT_EQ(backups, 0);
        EXPECT_TRUE(filesWritten().isEmpty());
    }
    // Only the one case that sets a group needs undoing.
    setProcedureGroup(db.session(), QStringLiteral("030101007"), QString(), QString());
}

// The dialog detects groups in SQL; the split export classifies with
// groupOf(): both must judge every S_PA row alike, nulls and blanks included.
TEST_F(ExportRunTest, GroupDetectionAndClassificationAgree) {
    insertProduction(db.session(), {ProductionRow{}}); // procedure 030101007
    // From the cases, a row is PAB when its financing trims to 07 or its complexity is 1.
    // Otherwise it is MAC/FAEC when both values are non-null, empty strings included. Otherwise it
    // has no group.
    struct Case {
        const char *ctf, *cpx;
        bool pab, mac;
    } cases[] = {
        {"07", "3", true, false},      {"04", "1", true, false},    {"04", "2", false, true},
        {nullptr, "2", false, false},  {nullptr, "1", true, false}, {"07", nullptr, true, false},
        {"04", nullptr, false, false}, {"07  ", "2", true, false},  {"", "", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.ctf ? c.ctf : "null") + "/" + (c.cpx ? c.cpx : "null"));
        auto text = [](const char *v) { return v ? QString::fromLatin1(v) : QString(); };
        setProcedureGroup(db.session(), QStringLiteral("030101007"), text(c.ctf), text(c.cpx));
        const ExportGroups g = detectGroups(db.session());
        EXPECT_EQ(g.pab, c.pab);
        EXPECT_EQ(g.macFaec, c.mac);
        const ProcedureGroup expected = c.pab   ? ProcedureGroup::Pab
                                        : c.mac ? ProcedureGroup::MacFaec
                                                : ProcedureGroup::None;
        // of() takes the ten-character code with its check digit and gives one group per S_PA row
        // of that procedure, here one.
        EXPECT_EQ(ProcedureGroups::load(db.session()).of("0301010072"),
                  QVector<ProcedureGroup>{expected});
    }
    setProcedureGroup(db.session(), QStringLiteral("030101007"), QString(), QString());
    // A code with no S_PA row still gives a single None rather than an empty list.
    EXPECT_EQ(ProcedureGroups::load(db.session()).of("9999999990"),
              QVector<ProcedureGroup>{ProcedureGroup::None});
}

// Judged from the cases, a stem is one to six ASCII letters, digits, underscores or hyphens. Seven
// letters, a dot, a blank, a slash, an empty stem and a non-ASCII character are all refused.
TEST(ExportNames, StemsAndFolder) {
    struct Case {
        const char *stem;
        bool valid;
    } cases[] = {{"AB", true},   {"a_b-9Z", true}, {"ABCDEFG", false}, {"A.B", false},
                 {"A B", false}, {"../x", false},  {"", false},        {"\xc3\x87", false}};
    for (const Case &c : cases)
        EXPECT_EQ(isValidStem(QString::fromUtf8(c.stem)), c.valid) << c.stem;

    QTemporaryDir program;
    // defaultExportFolder creates EXPORTA under the given folder and returns its path.
    EXPECT_EQ(defaultExportFolder(program.path()), program.filePath(QStringLiteral("EXPORTA")));
    EXPECT_TRUE(QFileInfo(program.filePath(QStringLiteral("EXPORTA"))).isDir());
    // A file in the way of the folder: the program's folder is used.
    QTemporaryDir other;
    QFile blocker(other.filePath(QStringLiteral("EXPORTA")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(defaultExportFolder(other.path()), other.path());
}

// A backup given up or failed stops the export after the consistency,
// whose work is kept; the export ends as the backup did.
TEST_F(ExportRunTest, CancelledBackupStopsAfterTheConsistency) {
    // A cancelled and a failed backup give the same box, and the run ends with whichever outcome
    // the backup returned.
    for (const Outcome backup : {Outcome::Cancelled, Outcome::Failed}) {
        SCOPED_TRACE(int(backup));
        clearProduction(db.session());
        prompter.clear();
        ProductionRow old, current;
        old.cmp = QStringLiteral("202312");
        insertProduction(db.session(), {old, current});
        backupAnswer = backup;
        const ExportResult r = exportSingle(QStringLiteral("AB"));
        EXPECT_EQ(r.outcome, backup);
        EXPECT_EQ(prompter.messages(),
                  (std::vector<QString>{
                      kConsistencyFirst, kConsistencyDone, kBackupFirst,
                      QStringLiteral("Backup cancelado pelo usuario!\r\rexportação cancelada")}));
        EXPECT_TRUE(filesWritten().isEmpty());
        auto other = db.openAnother();
        EXPECT_EQ(productionCount(*other), 1); // purged and judged, not emptied
        // All eight flags of the kept line are 0, showing the consistency judged it before the
        // backup stopped the run.
        EXPECT_EQ(flagsWhere(*other, QStringLiteral("1=1")),
                  QStringList{QStringLiteral("0 0 0 0 0 0 0 0")});
    }
}

// The start question answered No stops the export before anything
// changes: it is cancelled, and says nothing more.
TEST_F(ExportRunTest, StartAnsweredNoIsCancelledAndChangesNothing) {
    ProductionRow old, current;
    old.cmp = QStringLiteral("202312");
    insertProduction(db.session(), {old, current});
    int asked = 0;
    // The start question is asked once, before the consistency. Answering false ends the run with
    // an empty message and no box.
    hooks.confirmStart = [&] {
        ++asked;
        return false;
    };
    const ExportResult r = exportSingle(QStringLiteral("AB"));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(r.outcome, Outcome::Cancelled);
    EXPECT_TRUE(r.message.isEmpty());
    EXPECT_TRUE(prompter.messages().empty());
    EXPECT_EQ(backups, 0);
    EXPECT_TRUE(filesWritten().isEmpty());
    EXPECT_EQ(productionCount(*db.openAnother()), 2); // not even purged
}

TEST_F(ExportRunTest, FailedWriteLeavesProductionAsItWas) {
    struct Case {
        const char *name;
        bool split;
        // A directory is created under this name so that writing the file of the same name fails.
        QString blockedName; // a folder taking this file's place
        // The request points at a folder of this name that is never created.
        QString missingFolder;
    };
    const Case cases[] = {
        {"folder missing", false, {}, QStringLiteral("nao-existe")},
        {"transmission file", false, QStringLiteral("PAAB----.MAI"), {}},
        {"control report", false, QStringLiteral("RELEXP.PRN"), {}},
        {"second report of a split", true, QStringLiteral("RECD----.PRN"), {}},
    };
    setProcedureGroup(db.session(), QStringLiteral("030101007"), QStringLiteral("07"),
                      QStringLiteral("3"));
    setProcedureGroup(db.session(), QStringLiteral("030102001"), QStringLiteral("04"),
                      QStringLiteral("2"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        clearProduction(db.session());
        ProductionRow pab, mac = individualised();
        mac.pa = procIndividualised();
        insertProduction(db.session(), {pab, mac});
        if (!c.blockedName.isEmpty()) {
            ASSERT_TRUE(QDir(folder.path()).mkdir(c.blockedName));
        }
        prompter.clear();

        ExportRequest req;
        req.folder = c.missingFolder.isEmpty() ? folder.path() : folder.filePath(c.missingFolder);
        if (c.split) {
            req.pabStem = QStringLiteral("AB");
            req.macFaecStem = QStringLiteral("CD");
        } else {
            req.stem = QStringLiteral("AB");
        }
        const ExportResult r =
            exportThrough(prompter, ExportRun(db.session(), state, clock), req, hooks);

        EXPECT_EQ(r.outcome, Outcome::Failed);
        // With the folder missing, the message names the transmission file PAAB----.MAI.
        const QString failing =
            c.blockedName.isEmpty() ? QStringLiteral("PAAB----.MAI") : c.blockedName;
        EXPECT_TRUE(r.message.contains(failing)) << r.message.toStdString();
        ASSERT_FALSE(prompter.calls().empty());
        EXPECT_EQ(prompter.calls().back().box, BoxKind::Error);
        EXPECT_EQ(prompter.calls().back().text, r.message);
        auto other = db.openAnother();
        EXPECT_EQ(productionCount(*other), 2);
        // No transaction is left open, so the run's database changes were not left pending after
        // the failure.
        EXPECT_FALSE(db.session().inTransaction());
        // Nothing of the run carries a final name, and no temporary is left.
        const QStringList left = QDir(folder.path()).entryList(QDir::Files);
        EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
    }
    setProcedureGroup(db.session(), QStringLiteral("030101007"), QString(), QString());
    setProcedureGroup(db.session(), QStringLiteral("030102001"), QString(), QString());
}

// The commit that makes the emptying of S_PRD permanent fails after the
// files took their names (here a commit trigger refuses a transaction that
// leaves S_PRD empty): the files go, and the message says so.
TEST(ExportCommitFailure, PublishedFilesAreTakenBack) {
    struct Case {
        const char *name;
        QString stem, pab, mac;
        const char *files;
    } cases[] = {
        {"single", QStringLiteral("AB"), {}, {}, "PAAB----.MAI, RELEXP.PRN"},
        {"split",
         {},
         QStringLiteral("AB"),
         QStringLiteral("CD"),
         "PAAB----.MAI, REAB----.PRN, PACD----.MAI, RECD----.PRN"},
    };
    ExportKitDatabase db(QStringLiteral("202405"));
    Session &s = db.session();
    setProcedureGroup(s, QStringLiteral("030101007"), QStringLiteral("07"), QStringLiteral("3"));
    setProcedureGroup(s, QStringLiteral("030102001"), QStringLiteral("04"), QStringLiteral("2"));
    // Each DDL statement is committed on its own. The trigger raises its exception on any commit
    // while FALHA_ARMADA has a row and S_PRD is empty.
    for (const char *ddl :
         {"CREATE TABLE FALHA_ARMADA (X INTEGER)",
          "CREATE EXCEPTION FALHA_NO_COMMIT 'commit recusado pelo teste'",
          "CREATE TRIGGER FALHA_NO_COMMIT ON TRANSACTION COMMIT AS BEGIN "
          "IF (EXISTS (SELECT 1 FROM FALHA_ARMADA) AND NOT EXISTS (SELECT 1 FROM S_PRD)) "
          "THEN EXCEPTION FALHA_NO_COMMIT; END"}) {
        s.run(QString::fromLatin1(ddl));
        s.commit();
    }
    AppState state;
    state.competence = QStringLiteral("202405");
    const FixedClock clock{QDate(2024, 5, 16)};
    ExportHooks hooks;
    hooks.backup = [] { return Outcome::Done; };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProductionRow pab, mac = individualised();
        mac.pa = procIndividualised();
        s.run(QStringLiteral("INSERT INTO FALHA_ARMADA VALUES (1)")); // committed with the lines
        // The FALHA_ARMADA row is inserted first, so the helper's commit of the lines includes it,
        // and S_PRD is not empty at that commit.
        insertProduction(s, {pab, mac});
        QTemporaryDir out;
        ScriptedPrompter prompter;

        const ExportResult r = exportThrough(prompter, ExportRun(s, state, clock),
                                             {out.path(), c.stem, c.pab, c.mac}, hooks);

        EXPECT_EQ(r.outcome, Outcome::Failed);
        EXPECT_TRUE(r.files.isEmpty());
        EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{});
        EXPECT_TRUE(r.message.startsWith(QStringLiteral("A exportação NÃO foi concluída:\r")))
            << r.message.toStdString();
        EXPECT_TRUE(r.message.contains(QStringLiteral("commit recusado pelo teste")));
        EXPECT_TRUE(r.message.endsWith(QStringLiteral("\r\rOs arquivos gerados foram apagados: ") +
                                       QString::fromLatin1(c.files) +
                                       QStringLiteral(".\r\rRepita a exportação.")))
            << r.message.toStdString();
        ASSERT_FALSE(prompter.calls().empty());
        EXPECT_EQ(prompter.calls().back().box, BoxKind::Error);
        EXPECT_EQ(prompter.calls().back().text, r.message);
        auto other = db.openAnother();
        EXPECT_EQ(productionCount(*other), 2);
        // The stored totals must still agree with the two lines left, so the failed commit took
        // back the totals' emptying as well.
        expectTotalsMatchCount(*other);
        s.run(QStringLiteral("DELETE FROM FALHA_ARMADA")); // committed with the emptying
        // Clearing production here is committed together with the empty FALHA_ARMADA, so the
        // trigger lets it through.
        clearProduction(s);
    }
}
