// A program that leaks on purpose, for the sanitizer build only: it opens an
// embedded database (so the engine and its plugins are loaded, as in every
// database test) and then drops the only pointer to a block of its own.
// The suite expects LeakSanitizer to report that block; if the leak check
// were switched off or broken by the options the tests run with, this
// probe would stay silent and its test would fail.
#include "support/test_db.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstring>

namespace {

// Kept out of line so that the report names it.
[[gnu::noinline]] void leakOnPurpose() {
    char *block = new char[4096];
    std::memset(block, 'x', 4096);
    // The pointer goes out of scope here without being freed.
    std::printf("probe: %c\n", block[100]);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    {
        zem::test::TempDatabase db;
        db.session().commit();
    }
    leakOnPurpose();
    return 0;
}
