/*
 * Shows a busy state while a long run holds the UI thread. BusyRun disables controls and sets the
 * wait cursor for its lifetime, and throttles event processing. Pause and PausingPrompter put the
 * arrow back while a box is up.
 */
#include "busy_run.h"
#include <QApplication>
#include <QProgressBar>
#include <QWidget>
#include <limits>

namespace zem {

namespace {
// Often enough for the bar to move smoothly, rarely enough to cost nothing
// against a record's work.
constexpr qint64 kEventIntervalMs = 40;
} // namespace

BusyRun::BusyRun(std::initializer_list<QWidget *> controls) {
    for (QWidget *w : controls) {
        if (!w)
            continue;
        // QPointer lets the destructor skip a control deleted during the run.
        controls_.emplace_back(w, w->isEnabled());
        w->setEnabled(false);
    }
    // Override cursors stack, so each set here or in Pause is undone by exactly one restore.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

BusyRun::~BusyRun() {
    QApplication::restoreOverrideCursor();
    for (auto &[w, enabled] : controls_) {
        if (w)
            w->setEnabled(enabled);
    }
}

void BusyRun::progress(QProgressBar *bar, qint64 done, qint64 total) {
    // The first call (timer not yet started) and a final call with done >= total always pass the
    // throttle.
    const bool edge = !sinceEvents_.isValid() || done >= total;
    if (!edge && sinceEvents_.elapsed() < kEventIntervalMs)
        return;
    if (bar) {
        // A bar counts in int; very long runs are shown in proportion.
        constexpr qint64 kMax = std::numeric_limits<int>::max();
        // For example, a total of 5,000,000,000 gives scale 3 and a maximum of 1,666,666,666.
        const qint64 scale = total > kMax ? total / kMax + 1 : 1;
        bar->setMaximum(int(qMax<qint64>(total, 0) / scale));
        // done is clamped into 0..total, and a negative total counts as 0.
        bar->setValue(int(qBound<qint64>(0, done, qMax<qint64>(total, 0)) / scale));
    }
    QCoreApplication::processEvents();
    // The timer restarts after processing, so the interval is measured from the end of the event
    // work.
    sinceEvents_.start();
}

BusyRun::Pause::Pause() {
    QApplication::setOverrideCursor(Qt::ArrowCursor);
}

BusyRun::Pause::~Pause() {
    QApplication::restoreOverrideCursor();
}

void PausingPrompter::message(BoxKind kind, const QString &text) {
    // The pause ends when the inner call returns, which brings the wait cursor back.
    BusyRun::Pause pause;
    inner_.message(kind, text);
}

bool PausingPrompter::confirm(const QString &text) {
    BusyRun::Pause pause;
    return inner_.confirm(text);
}

bool PausingPrompter::confirmBeside(const QString &text, const QRect &keepClear) {
    BusyRun::Pause pause;
    return inner_.confirmBeside(text, keepClear);
}

QString PausingPrompter::openFile(const QString &caption, const QString &folder,
                                  const QString &filter) {
    BusyRun::Pause pause;
    return inner_.openFile(caption, folder, filter);
}

QString PausingPrompter::saveFile(const QString &caption, const QString &folder,
                                  const QString &filter) {
    BusyRun::Pause pause;
    return inner_.saveFile(caption, folder, filter);
}

QString PausingPrompter::chooseFolder(const QString &caption, const QString &folder) {
    BusyRun::Pause pause;
    return inner_.chooseFolder(caption, folder);
}

} // namespace zem
