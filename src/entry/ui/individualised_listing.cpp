/*
 * Sets up the listing of individualised sheets by giving SheetListing this sheet kind's origin,
 * captions, five columns and deletion question. It then turns a chosen row's cells into an
 * IndividualisedSheetKey for the open callback. The cells come in the order ESTB, Comp., NHI, CBO,
 * Folha, but the key is built from cells 0, 1, 4, 2 and 3.
 */
#include "entry/ui/individualised_listing.h"

namespace zem {

namespace {

// Cells: ESTB, Comp., NHI Profissional, CBO, Folha.
SheetListingKind individualisedKind() {
    SheetListingKind k;
    k.origin = QStringLiteral("ZEI");
    k.objectName = QStringLiteral("TF_Cons_ZEi");
    k.caption = QStringLiteral("ZEI - Boletins Existentes no Movimento");
    k.headers = {QStringLiteral("ESTB"), QStringLiteral("Comp."),
                 QStringLiteral("NHI Profissional"), QStringLiteral("CBO"),
                 QStringLiteral("Folha")};
    k.minimumWidths = {91, 67, 168, 64, 67};
    // The question reads cells 0 to 4, so every row it is asked about must carry all five cells.
    k.deletionQuestion = [](const QStringList &c) {
        return QStringLiteral("Deseja Excluir o ZEM-I do ESTB ") + c[0] +
               QStringLiteral(" Comp. ") + c[1] + QStringLiteral(" Folha ") + c[4] +
               QStringLiteral(" Profissional ") + c[2] + QStringLiteral(" CBO ") + c[3] +
               QStringLiteral(" ?");
    };
    return k;
}

} // namespace

TF_Cons_ZEi::TF_Cons_ZEi(Session &session, Prompter &prompter, OpenSheet openSheet, QWidget *parent)
    : SheetListing(
          session, prompter, individualisedKind(),
          [open = std::move(openSheet)](const QStringList &c) {
              // An empty cell list means a new sheet and gets a default key; otherwise the sheet
              // number, cell 4, goes third into the key, ahead of the NHI and CBO.
              open(c.isEmpty() ? IndividualisedSheetKey{}
                               : IndividualisedSheetKey{c[0], c[1], c[4], c[2], c[3]});
          },
          parent) {}

} // namespace zem
