/*
 * Shared field behaviour. Digits-only line edits get a DigitsValidator and a dynamic property, and
 * the screen's key filter calls handleDigitKey for fields that isDigitsOnly reports. paintFlag and
 * paintedRed both treat a red Base colour as the error mark. QueuedFocus counts focus moves in
 * flight so focus handlers can tell them from the user's.
 */
#include "core/ui/field_helpers.h"
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

namespace zem {

namespace {

const char *const kDigitsOnlyProperty = "zemDigitsOnly";

} // namespace

bool isAsciiDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

QString onlyDigits(const QString &s) {
    QString out;
    for (QChar c : s)
        if (isAsciiDigit(c))
            out += c;
    return out;
}

QValidator::State DigitsValidator::validate(QString &input, int &pos) const {
    QString digits;
    // Each non-digit removed before the cursor moves it one place left, so the cursor keeps its
    // place in the text: "1a2" with pos 3 becomes "12" with pos 2.
    int newPos = pos;
    for (int i = 0; i < input.size(); ++i) {
        if (isAsciiDigit(input[i]))
            digits += input[i];
        else if (i < pos)
            --newPos;
    }
    input = digits;
    pos = newPos;
    return Acceptable;
}

bool discardedInDigitField(const QKeyEvent *e) {
    if (e->key() == Qt::Key_Backspace)
        return false;
    if (e->modifiers() & Qt::ControlModifier) {
        if (e->key() == Qt::Key_C || e->key() == Qt::Key_V || e->key() == Qt::Key_A)
            return false;
        // Any other Ctrl+letter is discarded; Ctrl with a key that is not a letter is let through.
        return e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z;
    }
    const QString t = e->text();
    if (t.isEmpty())
        return false;
    const QChar c = t.at(0);
    // Non-printable text, such as a tab, is left to the field's own handling.
    return c.isPrint() ? !isAsciiDigit(c) : false;
}

bool isPaste(const QKeyEvent *e) {
    return (e->modifiers() & Qt::ControlModifier && e->key() == Qt::Key_V) ||
           (e->modifiers() & Qt::ShiftModifier && e->key() == Qt::Key_Insert);
}

void makeDigitsOnly(QLineEdit *edit) {
    edit->setValidator(new DigitsValidator(edit));
    edit->setProperty(kDigitsOnlyProperty, true);
}

bool isDigitsOnly(const QLineEdit *edit) {
    return edit->property(kDigitsOnlyProperty).toBool();
}

bool handleDigitKey(QLineEdit *edit, const QKeyEvent *e) {
    if (isPaste(e)) {
        // insert replaces any selection and puts only the clipboard's digits at the cursor;
        // returning true keeps the default paste from also running.
        edit->insert(onlyDigits(QApplication::clipboard()->text()));
        return true;
    }
    return discardedInDigitField(e);
}

void paintFlag(QWidget *field, const QString &flag) {
    const bool error = flag != QLatin1String("0");
    const QPalette normal = QApplication::palette(field);
    QPalette p = field->palette();
    p.setColor(QPalette::Base, error ? QColor(Qt::red) : normal.color(QPalette::Base));
    p.setColor(QPalette::Text, error ? QColor(Qt::white) : normal.color(QPalette::Text));
    field->setPalette(p);
}

bool paintedRed(const QWidget *field) {
    return field->palette().color(QPalette::Base) == QColor(Qt::red);
}

QString upperCased(const QString &text) {
    return text.toUpper();
}

int fittingWidth(QLineEdit *edit, const QString &widest) {
    const QFontMetrics fm(edit->font());
    QStyleOptionFrame opt;
    opt.initFrom(edit);
    opt.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit);
    // The text's advance plus a few fixed pixels of inner margin; the style then adds the frame
    // around that contents size.
    const QSize contents(fm.horizontalAdvance(widest) + 2 * 2 + 4, fm.height());
    return edit->style()->sizeFromContents(QStyle::CT_LineEdit, &opt, contents, edit).width();
}

bool isMoveWithin(const QWidget *screen, const QWidget *old, const QWidget *now) {
    return old && now && screen->isAncestorOf(old) && (now == screen || screen->isAncestorOf(now));
}

void QueuedFocus::later(QWidget *target) {
    // A counter rather than a flag lets queued moves overlap: busy stays true until the last one
    // has run.
    ++pending_;
    QMetaObject::invokeMethod(
        context_,
        [this, w = QPointer<QWidget>(target)] {
            // The QPointer is null if the target was deleted before the queued call ran; the count
            // still drops.
            if (w)
                w->setFocus(Qt::OtherFocusReason);
            --pending_;
        },
        Qt::QueuedConnection);
}

void QueuedFocus::now(QWidget *target) {
    ++pending_;
    target->setFocus(Qt::OtherFocusReason);
    --pending_;
}

} // namespace zem
