#pragma once
#include <QPointer>
#include <QString>
#include <QValidator>

class QKeyEvent;
class QLineEdit;
class QWidget;

namespace zem {

// Field helpers the screens share: the digits-only filter, the red
// painting of a field in error, the sizing of a field to its widest text,
// and the focus moves a screen makes itself.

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

// Whether a focus move from old to now goes between the screen's own
// controls (now may be the screen itself): a message box opening or
// closing, or the window losing activation, is not such a move.
bool isMoveWithin(const QWidget *screen, const QWidget *old, const QWidget *now);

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
