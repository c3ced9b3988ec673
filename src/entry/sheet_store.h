#pragma once
#include "platform/fb/query.h"
#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>
#include <vector>

namespace zem {

class Session;

// The key of a stored sheet of a consolidated bulletin.
struct ConsolidatedSheetKey {
    QString establishment; // PRD_UID, 7 digits
    QString competence;    // PRD_CMP, AAAAMM
    QString sheet;         // PRD_FLH, 3 digits
};

// One stored line of a consolidated sheet, as the entry screen shows it.
struct ConsolidatedStoredLine {
    QString seq;       // PRD_SEQ
    QString procedure; // PRD_PA
    QString cbo;       // PRD_CBO
    QString age;       // PRD_IDADE
    int quantity = 0;  // PRD_QT_P
    QString procedureFlag, cboFlag, ageFlag,
        quantityFlag; // PRD_FLPA, PRD_FLCBO, PRD_FLIDA, PRD_FLQT
};

// One line of a consolidated sheet as the save hands it over: the texts of
// the line's fields as typed and its flags (the arguments of Grava_Item_ZEM).
struct ConsolidatedItem {
    QString sheet;                         // 3 digits
    QString establishment;                 // 7 digits
    QString competence;                    // AAAAMM, the sheet's competence
    QString seq;                           // "01".."20"
    QString procedure, cbo, age, quantity; // field texts, unchanged
    QString procedureFlag, cboFlag, ageFlag, quantityFlag, generalFlag;
};

// Thrown by a load when another attachment holds the sheet's rows.
class SheetLocked : public std::runtime_error {
  public:
    explicit SheetLocked(const QString &serverText)
        : std::runtime_error(serverText.toStdString()), text_(serverText) {}
    const QString &text() const { return text_; }

  private:
    QString text_;
};

// Storage of the sheets typed in the entry screens, on the session's
// transaction: loads with row locks, line-by-line writes, the listing of
// stored sheets and the deletion of a whole sheet.  Every value reaches SQL
// as a parameter.  Nothing here commits except where a function says so.
// The line statements are prepared on first use and kept for the life of
// the store, so one store should serve a whole save.
class SheetStore {
  public:
    explicit SheetStore(Session &session) : session_(session) {}

    // The stored lines of the sheet whose PRD_MVM is the movement, read on
    // the general query with "FOR UPDATE WITH LOCK", so they stay locked
    // until the session's transaction ends.  Throws SheetLocked when another
    // attachment holds them, fb::DbError for any other failure.
    std::vector<ConsolidatedStoredLine> loadConsolidated(const ConsolidatedSheetKey &key,
                                                         const QString &movement);

    // Grava_Item_ZEM: deletes the line's rows when the procedure is blank,
    // otherwise inserts the line (no row with its key) or updates every row
    // with its key; movement is written to PRD_MVM.  Does not commit.
    void Grava_Item_ZEM(const ConsolidatedItem &item, const QString &movement);

    // The distinct keys stored for the origin ("ZEM": PRD_UID, PRD_CMP,
    // PRD_FLH; "ZEI": PRD_UID, PRD_CMP, PRD_NHIMED, PRD_CBO, PRD_FLH), one
    // list of cells per sheet, in the order the listing shows them.
    std::vector<QStringList> listSheets(const QString &origin);

    // Deletes every line of the sheet whose key cells are given (as
    // listSheets returns them for that origin) and commits.  When the
    // deletion or its commit fails, the deletion is undone (the whole
    // transaction when this call started it, otherwise back to the state
    // before the call, so earlier pending work survives) and the error is
    // rethrown.
    void deleteSheet(const QString &origin, const QStringList &cells);

  private:
    fb::Query &lineStatement(std::unique_ptr<fb::Query> &slot, const QString &sql);

    Session &session_;
    // The statements of Grava_Item_ZEM, each prepared once.
    std::unique_ptr<fb::Query> lineSelect_, lineInsert_, lineUpdate_, lineDelete_;
};

} // namespace zem
