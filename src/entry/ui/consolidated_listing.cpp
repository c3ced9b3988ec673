/*
 * Sets up the listing of stored consolidated sheets: a "ZEM" kind with three columns
 * (establishment, competence, sheet) and its deletion question. It also adapts openSheet so that a
 * row's key cells reach the caller as a ConsolidatedSheetKey.
 */
#include "entry/ui/consolidated_listing.h"

namespace zem {

namespace {

SheetListingKind consolidatedKind() {
    SheetListingKind k;
    k.origin = QStringLiteral("ZEM");
    k.objectName = QStringLiteral("TF_Cons_ZEM");
    k.caption = QStringLiteral("ZEM - Boletins Existentes no Movimento");
    k.headers = {QStringLiteral("ESTB"), QStringLiteral("Comp."), QStringLiteral("Folha")};
    k.minimumWidths = {115, 133, 85};
    // The cells come in the header order ESTB, Comp., Folha, so c[0], c[1] and c[2] name the sheet
    // in the question.
    k.deletionQuestion = [](const QStringList &c) {
        return QStringLiteral("Deseja Excluir o ZEM do ESTB ") + c[0] + QStringLiteral(" Comp. ") +
               c[1] + QStringLiteral(" Folha ") + c[2] + QStringLiteral(" ?");
    };
    return k;
}

} // namespace

TF_Cons_ZEM::TF_Cons_ZEM(Session &session, Prompter &prompter, OpenSheet openSheet, QWidget *parent)
    : SheetListing(
          session, prompter, consolidatedKind(),
          [open = std::move(openSheet)](const QStringList &c) {
              // An empty cell list asks for a new sheet and becomes an empty key; otherwise the
              // three cells map to establishment, competence and sheet.
              open(c.isEmpty() ? ConsolidatedSheetKey{} : ConsolidatedSheetKey{c[0], c[1], c[2]});
          },
          parent) {}

} // namespace zem
