#pragma once
// CPU seconds of this process and of the private test server: steadier
// than wall time on a busy machine.
#include <QFile>
#include <QList>
#include <sys/resource.h>
#include <unistd.h>

namespace zem::bench {

inline double ownCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The private server's process id, from $FIREBIRD/server.pid (0 without one).
inline int privateServerPid() {
    QFile pidFile(qEnvironmentVariable("FIREBIRD") + QStringLiteral("/server.pid"));
    return pidFile.open(QIODevice::ReadOnly) ? pidFile.readAll().trimmed().toInt() : 0;
}

// CPU seconds of a process (0 when it cannot be read).
inline double processCpuSeconds(int pid) {
    if (pid <= 0)
        return 0;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // utime and stime, the 14th and 15th fields, after the command in parentheses
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return double(fields.value(11).toLongLong() + fields.value(12).toLongLong()) /
           double(sysconf(_SC_CLK_TCK));
}

} // namespace zem::bench
