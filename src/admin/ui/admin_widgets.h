#pragma once
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace zem {

// Small makers the administration screens share.

// A label with an object name.
QLabel *namedLabel(const QString &name, const QString &text, QWidget *parent);

// A named line edit holding at most maxLength characters, wide enough to
// show that many of the widest characters it may hold.
QLineEdit *namedEdit(const QString &name, int maxLength, QWidget *parent);

// A named push button, never the default button unless asked.
QPushButton *namedButton(const QString &name, const QString &text, QWidget *parent,
                         bool isDefault = false);

// Places a top-level screen in the middle of the desktop.
void centreOnDesktop(QWidget *screen);
// Places a screen in the middle of its parent window (of the desktop without one).
void centreOnParent(QWidget *screen);

// Title-bar buttons of the screens: system menu and minimise only.
void systemMenuAndMinimiseOnly(QWidget *screen);

} // namespace zem
