// zemreg: the desktop program.
#include "application.h"
#include "core/app_state.h"
#include "core/clock.h"
#include "core/first_start.h"
#include "core/session.h"
#include "core/settings.h"
#include "core/ui/main_window.h"
#include "core/ui/qt_prompter.h"
#include "screens.h"
#include "startup_probe.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
zem::Session *liveSession = nullptr;
// When the display goes away the toolkit ends the process with exit():
// close the connection first, as a normal close does, so the embedded
// engine does not shut down under an open attachment and hold its locks.
void closeSessionAtExit() {
    if (liveSession)
        liveSession->Desconecta_Banco();
}

// --version and --help answer without a display.  Returns true when the
// argument was one of them.
bool answeredOption(int argc, char **argv) {
    if (argc != 2)
        return false;
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("zemreg %s\n", zem::kProgramVersion);
        return true;
    }
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::printf("uso: zemreg [--version | --help]\n"
                    "Abre o programa de mesa; veja zemreg(1) e zemreg-cli(1).\n");
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv) {
    if (answeredOption(argc, argv))
        return 0;
    zem::Application app(argc, argv);
    zem::Settings settings = zem::Settings::forProgram(QCoreApplication::applicationDirPath());
    zem::Session session(settings);
    liveSession = &session;
    std::atexit(closeSessionAtExit);
    zem::SystemClock clock;
    zem::QtPrompter prompter;
    app.setPrompter(&prompter);
    zem::TF_GAMENU window(session, settings, prompter, clock);
    prompter.setParent(&window);
    zem::prepareFirstStart(settings, session, prompter, clock);
    zem::plugScreens(window);
    zem::installStartupProbe(window);
    window.show();
    const int rc = app.exec();
    session.Desconecta_Banco();
    liveSession = nullptr;
    return rc;
}
