// The header's line count and control field against the body: the tally,
// the reading of the header's figures, and what the import does with a
// file that does not agree with its header.
#include "import/remittance_control.h"
#include "import_fixture.h"
#include "support/qt_printers.h"
#include "transmission/transmission_layout.h"

using namespace zem;
using namespace zem::test;
namespace tr = zem::transmission;

namespace {

const QString kSuccess =
    QStringLiteral("Atenção! Importação foi, feita com sucesso!\rPor favor, execute a rotina de "
                   "CONSISTENCIA");

// A header with the given figures as they stand in the file.
QByteArray headerWith(const QByteArray &records, const QByteArray &bulletins,
                      const QByteArray &control) {
    tr::HeaderValues h;
    h[tr::HCompetence] = "202405";
    h[tr::HRecordCount] = records;
    h[tr::HBulletinCount] = bulletins;
    h[tr::HControlField] = control;
    h[tr::HName] = "SECRETARIA MUNICIPAL";
    h[tr::HVersion] = "01.27";
    QByteArray out;
    tr::appendHeader(out, h);
    return out.chopped(2);
}

std::vector<RemittanceLine> threeLines() {
    return {consolidated("001", "01", "3"), consolidated("001", "02", "4"),
            consolidated("002", "01", "5")};
}

} // namespace

TEST(RemittanceTally, CountsAndSumsLikeTheExport) {
    RemittanceTally empty;
    EXPECT_EQ(empty.records(), 1); // the header alone
    EXPECT_EQ(empty.controlField(), 1111);

    // Quantity 2 and procedure 0301010072: sum 301010074, control 1289.
    RemittanceTally one;
    one.add(lineRecord(consolidated("001", "01", "2")).chopped(2));
    EXPECT_EQ(one.records(), 2);
    EXPECT_EQ(one.controlField(), 1289);

    // A quantity that is not a number adds nothing, as in the export.
    RemittanceTally letters;
    letters.add(lineRecord(consolidated("001", "01", "00001A")).chopped(2));
    EXPECT_EQ(letters.controlField(), 1111 + 301010072 % 1111);
}

TEST(RemittanceControl, ReadsTheHeadersFiguresAlsoWhenACountOutgrewItsField) {
    struct Case {
        const char *what;
        QByteArray header;
        qint64 found;
        bool readable;
        QByteArray records, control;
    } cases[] = {
        {"six digits", headerWith("4", "2", "1289"), 4, true, "000004", "1289"},
        {"seven-digit record count", headerWith("1000001", "3", "1500"), 1000001, true, "1000001",
         "1500"},
        {"both counts widened", headerWith("1000001", "1000000", "1500"), 1000001, true, "1000001",
         "1500"},
        // Two readings of the same digits: the one agreeing with the body wins.
        {"ambiguous, the body's count", headerWith("98765431", "1", "1500"), 9876543, true,
         "9876543", "1500"},
        {"ambiguous, the widest count", headerWith("98765431", "1", "1500"), 5, true, "98765431",
         "1500"},
        {"blanks instead of digits",
         headerWith("4", "2", "1289").replace(11, 16, QByteArray(16, ' ')), 1, false, "      ",
         "    "},
        {"cut short", headerWith("4", "2", "1289").left(20), 4, false, "000004", ""},
        {"empty", QByteArray(), 1, false, "", ""},
    };
    for (const Case &c : cases) {
        const DeclaredControl d = declaredControl(c.header, c.found);
        EXPECT_EQ(d.readable, c.readable) << c.what;
        EXPECT_EQ(d.records, c.records) << c.what;
        EXPECT_EQ(d.controlField, c.control) << c.what;
    }
}

TEST(RemittanceControl, AMillionLinesMatchTheirWidenedHeader) {
    // The export writes a count of seven digits in full; the header then
    // reads back and agrees with its body.
    const QByteArray line = lineRecord(consolidated("001", "01", "7")).chopped(2);
    RemittanceTally tally;
    ExportCounters written;
    for (int i = 0; i < 1000000; ++i) {
        tally.add(line);
        countLine(written, consolidated("001", "01", "7"));
    }
    const QByteArray header = headerRecord("202405", written).chopped(2);
    ASSERT_EQ(header.size(), tr::kHeaderLength + 1);
    const ControlCheck c = checkControl(header, tally);
    EXPECT_TRUE(c.matches) << c.message.toStdString();
    EXPECT_EQ(c.declared.records, "1000001");
}

using RemittanceSelfCheck = ImportFixture;

TEST_F(RemittanceSelfCheck, AFileThatDisagreesWithItsHeaderIsRefusedBeforeAnythingIsKept) {
    const QByteArray good = remittance("202405", threeLines());
    const qsizetype lineStart = good.indexOf("\r\n") + 2;
    const qsizetype lineSize = tr::kLineLength + 2;
    QByteArray altered = good;
    altered.replace(lineStart + lineSize + 86, 6, "000040"); // the second line's quantity
    struct Case {
        const char *what;
        QByteArray bytes;
        QString figures; // what the message must name
    } cases[] = {
        {"truncated", good.left(good.size() - 100), // the last line's quantity is lost
         QStringLiteral("Registros: declarados 000004, encontrados 000004\r"
                        "Campo de controle: declarado 1651, encontrado 1646")},
        {"a line removed", good.left(lineStart + lineSize) + good.mid(lineStart + 2 * lineSize),
         QStringLiteral("Registros: declarados 000004, encontrados 000003\r"
                        "Campo de controle: declarado 1651, encontrado 1471")},
        {"a line altered", altered,
         QStringLiteral("Registros: declarados 000004, encontrados 000004\r"
                        "Campo de controle: declarado 1651, encontrado 1687")},
        {"a count of more than six digits",
         headerWith("1000004", "2", "1651") + "\r\n" + good.mid(lineStart),
         QStringLiteral("Registros: declarados 1000004, encontrados 000004\r"
                        "Campo de controle: declarado 1651, encontrado 1651")},
    };
    for (const Case &c : cases) {
        exec(QStringLiteral("DELETE FROM S_PRD"));
        exec(QStringLiteral("DELETE FROM S_PRD_TEMP"));
        exec(QStringLiteral("INSERT INTO S_PRD_TEMP (PRD_ORG, LINHA_DUP) VALUES ('ZEM', 'S')"));
        session().commit();
        prompter_.clear();
        ImportHooks discard; // the held line may go, should the file be imported
        discard.confirmDiscardHeld = [](const QString &) { return true; };
        const ImportResult r = importBytes(c.bytes, discard);
        EXPECT_EQ(r.outcome, Outcome::Refused) << c.what;
        EXPECT_FALSE(r.control.matches) << c.what;
        ASSERT_EQ(prompter_.messages().size(), 1u) << c.what;
        EXPECT_EQ(prompter_.calls().front().box, BoxKind::Error) << c.what;
        EXPECT_EQ(prompter_.messages()[0],
                  QStringLiteral("Atenção, o conteúdo do arquivo não confere com o cabeçalho!\r") +
                      c.figures + QStringLiteral("\rImportação Cancelada"))
            << c.what;
        EXPECT_FALSE(session().inTransaction()) << c.what;
        EXPECT_TRUE(production().isEmpty()) << c.what;
        // Nothing of the file is kept; the line waiting for the review stays.
        EXPECT_EQ(staged().size(), 1) << c.what;
    }
}

TEST_F(RemittanceSelfCheck, TheUserMayImportAFileWrittenOtherwise) {
    // An installation that leaves the counts blank: the body is sound.
    const QByteArray good = remittance("202405", threeLines());
    QByteArray otherWriter = good;
    otherWriter.replace(11, 16, QByteArray(16, ' '));
    const QStringList all = {QStringLiteral("ZEM|001|01|3"), QStringLiteral("ZEM|001|02|4"),
                             QStringLiteral("ZEM|002|01|5")};
    const QString mismatch =
        QStringLiteral("Atenção, o conteúdo do arquivo não confere com o cabeçalho!\r"
                       "Registros: declarados ilegível (\"      \"), encontrados 000004\r"
                       "Campo de controle: declarado ilegível (\"    \"), encontrado 1651");

    // The screen asks; No (preselected) refuses.
    ImportHooks ask;
    ask.controlMismatch = ControlMismatch::Ask;
    prompter_.planConfirm(false);
    ImportResult r = importBytes(otherWriter, ask);
    EXPECT_EQ(r.outcome, Outcome::Refused);
    EXPECT_FALSE(r.control.matches);
    EXPECT_EQ(prompter_.questions(),
              std::vector<QString>{mismatch + QStringLiteral("\rImportar assim mesmo?")});
    EXPECT_TRUE(prompter_.messages().empty());
    EXPECT_TRUE(production().isEmpty());

    // Yes imports every line.
    prompter_.clear();
    prompter_.planConfirm(true);
    r = importBytes(otherWriter, ask);
    EXPECT_EQ(r.outcome, Outcome::Done);
    EXPECT_EQ(production(), all);
    EXPECT_EQ(prompter_.messages(), std::vector<QString>{kSuccess});

    // The batch tool's --ignore-control warns and imports.
    exec(QStringLiteral("DELETE FROM S_PRD"));
    session().commit();
    prompter_.clear();
    ImportHooks ignore;
    ignore.controlMismatch = ControlMismatch::Ignore;
    r = importBytes(otherWriter, ignore);
    EXPECT_EQ(r.outcome, Outcome::Done);
    EXPECT_EQ(production(), all);
    EXPECT_EQ(prompter_.messages(),
              (std::vector<QString>{
                  mismatch + QStringLiteral("\rA importação continua assim mesmo."), kSuccess}));

    // A file that agrees with its header asks nothing.
    exec(QStringLiteral("DELETE FROM S_PRD"));
    session().commit();
    prompter_.clear();
    r = importBytes(good, ask);
    EXPECT_EQ(r.outcome, Outcome::Done);
    EXPECT_TRUE(r.control.matches);
    EXPECT_TRUE(prompter_.questions().empty());
}
