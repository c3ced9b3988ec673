#pragma once
#include <QPointer>
#include <QString>
#include <QValidator>
#include <initializer_list>

class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace zem {

class Prompter;

// Widget helpers the entry screens share: the making of their fields, the
// digits-only filter, the red painting of a field in error, the
// continue-with-error question, the messages of a sheet that cannot be
// loaded and the queued return of the focus.

bool isAsciiDigit(QChar c);

// The digits of s, in order.
QString onlyDigits(const QString &s);

// Keeps only the digits of whatever reaches the field (typed or pasted).
class DigitsValidator : public QValidator {
  public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override;
};

// A typed character a digits-only field discards: anything printable that
// is not a digit, and the control characters other than backspace, Ctrl+C
// and Ctrl+V.  Ctrl+A, which only selects the whole field, is kept.
bool discardedInDigitField(const QKeyEvent *e);

// Ctrl+V or Shift+Insert.
bool isPaste(const QKeyEvent *e);

// Gives a line edit the digits-only behaviour: its validator, and a key
// handler (handleDigitKey) the screen's key filter calls.
void makeDigitsOnly(QLineEdit *edit);
bool isDigitsOnly(const QLineEdit *edit);

// The key filter of a digits-only field: pastes only the digits of the
// clipboard and swallows every discarded key.  True when the key was handled.
bool handleDigitKey(QLineEdit *edit, const QKeyEvent *e);

// Red background and white text for a flag other than "0"; the normal
// colours of the platform for "0".
void paintFlag(QWidget *field, const QString &flag);
bool paintedRed(const QWidget *field);

// The letters of a typed text turned to upper case.
QString upperCased(const QString &text);

// Width that shows the widest text the field can hold, in its own font.
int fittingWidth(QLineEdit *edit, const QString &widest);

// A label in the entry screens' blue.
QLabel *blueLabel(const QString &text, QWidget *parent);

// A field of an entry screen: named, holding at most maxLength characters,
// in the screens' 16-pixel font, as wide as widest, digits-only or turned to
// upper case as asked, with the screen as its key and focus filter.
QLineEdit *makeEntryEdit(QWidget *screen, const QString &name, int maxLength, bool digitsOnly,
                         bool upperCase, const QString &widest);

// A button of an entry screen: named, never the default button, with the
// screen as its key filter.
QPushButton *makeEntryButton(QWidget *screen, const QString &name, const QString &text);

// Adds a blue label and its field to a header row, after a gap of that many
// pixels (none for 0); the label belongs to parent.
void addLabelledField(QHBoxLayout *row, QWidget *parent, const QString &label, QLineEdit *edit,
                      int gap);

// True when none of the fields is blank.
bool allFilled(std::initializer_list<const QLineEdit *> fields);

// Whether a focus move from old to now goes between the screen's own
// controls (now may be the screen itself): a message box opening or
// closing, or the window losing activation, is not such a move.
bool isMoveWithin(const QWidget *screen, const QWidget *old, const QWidget *now);

// The two messages of a sheet that another user is changing.
void tellSheetLocked(Prompter &prompter);

// The error message of a sheet the server could not read, with the
// server's own words.
void tellSheetUnreadable(Prompter &prompter, const QString &serverText);

// The refusals of a save that would write another sheet than the one the
// screen loaded and locked: none loaded yet (or its load was refused), or a
// header changed since the load.
void tellNoSheetLoaded(Prompter &prompter);
void tellHeaderLeftLoadedSheet(Prompter &prompter);

// The continue-with-error question for the error key (Mensagem_Erro of the
// key, "!", a line break and "CONTINUA(C/ERRO)", or "CONTINUA COM ERRO" with
// withWords), asked through Confirma_Sim_Nao: true for Yes.
bool continueWithError(Prompter &prompter, const QString &key, bool withWords = false);
// The same question about a field: the box stands beside the field's row
// (the field, its caption and its description), not over it.
bool continueWithError(Prompter &prompter, const QString &key, const QWidget *field,
                       bool withWords = false);

// Focus moves made by a screen itself.  later() sends the focus once the
// current event is done, so that a field exit can return the focus without
// fighting the focus change under way; now() moves it at once.  While
// either is under way, busy() is true and the screen's focus handler should
// not judge the fields the focus leaves.
class QueuedFocus {
  public:
    explicit QueuedFocus(QObject *context) : context_(context) {}
    void later(QWidget *target);
    void now(QWidget *target);
    bool busy() const { return pending_ > 0; }

  private:
    QObject *context_;
    int pending_ = 0;
};

} // namespace zem
