// Staged remittance lines written through StagingWriter, embedded or
// through the private server: wall time, this process's CPU and the
// server process's CPU (its pid from $FIREBIRD/server.pid, or given with
// --server-pid).  It then copies the rows within the database: the cost
// of the inserts alone.
//   staging_bench [lines] [--server-pid PID] [--modes embedded,server]
//                 [--batch-rows N]  (see StagingWriter::setBatchRows)
#include "../command_line.h"
#include "core/session.h"
#include "import/staging.h"
#include "platform/fb/call_counts.h"
#include "process_cpu.h"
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

// Line i of the staged file: establishment, professional and kind vary,
// the other fields are the same on every line.
tr::LineValues line(qint64 i) {
    static const std::pair<tr::LineField, const char *> same[] = {
        {tr::LCompetence, "202403"},  {tr::LCbo, "225125"}, {tr::LAttendanceDate, "20240312"},
        {tr::LBirthDate, "19900101"}, {tr::LRace, "01"},    {tr::LEthnicity, "    "},
    };
    tr::LineValues v;
    for (const auto &[field, value] : same)
        v[field] = value;
    auto num = [](qint64 n, int w) { return QByteArray::number(n).rightJustified(w, '0'); };
    v[tr::LUid] = num(1000 + i % 50, 7);
    v[tr::LNhiProfessional] = num(i % 700, 15);
    v[tr::LBulletinKind] = i % 2 ? "I" : "C";
    return v;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const int serverPid = bench::takeOption(args, QStringLiteral("--server-pid"),
                                            QString::number(bench::privateServerPid()))
                              .toInt();
    const int batchRows =
        bench::takeOption(args, QStringLiteral("--batch-rows"), QStringLiteral("-1")).toInt();
    const QStringList modes =
        bench::takeOption(args, QStringLiteral("--modes"), QStringLiteral("embedded,server"))
            .split(u',');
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
        const double cpu0 = bench::ownCpuSeconds(), server0 = bench::processCpuSeconds(serverPid);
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
                    qPrintable(mode), double(t.elapsed()) / 1000.0, bench::ownCpuSeconds() - cpu0,
                    bench::processCpuSeconds(serverPid) - server0,
                    static_cast<long long>(fb::callCounts().executions));
        // The floor: the same rows copied by the database alone.
        const double copy0 = bench::ownCpuSeconds(),
                     copyServer0 = bench::processCpuSeconds(serverPid);
        t.restart();
        fb::Query copy(s->db());
        copy.setSql(QStringLiteral("INSERT INTO S_PRD_TEMP SELECT * FROM S_PRD_TEMP"));
        copy.exec();
        copy.close();
        s->commit();
        std::printf("%-9s %8.2f s wall  %6.2f s own cpu  %6.2f s server cpu  (copy)\n",
                    qPrintable(mode), double(t.elapsed()) / 1000.0, bench::ownCpuSeconds() - copy0,
                    bench::processCpuSeconds(serverPid) - copyServer0);
    }
    return 0;
}
