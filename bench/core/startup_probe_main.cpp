// zemreg_probed: the desktop program with the start-up probe, for
// bench_startup.
#include "app/desktop.h"
#include "startup_probe.h"

int main(int argc, char **argv) {
    return zem::runDesktop(argc, argv, zem::installStartupProbe);
}
