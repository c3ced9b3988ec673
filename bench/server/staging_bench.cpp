// Staged remittance lines written through StagingWriter, embedded or
// through the private server: wall time, this process's CPU and the
// server process's CPU (its pid from $FIREBIRD/server.pid, or given with
// --server-pid).  It then copies the rows within the database: the cost
// of the inserts alone.
//   staging_bench [lines] [--server-pid PID] [--modes embedded,server]
//                 [--batch-rows N]  (see StagingWriter::setBatchRows)
#include "core/session.h"
#include "import/staging.h"
#include "platform/fb/call_counts.h"
#include "support/test_db.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

using namespace zem;
namespace tr = transmission;

namespace {

double ownCpu() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double processCpu(int pid) {
    if (pid <= 0)
        return 0;
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.readAll();
    const QList<QByteArray> parts = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return double(parts.value(11).toLongLong() + parts.value(12).toLongLong()) /
           double(sysconf(_SC_CLK_TCK));
}

tr::LineValues line(qint64 i) {
    tr::LineValues v;
    auto num = [](qint64 n, int w) { return QByteArray::number(n).rightJustified(w, '0'); };
    v[tr::LUid] = num(1000 + i % 50, 7);
    v[tr::LCompetence] = "202403";
    v[tr::LNhiProfessional] = num(i % 700, 15);
    v[tr::LCbo] = "225125";
    v[tr::LAttendanceDate] = "20240312";
    v[tr::LSheet] = num(i / 20 % 1000, 3);
    v[tr::LSequence] = num(i % 20 + 1, 2);
    v[tr::LProcedure] = "0301010072";
    v[tr::LNhiPatient] = num(i * 7919 % 1000003, 15);
    v[tr::LSex] = i % 2 ? "M" : "F";
    v[tr::LMunicipality] = "355030";
    v[tr::LCid] = "J00 ";
    v[tr::LAge] = "034";
    v[tr::LQuantity] = "000001";
    v[tr::LCharacter] = "01";
    v[tr::LAuthorisation] = "             ";
    v[tr::LOriginText] = "ZEM";
    v[tr::LPatientName] = QByteArray("PACIENTE ") + num(i, 8) + QByteArray(13, ' ');
    v[tr::LBirthDate] = "19900101";
    v[tr::LBulletinKind] = i % 2 ? "I" : "C";
    v[tr::LRace] = "01";
    v[tr::LEthnicity] = "    ";
    return v;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    auto option = [&](const char *name, const QString &fallback) {
        const int i = int(args.indexOf(QLatin1String(name)));
        if (i < 0 || i + 1 >= args.size())
            return fallback;
        const QString v = args[i + 1];
        args.remove(i, 2);
        return v;
    };
    QFile pidFile(qEnvironmentVariable("FIREBIRD") + QStringLiteral("/server.pid"));
    const QString ownServer = pidFile.open(QIODevice::ReadOnly)
                                  ? QString::fromLatin1(pidFile.readAll().trimmed())
                                  : QStringLiteral("0");
    const int serverPid = option("--server-pid", ownServer).toInt();
    const int batchRows = option("--batch-rows", QStringLiteral("-1")).toInt();
    const QStringList modes = option("--modes", QStringLiteral("embedded,server")).split(u',');
    const qint64 lines = args.isEmpty() ? 200000 : args.first().toLongLong();
    for (const QString &mode : modes) {
        test::TempDatabase db;
        std::unique_ptr<Session> remote;
        Session *s = &db.session();
        if (mode == QLatin1String("server")) {
            db.session().Desconecta_Banco();
            remote = std::make_unique<Session>(test::TempDatabase::dbUser(),
                                               test::TempDatabase::dbPassword());
            remote->Define_Banco(QStringLiteral("localhost:") + db.folder());
            if (!remote->Conecta_Banco())
                return 1;
            s = remote.get();
        }
        const double cpu0 = ownCpu(), server0 = processCpu(serverPid);
        QElapsedTimer t;
        t.start();
        fb::resetCallCounts();
        {
            StagingWriter w(*s, QStringLiteral("202403"));
            if (batchRows >= 0)
                w.setBatchRows(batchRows);
            for (qint64 i = 0; i < lines; ++i)
                w.stage(line(i), i + 1);
            if (w.finish() != 0)
                std::printf("refused lines!\n");
        }
        s->commit();
        std::printf("%-9s %8.2f s wall  %6.2f s own cpu  %6.2f s server cpu  %lld executions\n",
                    qPrintable(mode), double(t.elapsed()) / 1000.0, ownCpu() - cpu0,
                    processCpu(serverPid) - server0,
                    static_cast<long long>(fb::callCounts().executions));
        // The floor: the same rows copied by the database alone.
        const double copy0 = ownCpu(), copyServer0 = processCpu(serverPid);
        t.restart();
        fb::Query copy(s->db());
        copy.setSql(QStringLiteral("INSERT INTO S_PRD_TEMP SELECT * FROM S_PRD_TEMP"));
        copy.exec();
        copy.close();
        s->commit();
        std::printf("%-9s %8.2f s wall  %6.2f s own cpu  %6.2f s server cpu  (copy)\n",
                    qPrintable(mode), double(t.elapsed()) / 1000.0, ownCpu() - copy0,
                    processCpu(serverPid) - copyServer0);
    }
    return 0;
}
