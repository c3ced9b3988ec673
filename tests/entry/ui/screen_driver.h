#pragma once
// Drives a screen from a test as a user would: keys go to the widget that
// has the focus, and after each the queued work they started runs.
#include <QApplication>
#include <QLineEdit>
#include <QPalette>
#include <QTableWidget>
#include <QtTest>

namespace zem::test {

// The application the widgets need, made once per program under name.
inline void ensureApplication(const char *name) {
    if (QApplication::instance())
        return;
    static int argc = 1;
    static char *argv[] = {const_cast<char *>(name), nullptr};
    new QApplication(argc, argv);
}

// The rows of a grid as a user reads them, cells joined by "|"; a cell
// without an item reads "<none>".
inline QStringList gridRows(const QTableWidget *grid) {
    QStringList out;
    for (int r = 0; r < grid->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < grid->columnCount(); ++c)
            cells << (grid->item(r, c) ? grid->item(r, c)->text() : QStringLiteral("<none>"));
        out << cells.join(u'|');
    }
    return out;
}

// SettleRounds passes of the event loop let the queued work of a key run:
// a screen whose keys chain several queued steps needs more of them.
template <int SettleRounds> struct ScreenDriver {
    static void settle() {
        for (int i = 0; i < SettleRounds; ++i)
            QCoreApplication::processEvents();
    }
    static QWidget *focused() { return QApplication::focusWidget(); }
    static QString focusName() {
        return focused() ? focused()->objectName() : QStringLiteral("<none>");
    }
    static void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(focused(), k, m);
        settle();
    }
    static void tab() { key(Qt::Key_Tab); }
    static void type(const QString &text) {
        QTest::keyClicks(focused(), text);
        settle();
    }
    // Painted as a field in error: white on red.
    static bool red(const QLineEdit *e) {
        return e->palette().color(QPalette::Base) == QColor(Qt::red) &&
               e->palette().color(QPalette::Text) == QColor(Qt::white);
    }
};

} // namespace zem::test
