// Shows the individualised sheet screen on a small fixture database with a
// stored sheet of 20 lines filled to the widths of their columns (several
// with flagged cells), for a look at its layout.
//
//   show_individualised_screen [--dialog]
//
// Without --dialog the line dialog is never shown (Enter answers as Esc);
// with it the real line dialog opens for line 1 right after the load, over a
// kit that knows the lines' codes, so the whole keyboard path can be walked.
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
    const bool realDialog = app.arguments().contains(QStringLiteral("--dialog"));
    test::TempDatabase db;
    db.setCompetence(QStringLiteral("200810"));
    {
        test::KitTables kit(db.session());
        test::ProcedureRow r;
        r.id = QStringLiteral("030101007");
        r.description = QStringLiteral("CONSULTA MEDICA EM ATENCAO BASICA");
        kit.procedure(r);
        kit.cid(QStringLiteral("A09 "), QStringLiteral(" "), QStringLiteral("S"),
                QStringLiteral("DIARREIA E GASTROENTERITE"));
        kit.municipality(QStringLiteral("35"), QStringLiteral("5030"), QStringLiteral("SAO PAULO"));
        kit.code(QStringLiteral("50"), QStringLiteral("225125"), QStringLiteral("MEDICO CLINICO"));
    }
    const QString estb = Digito_Modulo11(u"123456", 6, u"765432");
    const IndividualisedHeader h{estb,
                                 QStringLiteral("100000000000007"),
                                 QStringLiteral("225125"),
                                 QStringLiteral("10"),
                                 QStringLiteral("2008"),
                                 QStringLiteral("1")};
    IndividualisedLines lines;
    const char *names[] = {"MARIA APARECIDA DOS SANTOS SÁ", "JOSÉ DA SILVA", "ANA LÚCIA PEREIRA",
                           "WALDEMAR WASHINGTON WWWWWWWWWW"};
    const char *races[] = {"99", "01", "05", "04", "02", "03"};
    for (int n = 1; n <= kSheetLines; ++n) {
        IndividualisedLine &l = lines[n - 1];
        l.patientNhi = QStringLiteral("70000000000") + QString::number(1000 + n);
        l.name = QString::fromUtf8(names[(n - 1) % 4]);
        l.birthDate = QStringLiteral("15/03/1990");
        l.sex = QStringLiteral("F");
        l.municipality = QStringLiteral("355030");
        l.attendanceDate = n % 5 == 3 ? QString() : QStringLiteral("02/10/2008");
        l.procedure = QStringLiteral("0301010072");
        l.quantity = QString::number(n % 4 == 1 ? 999999 : n);
        l.cid = QStringLiteral("A09");
        l.caten = n % 4 == 2 ? QStringLiteral("07") : QStringLiteral("01");
        l.authorisation = n % 2 ? QStringLiteral("WWWWWWWWWWWWW") : QStringLiteral("1234567890123");
        l.raceColour = QString::fromLatin1(races[(n - 1) % 6]);
        l.ethnicity = l.raceColour == QLatin1String("05") ? QStringLiteral("X123") : QString();
        // Flags in every coloured column, on different lines.
        l.catenFlag = n % 4 == 2 ? QStringLiteral("1") : QStringLiteral("0");
        l.quantityFlag = n % 4 == 1 ? QStringLiteral("2") : QStringLiteral("0");
        l.municipalityFlag = n % 7 == 3 ? QStringLiteral("1") : QStringLiteral("0");
        l.procedureFlag = n % 6 == 4 ? QStringLiteral("6") : QStringLiteral("0");
        l.cidFlag = n % 5 == 0 ? QStringLiteral("2") : QStringLiteral("0");
    }
    SheetStore store(db.session());
    std::vector<IndividualisedItem> items;
    for (int n = 1; n <= kSheetLines; ++n)
        items.push_back(itemFor(h, lines, n));
    store.saveSheet(items, QStringLiteral("200810"));
    db.session().commit();

    AppState state;
    refreshFromDatabase(db.session(), state);
    QtPrompter prompter(nullptr);
    TFCad_ZEI screen(db.session(), prompter, state);
    if (!realDialog)
        screen.setLineEditor([](const IndividualisedLine &, const LineDialogContext &) {
            return std::optional<IndividualisedLine>();
        });
    screen.presetHeader(estb, QStringLiteral("10"), QStringLiteral("2008"), QStringLiteral("001"),
                        h.professionalNhi, h.cbo);
    screen.show();
    return app.exec();
}
