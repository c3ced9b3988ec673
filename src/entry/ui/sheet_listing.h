#pragma once
#include "entry/sheet_store.h"
#include <QDialog>
#include <QSet>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <vector>

class QPushButton;
class QTableWidget;

namespace zem {

class Prompter;
class Session;

// What tells the listing of one origin from the other's.
struct SheetListingKind {
    QString origin;     // PRD_ORG: "ZEM" or "ZEI"
    QString objectName; // the form's name
    QString caption;
    QStringList headers;            // the key columns, as SheetStore::listSheets gives them
    std::vector<int> minimumWidths; // one per column, in pixels
    // The deletion question for a row's key cells.
    std::function<QString(const QStringList &cells)> deletionQuestion;
};

// The sheets of one origin stored in S_PRD, one row per sheet and a blank
// last row.  Enter on the grid or a double click opens the current sheet,
// Ins or "Inclusão" starts a new one, Del deletes the current sheet after a
// question, Esc or "Saida" closes.  The list is read again after every
// action.  It is read a page at a time: the first page when the list is
// (re)read, the next ones as the grid is scrolled to its end, so a long
// list opens at once; the blank row comes after the last page.
//
// The listing does not know the entry screen: openSheet is called with the
// key cells of the sheet to open, or with an empty list for a new sheet,
// and returns when the entry screen has closed.
class SheetListing : public QDialog {
    Q_OBJECT
  public:
    using OpenCells = std::function<void(const QStringList &cells)>;

    SheetListing(Session &session, Prompter &prompter, SheetListingKind kind, OpenCells openSheet,
                 QWidget *parent = nullptr);

    ~SheetListing() override;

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
    void fitWindow();
    void startWidths();
    void appendPage();
    void applyWidths();
    void readMoreAtEnd();
    int columns() const { return int(kind_.headers.size()); }

    Session &session_;
    SheetStore store_;
    Prompter &prompter_;
    SheetListingKind kind_;
    OpenCells openSheet_;
    QTableWidget *grid_;
    QPushButton *button1_;
    QPushButton *button2_;
    int captionWidth_ = 0;
    QVariantList resumeAfter_; // the last sheet read
    bool complete_ = false;    // every sheet read, the blank row shown
    bool reading_ = false;
    std::vector<int> widths_;
    std::vector<QSet<QString>> measured_; // texts already measured, by column
    int cellMargin_ = 0;
};

} // namespace zem
