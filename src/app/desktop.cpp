#include "desktop.h"
#include "application.h"
#include "core/clock.h"
#include "core/first_start.h"
#include "core/session.h"
#include "core/settings.h"
#include "core/ui/qt_prompter.h"
#include "core/ui/translations.h"
#include "main_window.h"
#include "screens.h"

#include <cstdlib>

namespace zem {

namespace {
Session *liveSession = nullptr;
// When the display goes away the toolkit ends the process with exit():
// close the connection first, as a normal close does, so the embedded
// engine does not shut down under an open attachment and hold its locks.
void closeSessionAtExit() {
    if (liveSession)
        liveSession->Desconecta_Banco();
}
} // namespace

int runDesktop(int &argc, char **argv, const std::function<void(TF_GAMENU &)> &beforeShow) {
    Application app(argc, argv);
    // Without the translations the toolkit's own texts stay in English.
    installToolkitTranslations(app);
    Settings settings = Settings::forProgram(QCoreApplication::applicationDirPath());
    Session session(settings);
    liveSession = &session;
    std::atexit(closeSessionAtExit);
    SystemClock clock;
    QtPrompter prompter;
    app.setPrompter(&prompter);
    TF_GAMENU window(session, settings, prompter, clock);
    prompter.setParent(&window);
    prepareFirstStart(settings, session, prompter.notices(), clock);
    plugScreens(window);
    if (beforeShow)
        beforeShow(window);
    window.show();
    const int rc = app.exec();
    session.Desconecta_Banco();
    liveSession = nullptr;
    return rc;
}

} // namespace zem
