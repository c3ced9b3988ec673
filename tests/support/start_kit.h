#pragma once
#include "core/clock.h"
#include "core/session.h"
#include "core/settings.h"
#include "support/scripted_prompter.h"

namespace zem::test {

// What a test of the program's start needs: settings read from the
// program's folder (or an installation's places), a session on them, a
// prompter answering from a script and a clock stopped on a fixed day.
// Taken apart with `auto &[settings, session, prompter, clock] = kit;`.
struct StartKit {
    explicit StartKit(const QString &programFolder) : settings(programFolder) {}
    explicit StartKit(const Places &places) : settings(places) {}

    Settings settings;
    Session session{settings};
    ScriptedPrompter prompter;
    FixedClock clock{QDate(2026, 12, 16)};
};

} // namespace zem::test
