#pragma once
// Resident memory of this process as the kernel reports it, for the
// benchmarks' memory figures.
#include <QByteArray>
#include <QFile>
#include <malloc.h>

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

// Peak memory is measured from the memory in use when a run starts; what
// an earlier run freed goes back to the system first.
inline void resetPeakRss() {
    malloc_trim(0);
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

} // namespace zem::bench
