/*
 * The Qt side of the prompter: message and confirmation boxes and file and folder dialogs, owned
 * by parent_ or else by the active window. Each box first runs dropTypedAhead, then shows as a
 * GuardedBox that ignores its keys for guardMs_ after showing. For confirmBeside, the box also
 * places itself beside a given rectangle through besidePosition, and rowAround gives the row of a
 * field. File dialogs turn a pipe-separated filter into Qt form through qtFileFilter.
 */
#include "qt_prompter.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <algorithm>

namespace zem {

QString boxText(const QString &text) {
    QString t = text;
    // "\r\n" is replaced first so it becomes one newline, not two; any lone "\r" then becomes
    // "\n".
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    return t;
}

static QWidget *owner(QWidget *p) {
    return p ? p : QApplication::activeWindow();
}

namespace {

bool isKeyEvent(QEvent::Type t) {
    return t == QEvent::KeyPress || t == QEvent::KeyRelease || t == QEvent::ShortcutOverride ||
           t == QEvent::Shortcut;
}

class KeySwallower : public QObject {
  protected:
    bool eventFilter(QObject *, QEvent *e) override { return isKeyEvent(e->type()); }
};

// A message box that takes no key until it has been on the screen for a
// moment, and that can stand beside a field instead of over the window.
class GuardedBox : public QMessageBox {
  public:
    GuardedBox(QWidget *parent, int guardMs, const QRect &keepClear)
        : QMessageBox(parent), guardMs_(guardMs), keepClear_(keepClear) {
        // Installed on the application, the filter sees key events for every widget, including the
        // box's own buttons, before those widgets do.
        qApp->installEventFilter(this);
    }
    ~GuardedBox() override { qApp->removeEventFilter(this); }

  protected:
    void showEvent(QShowEvent *e) override {
        QMessageBox::showEvent(e); // gives the box its final size
        shown_.start();
        if (!keepClear_.isValid())
            return;
        const QScreen *screen = QGuiApplication::screenAt(keepClear_.center());
        if (!screen)
            screen = this->screen();
        const int titleBar = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
        // The title bar height is added because besidePosition places the whole framed window, not
        // only its contents.
        const QPoint frame =
            besidePosition(keepClear_, size() + QSize(0, titleBar), screen->availableGeometry());
        // Until the window manager has framed the box its position is that
        // of its contents, under the title bar.
        const bool framed = frameGeometry().height() > height();
        move(frame + QPoint(0, framed ? 0 : titleBar));
    }

    bool eventFilter(QObject *watched, QEvent *e) override {
        if (isKeyEvent(e->type())) {
            auto *w = qobject_cast<QWidget *>(watched);
            // Keys are dropped only for widgets inside this box, from before it is shown until
            // guardMs_ after; keys for other windows pass.
            if (w && w->window() == this && (!shown_.isValid() || shown_.elapsed() < guardMs_))
                return true;
        }
        return QMessageBox::eventFilter(watched, e);
    }

  private:
    int guardMs_;
    QRect keepClear_;
    QElapsedTimer shown_;
};

} // namespace

void dropTypedAhead() {
    KeySwallower swallower;
    qApp->installEventFilter(&swallower);
    // Pending input is delivered now while the swallower eats every key, so keys typed before the
    // box opens do not answer it.
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::X11ExcludeTimers);
    qApp->removeEventFilter(&swallower);
}

QPoint besidePosition(const QRect &keepClear, const QSize &box, const QRect &screen) {
    constexpr int kGap = 6;
    // x follows the rectangle's left edge, clamped to keep the box on screen; on a screen narrower
    // than the box, x is the screen's left edge.
    const int x = std::clamp(keepClear.left(), screen.left(),
                             std::max(screen.left(), screen.right() + 1 - box.width()));
    const int below = keepClear.bottom() + 1 + kGap;
    // QRect's right and bottom are inclusive, hence the +1. With rectangle bottom 500, a box 120
    // high and screen bottom 767: below is 507, and 627 ≤ 768 fits.
    if (below + box.height() <= screen.bottom() + 1)
        return {x, below};
    const int above = keepClear.top() - kGap - box.height();
    if (above >= screen.top())
        return {x, above};
    // When neither side fits, the box goes as low as the screen allows and covers the row, or to
    // the top if it is taller than the screen.
    return {x, std::max(screen.top(), screen.bottom() + 1 - box.height())};
}

QRect rowAround(const QWidget *field) {
    if (!field)
        return {};
    const QWidget *parent = field->parentWidget();
    const auto global = [](const QWidget *w) {
        return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
    };
    QRect row = global(field);
    if (!parent)
        return row;
    const int middle = row.center().y();
    // Siblings whose vertical extent covers the field's middle count as the same row, so labels
    // and buttons beside the field are kept clear too; hidden widgets and separate windows are
    // skipped.
    for (const QObject *o : parent->children()) {
        const auto *w = qobject_cast<const QWidget *>(o);
        if (!w || w == field || !w->isVisible() || w->isWindow())
            continue;
        const QRect r = global(w);
        if (r.top() <= middle && middle <= r.bottom())
            row = row.united(r);
    }
    return row;
}

void QtPrompter::message(BoxKind kind, const QString &text) {
    dropTypedAhead();
    // An invalid rectangle makes showEvent return before moving the box.
    GuardedBox box(owner(parent_), guardMs_, QRect());
    box.setWindowTitle(QApplication::applicationDisplayName());
    box.setText(boxText(text));
    switch (kind) {
    case BoxKind::Error:
        box.setIcon(QMessageBox::Critical);
        box.setWindowTitle(QStringLiteral("Erro"));
        break;
    case BoxKind::Information:
        box.setIcon(QMessageBox::Information);
        box.setWindowTitle(QStringLiteral("Informação"));
        break;
    case BoxKind::Warning:
        box.setIcon(QMessageBox::Warning);
        box.setWindowTitle(QStringLiteral("Aviso"));
        break;
    case BoxKind::Plain:
        box.setIcon(QMessageBox::NoIcon);
        break;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

bool QtPrompter::confirm(const QString &text) {
    return ask(text, QRect());
}

bool QtPrompter::confirmBeside(const QString &text, const QRect &keepClear) {
    return ask(text, keepClear);
}

bool QtPrompter::ask(const QString &text, const QRect &keepClear) {
    dropTypedAhead();
    GuardedBox box(owner(parent_), guardMs_, keepClear);
    box.setWindowTitle(QStringLiteral("Confirmação"));
    box.setIcon(QMessageBox::Question);
    box.setText(boxText(text));
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("&Sim"));
    box.button(QMessageBox::No)->setText(QStringLiteral("&Não"));
    // No is the default, so an Enter that gets past the guard does not confirm.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

QString qtFileFilter(const QString &filter) {
    // A filter without a pipe is taken as already in Qt form.
    if (!filter.contains(u'|'))
        return filter;
    // "Description|*.EXT;*.OTHER|..." pairs: Qt wants "Description (*.EXT *.OTHER)".
    const QStringList parts = filter.split(u'|');
    QStringList out;
    // Parts are taken two at a time, and an odd trailing part is dropped. For example,
    // "Texto|*.TXT;*.CSV" gives "Texto (*.TXT *.CSV)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString patterns = parts.at(i + 1).split(u';', Qt::SkipEmptyParts).join(u' ');
        const QString description = parts.at(i).trimmed();
        // A description that already ends with its patterns in brackets does not get them twice.
        out << (description.endsWith(QStringLiteral("(") + patterns + QStringLiteral(")"))
                    ? description
                    : description + QStringLiteral(" (") + patterns + QStringLiteral(")"));
    }
    return out.join(QStringLiteral(";;"));
}

namespace {

// A file dialog opened in folder, which may end with the file name to
// propose; a single "*.EXT" pattern is the extension added to a name typed
// without one.
QString runFileDialog(QWidget *parent, const QString &caption, const QString &folder,
                      const QString &filter, QFileDialog::AcceptMode mode) {
    QFileDialog dialog(parent, caption);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
    const QString qtFilter = qtFileFilter(filter);
    dialog.setNameFilter(qtFilter);
    const int star = int(qtFilter.indexOf(QStringLiteral("*.")));
    if (star >= 0) {
        // The text after the first "*." up to a space, bracket or semicolon: "Texto (*.TXT *.CSV)"
        // gives "TXT", while "*.*" gives "*" and no suffix is set.
        const QString ext =
            qtFilter.mid(star + 2).section(QRegularExpression(QStringLiteral("[ );]")), 0, 0);
        if (!ext.isEmpty() && !ext.contains(u'*'))
            dialog.setDefaultSuffix(ext);
    }
    const QFileInfo where(folder);
    // A folder that exists, or an empty path, opens as the directory; any other path is split into
    // its folder and a proposed file name.
    if (where.isDir() || folder.isEmpty()) {
        dialog.setDirectory(folder);
    } else {
        dialog.setDirectory(where.absolutePath());
        dialog.selectFile(where.fileName());
    }
    // Cancel yields an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

} // namespace

QString QtPrompter::openFile(const QString &caption, const QString &folder, const QString &filter) {
    return runFileDialog(owner(parent_), caption, folder, filter, QFileDialog::AcceptOpen);
}

QString QtPrompter::saveFile(const QString &caption, const QString &folder, const QString &filter) {
    return runFileDialog(owner(parent_), caption, folder, filter, QFileDialog::AcceptSave);
}

QString QtPrompter::chooseFolder(const QString &caption, const QString &folder) {
    return QFileDialog::getExistingDirectory(owner(parent_), caption, folder);
}

} // namespace zem
