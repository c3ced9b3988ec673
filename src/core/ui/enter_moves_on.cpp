#include "enter_moves_on.h"
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

namespace zem {

bool enterMovesOn(QWidget *screen, QKeyEvent *e) {
    if (e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter)
        return false;
    QWidget *from = QApplication::focusWidget();
    if (auto *button = qobject_cast<QPushButton *>(from)) {
        button->click();
        return true;
    }
    // The next control of the screen's tab order that takes the focus.
    QWidget *start = from && screen->isAncestorOf(from) ? from : screen;
    for (QWidget *w = start->nextInFocusChain(); w && w != start; w = w->nextInFocusChain()) {
        if (w != screen && screen->isAncestorOf(w) && w->isVisible() && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus) && w->window() == screen->window()) {
            w->setFocus(Qt::TabFocusReason);
            break;
        }
    }
    return true;
}

} // namespace zem
