// The DBF reader on arbitrary bytes: it opens the table or says why not,
// and reads every announced record or says which one is missing, without
// touching a byte it did not read.
#include "fuzz_input.h"
#include "reference/dbf_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString path = fuzzInputFile(data, size, "TABELA.DBF");
    zem::DbfTable table;
    try {
        table.Abre(path);
    } catch (const zem::DbfError &) {
        if (table.isOpen())
            std::abort(); // a refused table must be left closed
        return 0;
    }
    const int fields = int(table.fields().size());
    // Large announced counts end at the first record that is not there.
    for (qint64 n = 1; n <= qint64(table.recordCount()) && n <= 4096; ++n) {
        try {
            table.Le_Registro(n);
        } catch (const zem::DbfError &) {
            break;
        }
        for (int i = 0; i <= fields + 1; ++i) {
            const QByteArray v = table.Le_Campo(i);
            if (i >= 1 && i <= fields && v.size() != table.fields()[size_t(i) - 1].length)
                std::abort();
        }
    }
    for (const zem::DbfFieldDescriptor &f : table.fields())
        table.Indice_Campo(QString::fromLatin1(f.name));
    table.Fecha();
    return 0;
}
