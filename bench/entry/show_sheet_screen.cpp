// Shows the consolidated sheet screen on a small fixture database, with a
// few lines filled (one of them in error), for a look at its layout.
//
//   show_sheet_screen
#include "core/app_state.h"
#include "core/ui/qt_prompter.h"
#include "entry/ui/consolidated_sheet_screen.h"
#include "kit_tables.h"
#include "rules/validators.h"
#include "support/test_db.h"
#include <QApplication>

using namespace zem;

// Builds a throwaway database at competence 200810 whose kit holds two procedures and one code
// row, then shows the consolidated sheet screen with a preset header and three lines: two fit the
// kit and one is filled with codes it does not hold and nonzero flags, so ordinary and flagged
// cells can be compared.
int main(int argc, char **argv) {
    QApplication app(argc, argv);
    test::TempDatabase db;
    db.setCompetence(QStringLiteral("200810"));
    {
        test::KitTables kit(db.session());
        test::ProcedureRow withAge;
        withAge.id = QStringLiteral("030101007");
        withAge.doc = QStringLiteral("0");
        withAge.idadeMn = 0;
        withAge.idadeMx = 110;
        kit.procedure(withAge);
        // The copy keeps doc "0" and differs only in id and in both age bounds set to 999.
        test::ProcedureRow noAge = withAge;
        noAge.id = QStringLiteral("030101008");
        noAge.idadeMn = 999;
        noAge.idadeMx = 999;
        kit.procedure(noAge);
        kit.code(QStringLiteral("50"), QStringLiteral("2231F9"), QStringLiteral("MEDICO"));
        // Committed before refreshFromDatabase reads the kit into the state.
        db.session().commit();
    }
    AppState state;
    refreshFromDatabase(db.session(), state);
    QtPrompter prompter(nullptr);
    TFCad_ZEM screen(db.session(), prompter, state);
    screen.presetHeader(Digito_Modulo11(u"123456", 6, u"765432"), QStringLiteral("10"),
                        QStringLiteral("2008"), QStringLiteral("999"));
    screen.show();
    const QString zero = QStringLiteral("0");
    // Flag arguments all "0"; the quantity 999999 fills its column to full width.
    screen.inclui_campos(QStringLiteral("01"), Digito_Procedimento(u"030101007"),
                         QStringLiteral("2231F9"), QStringLiteral("110"), 999999, zero, zero, zero,
                         zero);
    // The age argument is left empty for the procedure whose bounds are both 999.
    screen.inclui_campos(QStringLiteral("02"), Digito_Procedimento(u"030101008"),
                         QStringLiteral("2231F9"), {}, 12, zero, zero, zero, zero);
    screen.inclui_campos(QStringLiteral("11"), QStringLiteral("8888888888"),
                         QStringLiteral("WWWWWW"), QStringLiteral("888"), 888888,
                         QStringLiteral("1"), QStringLiteral("4"), QStringLiteral("2"),
                         QStringLiteral("1"));
    return app.exec();
}
