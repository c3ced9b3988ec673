#pragma once
#include "entry/sheet_store.h"
#include <QDialog>
#include <functional>

class QPushButton;
class QTableWidget;

namespace zem {

class Prompter;
class Session;

// TF_Cons_ZEM: the consolidated sheets stored in S_PRD, one row per sheet
// (establishment, competence, sheet number) and a blank last row.  Enter on
// the grid or a double click opens the current sheet, Ins or "Inclusão"
// starts a new one, Del deletes the current sheet after a question, Esc or
// "Saida" closes.  The list is read again after every action.
//
// The listing does not know the entry screen: openSheet is called with the
// key of the sheet to open, or with an empty key for a new sheet, and
// returns when the entry screen has closed.
class TF_Cons_ZEM : public QDialog {
    Q_OBJECT
  public:
    using OpenSheet = std::function<void(const ConsolidatedSheetKey &)>;

    TF_Cons_ZEM(Session &session, Prompter &prompter, OpenSheet openSheet,
                QWidget *parent = nullptr);

    QTableWidget *grid() const { return grid_; }

    // Reads the stored sheets again into the grid.
    void fill();

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void openCurrent();
    void newSheet();
    void deleteCurrent();
    QStringList currentCells() const;

    SheetStore store_;
    Prompter &prompter_;
    OpenSheet openSheet_;
    QTableWidget *grid_;
    QPushButton *button1_;
    QPushButton *button2_;
};

} // namespace zem
