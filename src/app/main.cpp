// zemreg: the desktop program.
#include "application.h"
#include "core/clock.h"
#include "core/session.h"
#include "core/settings.h"
#include "core/ui/main_window.h"
#include "core/ui/qt_prompter.h"
#include "screens.h"
#include "startup_probe.h"

int main(int argc, char **argv) {
    zem::Application app(argc, argv);
    zem::Settings settings(QCoreApplication::applicationDirPath());
    zem::Session session(settings);
    zem::SystemClock clock;
    zem::QtPrompter prompter;
    app.setPrompter(&prompter);
    zem::TF_GAMENU window(session, settings, prompter, clock);
    prompter.setParent(&window);
    zem::plugScreens(window);
    zem::installStartupProbe(window);
    window.show();
    const int rc = app.exec();
    session.desconectaBanco();
    return rc;
}
