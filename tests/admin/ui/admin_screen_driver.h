#pragma once
// Drives the administration screens: shown and active like a user's
// window, buttons pressed from the keyboard, modal screens answered from a
// timer while their own event loop runs.
#include "entry/ui/screen_driver.h"
#include "support/qt_printers.h"
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace zem::test {

struct AdminDriver : ScreenDriver<3> {
    static bool showActive(QWidget *w) {
        w->show();
        w->activateWindow();
        return QTest::qWaitForWindowActive(w);
    }
    // Types text as keys, letters outside ASCII (accents) included.
    static void typeText(const QString &text) {
        for (QChar c : text) {
            if (c.unicode() < 128)
                QTest::keyClick(focused(), char(c.unicode()));
            else
                QTest::sendKeyEvent(QTest::Click, focused(), Qt::Key_unknown, QString(c),
                                    Qt::NoModifier);
        }
        settle();
    }
    // A button pressed as a user does with the keyboard: focus, then Space.
    static void press(QPushButton *b) {
        b->setFocus(Qt::TabFocusReason);
        key(Qt::Key_Space);
    }
    // Runs drive on the next modal window to open other than `current`,
    // once it is active.
    static void whenModal(std::function<void(QWidget *)> drive, QWidget *current = nullptr) {
        QTimer::singleShot(0, [drive, current] {
            QWidget *w = QApplication::activeModalWidget();
            if (!w || w == current) {
                whenModal(drive, current);
                return;
            }
            w->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(w));
            // Its focus arrives once the activation has been handled.
            EXPECT_TRUE(QTest::qWaitFor([w] {
                QWidget *f = QApplication::focusWidget();
                return f && (f == w || w->isAncestorOf(f));
            }));
            drive(w);
        });
    }
    template <class T> static T *child(QWidget *w, const char *name) {
        T *c = w->findChild<T *>(QString::fromLatin1(name));
        if (!c)
            ADD_FAILURE() << "no control " << name;
        return c;
    }
};

} // namespace zem::test
