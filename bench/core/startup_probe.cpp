/*
 * Installs on the main window an application-wide event filter that prints "painted" once, at the
 * first paint of any widget in that window, and replaces the window's login step with one that
 * prints "login" and ends the program. Both lines are flushed at once so the reader of the pipe
 * times them as they happen.
 */
#include "startup_probe.h"
#include "app/main_window.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <cstdio>

namespace zem {

namespace {
class FirstPaint : public QObject {
  public:
    FirstPaint(QWidget *window) : QObject(window), window_(window) {}
    bool eventFilter(QObject *o, QEvent *e) override {
        if (e->type() == QEvent::Paint && !done_ && o->isWidgetType() &&
            static_cast<QWidget *>(o)->window() == window_) {
            done_ = true;
            std::puts("painted");
            std::fflush(stdout);
        }
        return QObject::eventFilter(o, e);
    }

  private:
    QWidget *window_;
    bool done_ = false;

  public:
    bool painted() const { return done_; }
};
} // namespace

void installStartupProbe(TF_GAMENU &window) {
    auto *probe = new FirstPaint(&window);
    qApp->installEventFilter(probe);
    window.showLogin = [probe] {
        // The login window opens over a painted main window.
        QElapsedTimer waited;
        waited.start();
        // Waits at most five seconds for that first paint, so "login" never comes before "painted"
        // unless the paint is late.
        while (!probe->painted() && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        std::puts("login");
        std::fflush(stdout);
        return false; // ends the program
    };
}

} // namespace zem
