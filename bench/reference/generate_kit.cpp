// Writes a generated table kit into a folder: generate_kit FOLDER [SCALE]
#include "kit_generator.h"
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: generate_kit FOLDER [SCALE]\n");
        return 2;
    }
    const double scale = args.size() > 2 ? args[2].toDouble() : 1.0;
    zem::bench::generateKit(args[1], zem::bench::KitSize::full().scaled(scale));
    return 0;
}
