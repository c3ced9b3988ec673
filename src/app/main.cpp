// zemreg: the desktop program.
#include "desktop.h"

int main(int argc, char **argv) {
    return zem::runDesktop(argc, argv);
}
