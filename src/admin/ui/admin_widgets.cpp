/*
 * Small factories shared by the administration screens. Each one creates a widget owned by the
 * given parent and sets its object name. The placement helpers fit a screen to its contents first
 * and then centre it, on the primary screen's free area or on its parent's window.
 */
#include "admin_widgets.h"
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace zem {

QLabel *namedLabel(const QString &name, const QString &text, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

QLineEdit *namedEdit(const QString &name, int maxLength, QWidget *parent) {
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setMaxLength(maxLength);
    // Short code fields show their widest text ("W"s); long name fields a
    // full line of capitals, which most names stay within.
    const QFontMetrics fm(e->font());
    // Example: maxLength 4 measures "WWWW", and maxLength 30 measures thirty "N"s. Each adds 16
    // pixels for the frame.
    const QChar sample = maxLength <= 8 ? u'W' : u'N';
    e->setMinimumWidth(fm.horizontalAdvance(QString(maxLength, sample)) + 16);
    return e;
}

QPushButton *namedButton(const QString &name, const QString &text, QWidget *parent,
                         bool isDefault) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    // With autoDefault also false, a button that is not the default does not become the default
    // when it takes the focus.
    b->setAutoDefault(isDefault);
    b->setDefault(isDefault);
    return b;
}

void centreOnDesktop(QWidget *screen) {
    // The size is fixed before rect() is read, so the centring uses the final size.
    screen->adjustSize();
    if (QScreen *s = QGuiApplication::primaryScreen())
        screen->move(s->availableGeometry().center() - screen->rect().center());
}

void centreOnParent(QWidget *screen) {
    // window() climbs to the top-level window, so a screen whose parent is a child widget still
    // centres on the whole window.
    QWidget *p = screen->parentWidget() ? screen->parentWidget()->window() : nullptr;
    if (!p) {
        centreOnDesktop(screen);
        return;
    }
    screen->adjustSize();
    screen->move(p->geometry().center() - screen->rect().center());
}

void systemMenuAndMinimiseOnly(QWidget *screen) {
    screen->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint);
}

} // namespace zem
