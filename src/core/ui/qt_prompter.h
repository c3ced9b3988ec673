#pragma once
#include "core/prompter.h"
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace zem {

// The desktop program's prompter: real message boxes and file dialogs.
class QtPrompter : public Prompter {
  public:
    explicit QtPrompter(QWidget *parent = nullptr) : parent_(parent) {}
    void setParent(QWidget *p) { parent_ = p; }
    void message(BoxKind kind, const QString &text) override;
    bool confirm(const QString &text) override;
    bool confirmBeside(const QString &text, const QRect &keepClear) override;
    QString openFile(const QString &caption, const QString &folder, const QString &filter) override;
    QString saveFile(const QString &caption, const QString &folder, const QString &filter) override;
    QString chooseFolder(const QString &caption, const QString &folder) override;

    // How long a box stays deaf to keys once it is on the screen, in
    // milliseconds: keys typed ahead, before the user could see the box,
    // are not taken as its answer.
    void setAnswerGuard(int milliseconds) { guardMs_ = milliseconds; }

  private:
    bool ask(const QString &text, const QRect &keepClear);

    QWidget *parent_;
    int guardMs_ = 400;
};

// Delivers the events already waiting and drops the keys among them: keys
// typed while the program was busy were meant for the screen under a box
// that is about to open, not for the box.  Timers are left for later.
void dropTypedAhead();

// Where a box of that size stands beside keepClear on the screen: below it
// when it fits, else above it, else as low as the screen allows; left
// edges aligned, inside the screen.  The size includes the window frame.
QPoint besidePosition(const QRect &keepClear, const QSize &box, const QRect &screen);

// The row a field stands on, in screen coordinates: the field and the
// visible widgets beside it (its caption, its description), so that a
// question about the field can keep clear of all of them.
QRect rowAround(const QWidget *field);

// Box texts use "\r" for a line break inside the box.
QString boxText(const QString &text);

// A filter in "Description|*.EXT" pairs written the toolkit's way
// ("Description (*.EXT)"); a filter already so written is kept.
QString qtFileFilter(const QString &filter);

} // namespace zem
