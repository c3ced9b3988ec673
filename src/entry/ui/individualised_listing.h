#pragma once
#include "entry/ui/sheet_listing.h"

namespace zem {

// TF_Cons_ZEi, the individualised sheet listing: the individualised sheets stored in S_PRD
// (establishment, competence, professional NHI, CBO, sheet number); see SheetListing. openSheet
// gets the key of the sheet to open, or an empty key for a new sheet.
class TF_Cons_ZEi : public SheetListing {
  public:
    using OpenSheet = std::function<void(const IndividualisedSheetKey &)>;

    TF_Cons_ZEi(Session &session, Prompter &prompter, OpenSheet openSheet,
                QWidget *parent = nullptr);
};

} // namespace zem
