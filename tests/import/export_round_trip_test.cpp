// The remittance round trip: production exported by this system's export
// and imported back into an empty production table returns line for line,
// with its flags empty, for the consistency run to judge again.
#include "core/app_state.h"
#include "core/clock.h"
#include "export/export_run.h"
#include "export_kit.h"
#include "import/remittance_import.h"
#include "remittance_writer.h"
#include "support/production_fixture.h"
#include "support/scripted_prompter.h"
#include "support/test_db.h"
#include "transmission/transmission_layout.h"
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zem;
using namespace zem::test;
namespace tr = zem::transmission;

namespace {

// The stored production written back as line records, in the export's
// order.
QByteArray productionAsRecords(Session &s) {
    // The same key order as the export's, so the rows come back in the order of the file's lines;
    // each row is turned back into a line record with the transmission layout.
    fb::Query q(s.db());
    q.setSql(
        QStringLiteral("SELECT * FROM S_PRD ORDER BY PRD_ORG, PRD_UID, PRD_CMP, PRD_FLH, PRD_SEQ"));
    q.open();
    QByteArray out;
    while (q.next()) {
        appendRowAsLine(out, q);
    }
    q.close();
    return out;
}

// One string per row: the eight flags with NULL shown as '-', a space, then PRD_MVM, so "--------
// 202405" means every flag empty and the movement set to the competence.
QStringList flagsAndMvm(Session &s) {
    fb::Query q(s.db());
    q.setSql(QStringLiteral(
        "SELECT COALESCE(PRD_FLPA, '-') || COALESCE(PRD_FLCBO, '-') || COALESCE(PRD_FLCA, '-') || "
        "COALESCE(PRD_FLIDA, '-') || COALESCE(PRD_FLQT, '-') || COALESCE(PRD_FLER, '-') || "
        "COALESCE(PRD_FLMUN, '-') || COALESCE(PRD_FLCID, '-') || ' ' || PRD_MVM FROM S_PRD"));
    q.open();
    QStringList out;
    while (q.next())
        out << q.text(0);
    q.close();
    return out;
}

} // namespace

TEST(ExportRoundTrip, ExportedProductionImportsBackUnchangedWithEmptyFlags) {
    ExportKitDatabase db(QStringLiteral("202405"));
    Session &s = db.session();
    ProductionRow consolidatedRow;
    consolidatedRow.cbo = QStringLiteral("225125");
    consolidatedRow.qtd = 3.0;
    // One consolidated line with quantity 3 and one individualised line, so both kinds of line go
    // through the export.
    insertProduction(s, {consolidatedRow, individualisedRow()});

    AppState state;
    state.competence = QStringLiteral("202405");
    state.competenceDisplay = QStringLiteral("MAI/2024");
    FixedClock clock(QDate(2024, 5, 16));
    ScriptedPrompter prompter;
    QTemporaryDir out;
    ExportRequest request;
    request.folder = out.path();
    request.stem = QStringLiteral("VOLTA");
    ExportHooks hooks;
    // The backup step reports Done without writing anything, so the export goes on to write its
    // file.
    hooks.backup = [] { return Outcome::Done; };
    const ExportResult exported =
        exportThrough(prompter, ExportRun(s, state, clock), request, hooks);
    ASSERT_EQ(exported.outcome, Outcome::Done) << exported.message.toStdString();
    ASSERT_EQ(exported.linesWritten, 2); // both lines judged sound
    ASSERT_EQ(exported.files.size(), 1);
    QFile file(exported.files.first());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The bytes are read before the import, so the comparison below uses the file just as the
    // export wrote it.
    const QByteArray bytes = file.readAll();

    prompter.clear();
    const ImportResult imported = importRemittance(s, exported.files.first(), state.competence);
    EXPECT_EQ(imported.outcome, Outcome::Done);
    EXPECT_EQ(imported.staged, 2);
    EXPECT_TRUE(imported.moved);
    // The header ends at the first CR LF; skipping it and those two bytes leaves the body, which
    // must equal the stored rows written back.
    EXPECT_EQ(productionAsRecords(s), bytes.mid(bytes.indexOf("\r\n") + 2));
    EXPECT_EQ(flagsAndMvm(s),
              QStringList({QStringLiteral("-------- 202405"), QStringLiteral("-------- 202405")}));
}
