#pragma once
#include "entry/ui/sheet_listing.h"

namespace zem {

// TF_Cons_ZEM, the consolidated sheet listing: the consolidated sheets stored in S_PRD
// (establishment, competence, sheet number); see SheetListing.  openSheet gets the key of the sheet
// to open, or an empty key for a new sheet.
class TF_Cons_ZEM : public SheetListing {
  public:
    using OpenSheet = std::function<void(const ConsolidatedSheetKey &)>;

    TF_Cons_ZEM(Session &session, Prompter &prompter, OpenSheet openSheet,
                QWidget *parent = nullptr);
};

} // namespace zem
