/*
 * Launches the batch tool as a child process and returns its exit code with stdout and stderr
 * decoded as UTF-8. The child inherits the test's environment without ZEMREG_USER and
 * ZEMREG_PASSWORD, so credentials come only from the pairs a test passes.
 */
#pragma once
#include <QProcess>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace zem::test {

struct CliResult {
    int exit = -1;
    QString out, err;
};

// Runs the batch tool with the arguments and extra environment variables.
inline CliResult runCli(const QStringList &args,
                        const std::vector<std::pair<const char *, const char *>> &env = {},
                        const QString &program = QStringLiteral(ZEMREG_CLI_PATH)) {
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.remove(QStringLiteral("ZEMREG_USER"));
    e.remove(QStringLiteral("ZEMREG_PASSWORD"));
    for (const auto &kv : env)
        e.insert(QString::fromLatin1(kv.first), QString::fromLatin1(kv.second));
    p.setProcessEnvironment(e);
    p.start(program, args);
    // Waits up to ten minutes for the tool to finish.
    p.waitForFinished(600000);
    CliResult r;
    // A crash gives -1 rather than an exit code.
    r.exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace zem::test
