#pragma once
#include <functional>

namespace zem {
class TF_GAMENU;
// Runs the desktop program to its end and gives its exit code: the
// settings beside the executable, the database session, and the main
// window with every screen plugged in.  `beforeShow` sees the main window
// just before it is shown (a benchmark watches it there).
int runDesktop(int &argc, char **argv, const std::function<void(TF_GAMENU &)> &beforeShow = {});
} // namespace zem
