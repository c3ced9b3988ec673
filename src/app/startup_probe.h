#pragma once

namespace zem {
class TF_GAMENU;
// With ZEMREG_STARTUP_PROBE=1 in the environment the program prints
// "painted" at the main window's first paint and "login" when the start-up
// sequence reaches the login window (labels read from the database), then
// ends.  The start-up benchmark times those two lines.
void installStartupProbe(TF_GAMENU &window);
} // namespace zem
