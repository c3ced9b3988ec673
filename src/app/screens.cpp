/*
 * Connects the main window's menu entry names to functions that open the screens of each
 * subsystem, and installs the start-up check. Each function captures the window by reference and
 * builds its screen on the stack, parented to the window, then runs it with exec. An entry
 * therefore returns only after its screen closes. Calling setScreen again with the same entry
 * replaces the earlier function, since screens_ is a map keyed by entry name.
 */
#include "screens.h"
#include "admin/ui/backup_restore_screen.h"
#include "admin/ui/competence_screen.h"
#include "admin/ui/local_data_screen.h"
#include "admin/ui/manager_profile_screen.h"
#include "core/prompter.h"
#include "core/settings.h"
#include "core/ui/change_password_dialog.h"
#include "core/ui/users_screen.h"
#include "entry/ui/consolidated_listing.h"
#include "entry/ui/consolidated_sheet_screen.h"
#include "entry/ui/individualised_listing.h"
#include "entry/ui/individualised_sheet_screen.h"
#include "export/export_record.h"
#include "export/ui/consistency_screen.h"
#include "export/ui/export_screen.h"
#include "import/ui/duplicate_review_screen.h"
#include "import/ui/remittance_import_screen.h"
#include "main_window.h"
#include "reference/ui/kit_import_screen.h"
#include "reference/ui/lookup_dialog.h"
#include "reports/ui/production_report_dialog.h"

namespace zem {

namespace {

// The consolidated listing, opening each sheet in the entry screen.
void openConsolidatedListing(TF_GAMENU &w) {
    // The key's competence is AAAAMM: mid(4, 2) gives the month and left(4) the year. For example,
    // "202403" gives "03" and "2024". Each sheet opens as a modal entry screen over the listing.
    auto openSheet = [&w](const ConsolidatedSheetKey &key) {
        TFCad_ZEM sheet(w.session(), w.prompter(), w.state(), &w);
        sheet.presetHeader(key.establishment, key.competence.mid(4, 2), key.competence.left(4),
                           key.sheet);
        sheet.exec();
    };
    // The listing calls openSheet for each sheet chosen. Capturing w by reference holds because
    // the listing runs modally inside this function.
    TF_Cons_ZEM listing(w.session(), w.prompter(), openSheet, &w);
    listing.exec();
}

// The individualised listing, opening each sheet in its entry screen.
void openIndividualisedListing(TF_GAMENU &w) {
    // The individualised key also carries the professional and the CBO, which preset the header
    // together with the establishment, month, year and sheet.
    auto openSheet = [&w](const IndividualisedSheetKey &key) {
        TFCad_ZEI sheet(w.session(), w.prompter(), w.state(), &w);
        sheet.presetHeader(key.establishment, key.competence.mid(4, 2), key.competence.left(4),
                           key.sheet, key.professionalNhi, key.cbo);
        sheet.exec();
    };
    TF_Cons_ZEi listing(w.session(), w.prompter(), openSheet, &w);
    listing.exec();
}

} // namespace

// Each closure captures the window by reference and is stored in the window itself, so it lives no
// longer than the window.
void plugScreens(TF_GAMENU &w) {
    w.setScreen(QStringLiteral("PRDCON"), [&w] { openConsolidatedListing(w); });
    w.setScreen(QStringLiteral("PRDIND"), [&w] { openIndividualisedListing(w); });
    w.setScreen(QStringLiteral("RELCON"), [&w] {
        TF_REL_ZEM dialog(w.session(), w.prompter(), w.state(), w.clock(),
                          w.settings().dataFolder(), &w);
        dialog.exec();
    });
    w.setScreen(QStringLiteral("RELIND"), [&w] {
        TF_REL_ZEI dialog(w.session(), w.prompter(), w.state(), w.clock(),
                          w.settings().dataFolder(), &w);
        dialog.exec();
    });
    // The kit import is given a callback that writes the imported version into the main window's
    // kit version label.
    w.setScreen(QStringLiteral("OPETUK"), [&w] {
        openKitImport(w.session(), w.prompter(), w.state(), w.settings(), &w,
                      [&w](const QString &version) { w.setKitVersion(version); });
    });
    // Administration; the main window refreshes its labels after the
    // competence change and after backup/restore (then runs the upgrades).
    w.setScreen(QStringLiteral("OPECMP"),
                [&w] { openCompetenceChange(w.session(), w.prompter(), &w); });
    w.setScreen(QStringLiteral("OPEGES"), [&w] { openLocalData(w.session(), w.prompter(), &w); });
    w.setScreen(QStringLiteral("OPEPER"),
                [&w] { openManagerProfile(w.session(), w.prompter(), &w); });
    w.setScreen(QStringLiteral("OPEBKP"),
                [&w] { openBackupRestore(w.session(), w.prompter(), w.settings(), &w); });
    w.setScreen(QStringLiteral("OPESEN"), [&w] {
        // The password dialog is given the logged-in user from the shared state.
        TF_GASISPAS dialog(w.session(), w.prompter(), w.state().user, &w);
        dialog.exec();
    });
    w.setScreen(QStringLiteral("OPEUSU"), [&w] {
        UsersScreen screen(w.session(), w.prompter(), &w);
        screen.exec();
    });
    // Batch jobs.
    w.setScreen(QStringLiteral("OPECON"), [&w] {
        TFConsiste screen(w.session(), w.prompter(), w.state(), &w);
        screen.exec();
    });
    // The export takes a backup first, through the backup screen with its
    // restore disabled.
    w.setScreen(QStringLiteral("EXPTUK"), [&w] {
        // The export screen receives a function that runs the forced backup with the parent it is
        // given, so the export decides when the backup happens.
        TFExp_TUK screen(
            w.session(), w.prompter(), w.state(), w.clock(), w.settings().dataFolder(),
            [&w](QWidget *parent) {
                return runForcedBackup(w.session(), w.prompter(), w.state(), w.settings(), parent);
            },
            {}, &w);
        screen.exec();
    });
    // Files an export left without completing are put aside at start-up.
    w.startupChecks = [&w] {
        // settleAtStartup returns a text describing what it found. An empty text means there is
        // nothing to report; any other text is shown as a warning.
        const QString left = settleAtStartup(w.session(), w.settings().dataFolder());
        if (!left.isEmpty())
            w.prompter().warning(left);
    };
    w.setScreen(QStringLiteral("IMPREM"), [&w] {
        TFrmImportacao screen(w.session(), w.prompter(), w.state(), {}, &w);
        screen.exec();
    });
    w.setScreen(QStringLiteral("IMPDUP"),
                [&w] { openDuplicateReview(w.session(), w.prompter(), &w); });
    // The procedure list opens again after every pick, until it is cancelled.
    w.setScreen(QStringLiteral("ATUALIZAODATABELADESCRITIVA1"), [&w] {
        // Mostra_Consulta returns the picked value, and an empty value (cancel) ends the loop. The
        // loop has an empty body because reopening the list is its whole work.
        while (!Mostra_Consulta(QStringLiteral("PA"), w.session(), &w).isEmpty()) {
        }
    });
    // These lookups open once per click, each with the kind of table it shows.
    const struct {
        const char *entry, *kind;
    } once[] = {{"ATIVIDADEAMBULATORIAL1", "CBO"},
                {"MUNICIPIOS2", "CADMUN"},
                {"COMPLEXIDADE1", "CPX"},
                {"TIPODEFINANCIAMENTO1", "CTF"},
                {"CID1", "CID10"}};
    for (const auto &e : once) {
        // kind is captured by value because the array and e are locals that are gone once
        // plugScreens returns. Only w is captured by reference.
        const QString kind = QString::fromLatin1(e.kind);
        w.setScreen(QString::fromLatin1(e.entry),
                    [&w, kind] { Mostra_Consulta(kind, w.session(), &w); });
    }
}

} // namespace zem
