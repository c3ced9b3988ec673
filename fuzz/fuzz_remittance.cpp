// The remittance reader with its header checks on arbitrary bytes: the
// records it returns are as many as it counted first, a second reading
// gives the same records, and the header's figures are read or called
// unreadable.
#include "fuzz_input.h"
#include "import/remittance_control.h"
#include "import/remittance_file.h"
#include "transmission/transmission_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString path = fuzzInputFile(data, size, "REMESSA.MAI");
    zem::RemittanceFile file(path);
    if (!file.open())
        std::abort();
    QByteArray header, record;
    qint64 records = 0;
    zem::RemittanceTally tally;
    if (file.next(&header)) {
        ++records;
        zem::checkHeader(header, QStringLiteral("202405"));
        while (file.next(&record)) {
            ++records;
            if (record.contains('\n') || record.contains('\r'))
                std::abort();
            tally.add(record);
            const zem::transmission::LineValues line = zem::transmission::readLine(record);
            qint64 quantity = 0;
            zem::transmission::quantityValue(line[zem::transmission::LQuantity], &quantity);
        }
        const zem::ControlCheck check = zem::checkControl(header, tally);
        if (check.matches != check.message.isEmpty())
            std::abort();
    }
    if (file.failed() || records != file.lineCount())
        std::abort();
    const quint64 first = file.fingerprint();
    if (!file.rewind())
        std::abort();
    while (file.next(&record)) {
    }
    if (file.fingerprint() != first)
        std::abort();
    return 0;
}
