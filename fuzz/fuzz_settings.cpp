// The settings-file reader on arbitrary bytes, and its writer on top: a
// key written reads back as written, whatever the file held before.
#include "core/settings.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString path = fuzzInputFile(data, size, "ZEMREG.ini");
    zem::IniFile ini(path);
    for (const char *key : {"BANCO", "BACKUP", "USUARIO", "SENHA"})
        ini.read(QStringLiteral("IB"), QString::fromLatin1(key), QStringLiteral("<default>"));
    const QString other = ini.read(QStringLiteral("PROGRAMA"), QStringLiteral("VERSAO"), QString());
    ini.write(QStringLiteral("IB"), QStringLiteral("BANCO"), QStringLiteral("/dados/zem"));
    if (ini.read(QStringLiteral("IB"), QStringLiteral("BANCO"), QString()) !=
        QStringLiteral("/dados/zem"))
        std::abort();
    // Writing one key leaves the keys of other sections alone.
    if (ini.read(QStringLiteral("PROGRAMA"), QStringLiteral("VERSAO"), QString()) != other)
        std::abort();
    return 0;
}
