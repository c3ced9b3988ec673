// Start-up benchmark: the time of creating a database (schema, initial rows,
// upgrades to the current state) and the time from launching the desktop
// program to its main window's first paint and to the login window, on a
// database whose reference tables hold a full kit's number of rows.
// The program is zemreg_probed: the desktop program with a probe that
// prints those two moments.
//   bench_startup [path/to/zemreg_probed]    (default: beside this program)
#include "core/schema.h"
#include "core/settings.h"
#include "core/upgrades.h"
#include "support/test_db.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

using namespace zem;

namespace {

// Creates one database in folder and returns its total seconds; the printed split reads three laps
// of one timer started before the file is made, so the schema and upgrade figures are differences
// between laps.
double createOnce(const QString &folder) {
    QElapsedTimer t;
    t.start();
    const QString file = Session::databaseFileName(folder);
    fb::Database::createDatabase(file,
                                 {test::TempDatabase::dbUser(), test::TempDatabase::dbPassword()});
    const double tCreate = t.elapsed() / 1000.0;
    Session s(test::TempDatabase::dbUser(), test::TempDatabase::dbPassword());
    s.Define_Banco(folder);
    if (!s.Conecta_Banco())
        throw std::runtime_error("connect");
    SystemClock clock;
    // The schema and initial rows are written through the open session; tSchema is read right
    // after, so it covers this step and the empty file's creation.
    Cria_Banco(s, Notify(), clock, QStringLiteral("Z"));
    const double tSchema = t.elapsed() / 1000.0;
    // The upgrades start from state "0103"; main's summary line names 0105 as the state they end
    // at.
    QString state = QStringLiteral("0103");
    Atualiza_Banco(s, Notify(), state);
    s.Desconecta_Banco();
    const double total = t.elapsed() / 1000.0;
    std::printf("  create: empty file %.3f s, schema and rows %.3f s, upgrades %.3f s\n", tCreate,
                tSchema - tCreate, total - tSchema);
    return total;
}

// Runs one prepared statement rows times, binding values(i) each time, and commits once at the
// end, so each table's rows land in a single transaction.
void fill(Session &s, const QString &sql, int rows,
          const std::function<QVariantList(int)> &values) {
    fb::Query q(s.db());
    q.setSql(sql);
    for (int i = 0; i < rows; ++i) {
        q.bindAll(values(i));
        q.exec();
    }
    s.commit();
}

void fillKit(const QString &folder) {
    Session s(test::TempDatabase::dbUser(), test::TempDatabase::dbPassword());
    s.Define_Banco(folder);
    if (!s.Conecta_Banco())
        throw std::runtime_error("connect");
    // Procedure codes are nine digits, zero-padded, counted from 30000000: pa(0) is "030000000"
    // and pa(4999) is "030004999".
    auto pa = [](int i) { return QStringLiteral("%1").arg(30000000 + i, 9, 10, QLatin1Char('0')); };
    fill(s,
         QStringLiteral(
             "insert into s_pa (pa_id, pa_dv, pa_dc, pa_total) values (:a, '0', :b, 1.5)"),
         5000, [&](int i) {
             return QVariantList{pa(i), QStringLiteral("PROCEDIMENTO %1").arg(i)};
         });
    fill(s, QStringLiteral("insert into s_cdn (cdn_tb, cdn_it, cdn_dscr) values (:a, :b, :c)"),
         4000, [](int i) {
             // 4,000 code-list items spread over sixteen lists, "40" to "55"; item i goes to list
             // i % 16 + 40, so item 15 goes to list "55" with item number "00000015".
             return QVariantList{QStringLiteral("%1").arg(i % 16 + 40),
                                 QStringLiteral("%1").arg(i, 8, 10, QLatin1Char('0')),
                                 QStringLiteral("ITEM %1").arg(i)};
         });
    // One extra row, item "1" of list "55"; the statement has no parameters, so the lambda binds
    // nothing.
    fill(s,
         QStringLiteral(
             "insert into s_cdn (cdn_tb, cdn_it, cdn_dscr) values ('55', '1', 'KIT 2026-12')"),
         1, [](int) { return QVariantList{}; });
    // 150,000 rows pair each of the 5,000 procedures with thirty codes: row i takes procedure i %
    // 5000 and "A" plus i / 5000 in three digits, so rows 0 to 4999 carry "A000" and the last
    // block "A029".
    fill(s, QStringLiteral("insert into s_pacid values (:a, :b, null)"), 150000, [&](int i) {
        return QVariantList{pa(i % 5000),
                            QStringLiteral("A%1").arg(i / 5000, 3, 10, QLatin1Char('0'))};
    });
    // 400,000 rows: eighty values, 220000 to 220079, each paired with every procedure.
    fill(s, QStringLiteral("insert into s_pacbo values (:a, :b, null)"), 400000, [&](int i) {
        return QVariantList{pa(i % 5000), QStringLiteral("%1").arg(220000 + i / 5000)};
    });
    fill(s, QStringLiteral("insert into s_cid (cd_cod, cd_descr) values (:a, :b)"), 14000,
         [](int i) {
             // Codes are a letter and three digits: row i takes letter 'A' + i % 26 and number i /
             // 26, so row 27 is "B001".
             return QVariantList{QStringLiteral("%1%2")
                                     .arg(QChar(u'A' + i % 26))
                                     .arg(i / 26, 3, 10, QLatin1Char('0')),
                                 QStringLiteral("DOENCA %1").arg(i)};
         });
    fill(s, QStringLiteral("insert into cadmun (coduf, codmunic, nome) values (:a, :b, :c)"), 5570,
         [](int i) {
             // 5,570 rows: state codes 11 to 16 in blocks of 1,000 and numbers i % 1000 in four
             // digits, so row 1234 is state "12", number "0234".
             return QVariantList{QStringLiteral("%1").arg(11 + i / 1000),
                                 QStringLiteral("%1").arg(i % 1000, 4, 10, QLatin1Char('0')),
                                 QStringLiteral("MUNICIPIO %1").arg(i)};
         });
    s.Desconecta_Banco();
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // The program path is the first argument, else zemreg_probed in this program's own folder.
    const QString program =
        argc > 1 ? QString::fromLocal8Bit(argv[1])
                 : QCoreApplication::applicationDirPath() + QStringLiteral("/zemreg_probed");
    QTemporaryDir work;
    // Three creations in separate folders; only the fastest total is kept.
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        const QString folder = work.path() + QStringLiteral("/create%1").arg(i);
        QDir().mkpath(folder);
        best = std::min(best, createOnce(folder));
    }
    std::printf("create (schema, initial rows, upgrades to 0105): best of 3 %.3f s\n", best);

    const QString data = work.path() + QStringLiteral("/data");
    QDir().mkpath(data);
    // A fourth creation holds the database the desktop program will open, filled afterwards with
    // the kit-sized tables.
    createOnce(data);
    QElapsedTimer fillTimer;
    fillTimer.start();
    fillKit(data);
    std::printf("reference tables filled (5,000 + 4,001 + 150,000 + 400,000 + 14,000 + 5,570 rows) "
                "in %.1f s\n",
                fillTimer.elapsed() / 1000.0);

    // Without the desktop program the creation figures still print and the run ends with status 0.
    if (!QFile::exists(program)) {
        std::printf("no desktop program at %s: start-up not measured\n", qPrintable(program));
        return 0;
    }
    // The program reads ZEMREG.ini beside itself: run a copy from a folder of ours.
    const QString bin = work.path() + QStringLiteral("/bin");
    QDir().mkpath(bin);
    QFile::copy(program, bin + QStringLiteral("/zemreg"));
    // The copy's settings point it at the filled database.
    Settings(bin).setDatabaseFolder(data);
    for (int run = 0; run < 3; ++run) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Without an X display the child is told to use the offscreen platform; with one, its
        // environment is left as it is.
        if (!env.contains(QStringLiteral("DISPLAY")))
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        QElapsedTimer t;
        t.start();
        p.start(bin + QStringLiteral("/zemreg"), {});
        double painted = -1, login = -1;
        // Reads the child's output lines until it ends, ten seconds pass with nothing to read, or
        // "login" is seen; each marker is timed from the start call, and a marker never seen stays
        // at -1 in the printed line.
        while (p.state() != QProcess::NotRunning || p.canReadLine()) {
            if (!p.waitForReadyRead(10000) && !p.canReadLine())
                break;
            while (p.canReadLine()) {
                const QByteArray line = p.readLine().trimmed();
                if (line == "painted")
                    painted = t.elapsed() / 1000.0;
                if (line == "login")
                    login = t.elapsed() / 1000.0;
            }
            if (login >= 0)
                break;
        }
        // The probe's login step answers false so the program ends by itself; this waits up to ten
        // seconds for that before the next run.
        p.waitForFinished(10000);
        std::printf(
            "run %d: process start to first paint %.3f s, to login window (labels read) %.3f s\n",
            run + 1, painted, login);
    }
    return 0;
}
