/*
 * Enter handling for screens: enterMovesOn is called from a screen's key handler and either clicks
 * the focused push button or walks the focus chain to the next tab-focusable control inside the
 * screen. enterPressesButtons instead puts one shared filter on all of the screen's current
 * buttons, so Enter clicks them directly.
 */
#include "enter_moves_on.h"
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

namespace zem {

namespace {

bool isEnter(const QKeyEvent *e) {
    return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
}

// Presses the button it watches when Enter reaches it.
class EnterPresses : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::KeyPress || !isEnter(static_cast<QKeyEvent *>(event)))
            return false;
        // The cast holds because enterPressesButtons installs this filter only on push buttons;
        // Enter is consumed even when the button is disabled.
        auto *button = static_cast<QPushButton *>(watched);
        if (button->isEnabled())
            button->click();
        return true;
    }
};

} // namespace

bool enterMovesOn(QWidget *screen, QKeyEvent *e) {
    if (!isEnter(e))
        return false;
    QWidget *from = QApplication::focusWidget();
    if (auto *button = qobject_cast<QPushButton *>(from)) {
        button->click();
        return true;
    }
    // The next control of the screen's tab order that takes the focus.
    QWidget *start = from && screen->isAncestorOf(from) ? from : screen;
    // The walk stops on coming back to where it started, so a screen with no eligible control
    // keeps its focus but still reports Enter as handled.
    for (QWidget *w = start->nextInFocusChain(); w && w != start; w = w->nextInFocusChain()) {
        if (w != screen && screen->isAncestorOf(w) && w->isVisible() && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus) && w->window() == screen->window()) {
            w->setFocus(Qt::TabFocusReason);
            break;
        }
    }
    return true;
}

void enterPressesButtons(QWidget *screen) {
    auto *filter = new EnterPresses(screen);
    for (QPushButton *b : screen->findChildren<QPushButton *>())
        b->installEventFilter(filter);
}

} // namespace zem
