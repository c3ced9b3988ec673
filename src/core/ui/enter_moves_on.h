#pragma once

class QKeyEvent;
class QWidget;

namespace zem {

// Enter moves the focus to the screen's next control; on a push button it
// clicks the button instead.  Screens call it from their key handler: true
// when the key was Enter and has been dealt with.
bool enterMovesOn(QWidget *screen, QKeyEvent *e);

// Enter on a push button of the screen that has the focus presses it, as
// Space does, whatever the screen does with Enter in its fields.  Covers
// the buttons the screen holds when it is called.
void enterPressesButtons(QWidget *screen);

} // namespace zem
