#pragma once

namespace zem {
class TF_GAMENU;
// Connects the menu entries to the screens of every subsystem.
void plugScreens(TF_GAMENU &window);
} // namespace zem
