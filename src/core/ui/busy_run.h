#pragma once
#include "core/prompter.h"
#include <QElapsedTimer>
#include <QPointer>
#include <QtGlobal>
#include <initializer_list>
#include <vector>

class QProgressBar;
class QWidget;

namespace zem {

// A long run on the user-interface thread (consistency, export, remittance
// import).  While the object lives the busy cursor is shown and the given
// controls are disabled, so that the events the run lets through cannot
// start a second run or leave the screen; the engine's progress callback
// calls progress(), which moves a bar and lets the screen repaint.  The
// controls get back the enabled state they had.
class BusyRun {
  public:
    explicit BusyRun(std::initializer_list<QWidget *> controls);
    ~BusyRun();
    BusyRun(const BusyRun &) = delete;
    BusyRun &operator=(const BusyRun &) = delete;

    // Sets the bar to done out of total and processes pending events; a
    // fast engine calls this per record, so the events are let through at
    // most every few milliseconds, and always for the first and last call.
    void progress(QProgressBar *bar, qint64 done, qint64 total);

    // Shows the normal cursor while it lives: a box or a dialog opened in
    // the middle of a run is used with the ordinary pointer.
    class Pause {
      public:
        Pause();
        ~Pause();
        Pause(const Pause &) = delete;
        Pause &operator=(const Pause &) = delete;
    };

  private:
    std::vector<std::pair<QPointer<QWidget>, bool>> controls_;
    QElapsedTimer sinceEvents_;
};

// A prompter that shows the normal cursor while its boxes and dialogs are
// up, for the engines that ask questions in the middle of a run.
class PausingPrompter : public Prompter {
  public:
    explicit PausingPrompter(Prompter &inner) : inner_(inner) {}
    void message(BoxKind kind, const QString &text) override;
    bool confirm(const QString &text) override;
    bool confirmBeside(const QString &text, const QRect &keepClear) override;
    QString openFile(const QString &caption, const QString &folder, const QString &filter) override;
    QString saveFile(const QString &caption, const QString &folder, const QString &filter) override;
    QString chooseFolder(const QString &caption, const QString &folder) override;

  private:
    Prompter &inner_;
};

} // namespace zem
