#pragma once

namespace zem {
class TF_GAMENU;
// Makes the program print "painted" at the main window's first paint and
// "login" when the start-up sequence reaches the login window (labels read
// from the database), then end.  The start-up benchmark times those two
// lines.
void installStartupProbe(TF_GAMENU &window);
} // namespace zem
