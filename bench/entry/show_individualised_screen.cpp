// Shows the individualised sheet screen on a small fixture database with a
// stored sheet of a few lines (two of them with flagged cells), for a look
// at its layout.
//
//   show_individualised_screen
#include "core/app_state.h"
#include "core/ui/qt_prompter.h"
#include "entry/sheet_store.h"
#include "entry/ui/individualised_sheet_screen.h"
#include "kit_tables.h"
#include "rules/validators.h"
#include "support/test_db.h"
#include <QApplication>

using namespace zem;

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    test::TempDatabase db;
    db.setCompetence(QStringLiteral("200810"));
    const QString estb = Digito_Modulo11(u"123456", 6, u"765432");
    const IndividualisedHeader h{estb,
                                 QStringLiteral("100000000000007"),
                                 QStringLiteral("225125"),
                                 QStringLiteral("10"),
                                 QStringLiteral("2008"),
                                 QStringLiteral("1")};
    IndividualisedLines lines;
    const char *names[] = {"MARIA APARECIDA DOS SANTOS", "JOSÉ DA SILVA", "ANA LÚCIA PEREIRA"};
    for (int n = 1; n <= 3; ++n) {
        IndividualisedLine &l = lines[n - 1];
        l.patientNhi = QStringLiteral("70000000000000") + QString::number(n);
        l.name = QString::fromUtf8(names[n - 1]);
        l.birthDate = QStringLiteral("15/03/1990");
        l.sex = QStringLiteral("F");
        l.municipality = QStringLiteral("355030");
        l.attendanceDate = n == 3 ? QString() : QStringLiteral("02/10/2008");
        l.procedure = QStringLiteral("0301010072");
        l.quantity = QString::number(n);
        l.cid = QStringLiteral("A09");
        l.caten = n == 2 ? QStringLiteral("07") : QStringLiteral("01");
        l.catenFlag = n == 2 ? QStringLiteral("1") : QStringLiteral("0");
        l.quantityFlag = n == 1 ? QStringLiteral("2") : QStringLiteral("0");
        l.raceColour = n == 3 ? QStringLiteral("05") : QStringLiteral("99");
        l.ethnicity = n == 3 ? QStringLiteral("X123") : QString();
    }
    SheetStore store(db.session());
    for (int n = 1; n <= 3; ++n)
        store.Grava_Item_ZEM(itemFor(h, lines, n), QStringLiteral("200810"));
    db.session().commit();

    AppState state;
    refreshFromDatabase(db.session(), state);
    QtPrompter prompter(nullptr);
    TFCad_ZEI screen(db.session(), prompter, state);
    screen.setLineEditor([](const IndividualisedLine &, const LineDialogContext &) {
        return std::optional<IndividualisedLine>();
    });
    screen.presetHeader(estb, QStringLiteral("10"), QStringLiteral("2008"), QStringLiteral("001"),
                        h.professionalNhi, h.cbo);
    screen.show();
    return app.exec();
}
