#pragma once
// Resident memory of this process as the kernel reports it, for the
// benchmarks' memory figures.
#include <QByteArray>
#include <QFile>

namespace zem::bench {

// A "Vm…:" line of /proc/self/status in MiB; -1 when it cannot be read.
inline double statusMiB(const char *field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

inline double peakRssMiB() {
    return statusMiB("VmHWM");
}
inline double rssMiB() {
    return statusMiB("VmRSS");
}

} // namespace zem::bench
