#include "screens.h"
#include "core/ui/main_window.h"

namespace zem {

void plugScreens(TF_GAMENU &window) {
    (void)window;
}

} // namespace zem
