#pragma once
#include "core/ui/field_helpers.h"
#include "entry/individualised_sheet.h"
#include "entry/sheet_hold.h"
#include "entry/ui/entry_fields.h"
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QLineEdit;
class QPushButton;

namespace zem {

class Prompter;
class ReferenceData;
class Session;
struct AppState;

// The header both sheet screens type their sheet's key in: establishment,
// (for an individualised sheet) the professional's NHI and CBO, month, year
// and sheet number.  It judges its fields when they are left, asks the
// screen to load the sheet when the sheet number is left, and guards what
// the screen does with the sheet: the key of the sheet the last load read
// and locked is remembered, a save is refused unless the header still names
// it, a sheet held by another workstation is refused with the lock
// messages, and closing with changed lines asks first.
//
// The fields belong to the form but keep the screen as their key filter,
// so the screen's keys (F4, Enter, Esc, F1) reach them as before.
class SheetHeaderForm : public QWidget {
    Q_OBJECT
  public:
    enum class Kind { Consolidated, Individualised };
    using Field = IndividualisedHeaderField;

    // focus is the screen's own: the form's moves of the focus are the
    // screen's, and none of them is a field exit.
    SheetHeaderForm(Kind kind, QWidget *screen, Session &session, Prompter &prompter,
                    const AppState &state, ReferenceData &ref, QueuedFocus &focus);

    // The field's edit; a consolidated header has no professional fields
    // (nullptr).
    QLineEdit *edit(Field field) const;
    // The header's edits in tab order.
    std::vector<QLineEdit *> edits() const;
    bool isHeaderEdit(const QObject *object) const;

    // The header as typed; a consolidated header's professional is empty.
    IndividualisedHeader typed() const;
    SheetHeader consolidated() const;

    // Fills the fields without judging them or moving the focus.
    void preset(const QString &establishment, const QString &month, const QString &year,
                const QString &sheet, const QString &professionalNhi = {}, const QString &cbo = {});
    // A new sheet starts in the current competence.
    void presetCompetence();
    // Whether the establishment, month, year and sheet are all filled in, as
    // for a stored sheet opened from the listing.
    bool keyFilled() const;
    void setFieldsEnabled(bool enabled);
    // Writes a field's text without the automatic advance.
    void setQuietly(QLineEdit *edit, const QString &text);

    // Leaving a header field towards another control of the screen (the
    // screen does not call it when the focus goes to its exit button).
    // Answers true when the focus was sent elsewhere; leaving the sheet
    // number asks for the load (loadRequested) and answers true.
    bool leave(QLineEdit *edit);

    // Runs the read of the sheet's stored lines, which locks them, after
    // letting go of the sheet read before.  When another workstation holds
    // the sheet or the server refuses the read, the user is told, the
    // header is enabled for another choice, the focus goes to the
    // establishment and the answer is false.
    bool readLocked(const std::function<void()> &read);
    // Lets go of the loaded sheet unsaved: its locks and whatever was
    // recorded for it since its load are undone at once.
    void letGo();
    // The sheet whose lines the screen now shows, as read and locked; empty
    // before a load and from the start of every load on.  Its key is that of
    // an individualised sheet, a consolidated sheet's key and the
    // professional, left empty in a consolidated header.
    void setLoaded(std::optional<IndividualisedSheetKey> key) { loaded_ = std::move(key); }
    const std::optional<IndividualisedSheetKey> &loaded() const { return loaded_; }
    // The refusal of a save that would not write the loaded sheet: true when
    // a sheet is loaded and the header still names it; otherwise the user
    // is told and the focus goes to the field to correct.
    bool namesLoadedSheet();
    // Writes the sheet and commits, all or nothing.  A sheet another
    // workstation took meanwhile, or a write the server refuses, is told
    // and answers false with nothing written (the sheet stays held).
    bool writeAndCommit(const std::function<void()> &write);
    // Whether the screen may close without saving: always, unless the lines
    // of a loaded sheet changed and the user does not agree to lose them.
    bool mayDiscard(bool linesChanged);

  signals:
    void loadRequested();

  private:
    QLineEdit *makeEdit(QWidget *screen, const QString &name, int maxLength, bool digitsOnly,
                        bool upperCase, const QString &widest);
    void autoAdvance(QLineEdit *edit);
    bool refuse(const QString &text, QLineEdit *focus);
    bool leaveYear();

    Kind kind_;
    Session &session_;
    SheetHold hold_; // the loaded sheet's locks, until its save or its discard
    Prompter &prompter_;
    const AppState &state_;
    ReferenceData &ref_;
    QueuedFocus &focus_;
    bool quiet_ = false;
    std::optional<IndividualisedSheetKey> loaded_;

    QLineEdit *Unidade_Edit_, *NHI_Edit_ = nullptr, *CBO_Edit_ = nullptr, *Mes_Edit_, *Ano_Edit_,
                              *Folha_Edit_;
};

// The lines of a loaded sheet as its save hands them to the store, line 1
// to 20.
template <class Key, class Lines> auto itemsFor(const Key &sheet, const Lines &lines) {
    std::vector<decltype(itemFor(sheet, lines, 1))> items;
    for (int n = 1; n <= kSheetLines; ++n)
        items.push_back(itemFor(sheet, lines, n));
    return items;
}

} // namespace zem
