#pragma once
#include "support/test_db.h"
#include <QProcess>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace zem::test {

struct CliResult {
    int exit = -1; // -1 when the tool did not end normally
    QString out, err;
};

using CliEnvironment = std::vector<std::pair<const char *, const char *>>;

// Logs the batch tool in as MESTRE with the initial password of a TempDatabase.
inline CliEnvironment asMestre() {
    return {{"ZEMREG_USER", "MESTRE"}, {"ZEMREG_PASSWORD", TempDatabase::kInitialPassword}};
}

// Runs the batch tool with the arguments and extra environment variables
// (the user and password variables of the calling environment are left
// out), in workingDir when one is given.
inline CliResult runCli(const QStringList &args, const CliEnvironment &env = {},
                        const QString &program = QStringLiteral(ZEMREG_CLI_PATH),
                        const QString &workingDir = QString()) {
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.remove(QStringLiteral("ZEMREG_USER"));
    e.remove(QStringLiteral("ZEMREG_PASSWORD"));
    for (const auto &kv : env)
        e.insert(QString::fromLatin1(kv.first), QString::fromLatin1(kv.second));
    p.setProcessEnvironment(e);
    if (!workingDir.isEmpty())
        p.setWorkingDirectory(workingDir);
    p.start(program, args);
    p.waitForFinished(600000);
    CliResult r;
    r.exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace zem::test
