#pragma once
#include "core/ui/field_helpers.h"
#include "entry/consolidated_sheet.h"
#include "entry/ui/sheet_header_form.h"
#include <QDialog>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QKeyEvent;
class QLineEdit;
class QPushButton;
class QStatusBar;

namespace zem {

class Session;
class Prompter;
class ReferenceData;
class SheetStore;
struct AppState;

// What the two sheet screens (TFCad_ZEM and TFCad_ZEI) share: the header
// form and its lock on the loaded sheet, the load -> edit -> save flow, the
// message and field each header fault is told with, the Gravar and Saida
// buttons, the status line, the keys F4, Enter, Esc and F1 on the header's
// CBO, and the guard that turns focus moves between the screen's own
// controls into field exits.  A screen adds its lines: how they are
// cleared, read, shown, judged before a save and written.
class SheetScreenBase : public QDialog {
    Q_OBJECT
  public:
    ~SheetScreenBase() override;

    // Replaceable search dialog, for tests: kind -> code, or empty.
    void setSearch(std::function<QString(int kind)> search) { search_ = std::move(search); }

    // Validates the header and the lines, and saves the sheet: Grava_ZEM.
    void Grava_ZEM();

    // Closing without saving (Esc, "Saida", the window's close): when the
    // lines changed since the sheet was loaded, only once the user agrees
    // to lose the changes.
    void reject() override;

  protected:
    SheetScreenBase(SheetHeaderForm::Kind kind, Session &session, Prompter &prompter,
                    const AppState &state, QWidget *parent);

    // ---- What a screen supplies -----------------------------------------
    // The header's first fault as the load judges it, and as the save does.
    virtual HeaderFault loadFault() const = 0;
    virtual HeaderFault saveFault() = 0;
    // The lines when the screen is first shown, before any load.
    virtual void resetLines() = 0;
    // A new sheet (nothing preset) is ready to be typed.
    virtual void newSheetStarted() {}
    // A load refused by the header's checks.
    virtual void loadRefused() {}
    // The lines emptied at the start of a load.
    virtual void clearLinesForLoad() = 0;
    // Reads the stored lines of the header's sheet, under its lock; throws
    // what the store throws.
    virtual void readStoredLines() = 0;
    // Puts the lines just read on the screen.
    virtual void showStoredLines() = 0;
    // The loaded sheet's lines are on the screen: remember them as loaded,
    // let them be typed.
    virtual void linesLoaded() = 0;
    virtual void setLinesEnabled(bool enabled) = 0;
    virtual bool linesChangedSinceLoad() const = 0;
    // The save's checks of the lines (and the user's confirmations); false
    // when the save stops here, the user told.
    virtual bool linesReadyToSave() = 0;
    // Writes the lines of the loaded sheet; called inside the save's
    // transaction.
    virtual void writeLines() = 0;
    // The lines' own keys, before the screen's: a value when the key was
    // handled (true: eaten), nothing to let the screen's keys judge it.
    virtual std::optional<bool> lineKey(QWidget *target, QKeyEvent *event) = 0;
    // Leaving one of the lines' fields for now; true when the focus was sent
    // elsewhere.
    virtual bool leaveLineField(QWidget *old, QWidget *now) {
        Q_UNUSED(old);
        Q_UNUSED(now);
        return false;
    }
    // Entering a control after a move that kept the focus where it went.
    virtual void enterLineField(QWidget *now) { Q_UNUSED(now); }

    // ---- For the screens' forms ------------------------------------------
    // The Gravar and Saida buttons, made and connected.
    void makeSaveAndExitButtons();
    // The status line with its one text.
    QStatusBar *makeStatusBar(const QString &text);
    // Sets the tab order along the chain.
    void chainTabOrder(const std::vector<QWidget *> &chain);
    // Asks the search dialog for a code of the kind and puts it in the field.
    void search(QLineEdit *edit, int kind);
    QLineEdit *headerEdit(SheetHeaderForm::Field field) const { return header_->edit(field); }

    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

    Session &session_;
    Prompter &prompter_;
    const AppState &state_;
    std::unique_ptr<ReferenceData> ref_;
    std::unique_ptr<SheetStore> store_;
    // Focus moves of the screen's own: a queued return to a field after an
    // exit, or an immediate move by the save, which has judged the whole
    // sheet already.  Neither is a field exit.
    QueuedFocus focus_{this};
    SheetHeaderForm *header_;
    QPushButton *Button1_ = nullptr, *Saida_Button_ = nullptr;

  private:
    enum class FaultAt { Load, Save };

    void FormActivate(); // The first showing: loads the listing's sheet or starts anew.
    void load();
    bool keyPress(QWidget *target, QKeyEvent *event);
    void onFocusChanged(QWidget *old, QWidget *now);
    // Tells the header's fault as the load or the save does and sends the
    // focus to its field (after the current event at load, at once at save).
    void tellHeaderFault(HeaderFault fault, FaultAt at);

    std::function<QString(int)> search_;
    bool activated_ = false;
    bool handlingFocus_ = false;
};

} // namespace zem
