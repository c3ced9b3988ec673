// zemreg: the desktop program.
#include "application.h"
#include "core/clock.h"
#include "core/session.h"
#include "core/settings.h"
#include "core/ui/main_window.h"
#include "core/ui/qt_prompter.h"
#include "core/ui/translations.h"
#include "screens.h"
#include "startup_probe.h"

#include <cstdlib>

namespace {
zem::Session *liveSession = nullptr;
// When the display goes away the toolkit ends the process with exit():
// close the connection first, as a normal close does, so the embedded
// engine does not shut down under an open attachment and hold its locks.
void closeSessionAtExit() {
    if (liveSession)
        liveSession->Desconecta_Banco();
}
} // namespace

int main(int argc, char **argv) {
    zem::Application app(argc, argv);
    // Without the translations the toolkit's own texts stay in English.
    zem::installToolkitTranslations(app);
    zem::Settings settings(QCoreApplication::applicationDirPath());
    zem::Session session(settings);
    liveSession = &session;
    std::atexit(closeSessionAtExit);
    zem::SystemClock clock;
    zem::QtPrompter prompter;
    app.setPrompter(&prompter);
    zem::TF_GAMENU window(session, settings, prompter, clock);
    prompter.setParent(&window);
    zem::plugScreens(window);
    zem::installStartupProbe(window);
    window.show();
    const int rc = app.exec();
    session.Desconecta_Banco();
    liveSession = nullptr;
    return rc;
}
