// zemreg: the desktop program.
#include "core/app_state.h"
#include "desktop.h"

#include <cstdio>
#include <cstring>

namespace {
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
    return zem::runDesktop(argc, argv);
}
