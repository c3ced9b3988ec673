// The shared database under load, through a Firebird server on loopback:
// two processes saving consolidated sheets through SheetStore (new sheets
// and edits, sometimes both on the same sheet), one consistency run and one
// remittance import (with sheets the database already holds sent again) at
// once, then an export.  Each role is also run alone on a fresh copy of the
// same starting database, for its throughput without the others.
//
// Checks, each failing the run (exit status 1) when it does not hold:
//   - no line lost or doubled: the database holds exactly the starting
//     production changed by every save a saver saw committed, plus every
//     remittance line that was not already stored, each once;
//   - every lock conflict reported at once: a sheet held by another process
//     is refused at its load (SheetLocked, which the screens show as the
//     lock message), never by a wait (slower than kWaitLimitMs) and never by
//     a process that hangs; other database errors fail the run;
//   - the export writes exactly the error-free lines S_PRD held after its
//     consistency pass (line by line, from the file) and empties S_PRD;
//   - the production totals the writers keep agree with the lines;
//   - "gfix -v -full" through the server finds the database sound.
//
// The server must be started beforehand, and its env file sourced, so that
// "localhost:" paths reach it (the credentials are the program's defaults,
// as for the tests of shared use):
//   d=/tmp/fb-stress; scripts/fbserver start $d; source $d/env
//   build/bin/stress_bench [lines] [--remittance N] [--seconds S]
//                          [--scale F] [--new-sheets shared|separate]
//                          [--keep DIR]
//   scripts/fbserver stop $d
//     lines         starting production (default 200,000, half of each kind)
//     --remittance  lines of the imported remittance (default 50,000)
//     --seconds     how long the savers run, alone and together (default 60)
//     --new-sheets  shared (default): both savers create the same new sheet
//                   at the same moment now and then; separate: never
//     --scale       size of the generated table kit (default 0.25 of a real one)
//     --keep        folder for the databases and files, kept afterwards
//
// The same binary runs each role in its own process ("--role saver|
// consistency|import ..."), which the benchmark starts itself.
#include "core/app_state.h"
#include "core/clock.h"
#include "core/production_totals.h"
#include "core/session.h"
#include "core/settings.h"
#include "export/export_run.h"
#include "import/remittance_import.h"
#include "kit_generator.h"
#include "production_generator.h"
#include "remittance_generator.h"
#include "rules/text_helpers.h"
#include "stress_ledger.h"
#include "stress_roles.h"
#include "support/scripted_prompter.h"
#include "support/test_db.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <memory>

using namespace zem;
using namespace zem::bench;

namespace {

// A refusal slower than this is taken for a wait on the lock.
constexpr double kWaitLimitMs = 2000;
// Sheets of the starting production sent again in the remittance.
constexpr int kResentSheets = 3;

const QString kCompetence = QString::fromLatin1(kKitCompetence);

// The checks of the run: each failure is printed as it is found.
struct Verdict {
    int failures = 0;
    void check(bool ok, const QString &what) {
        if (!ok) {
            ++failures;
            std::printf("  CHECK FAILED: %s\n", qPrintable(what));
        }
    }
};

// "--name value" pairs of the command line.
class Options {
  public:
    explicit Options(const QStringList &args) {
        for (int i = 1; i < args.size(); ++i) {
            if (args[i].startsWith(QLatin1String("--")) && i + 1 < args.size()) {
                named_.insert(args[i].mid(2), args[i + 1]);
                ++i;
            } else
                plain_ << args[i];
        }
    }
    QString text(const char *name, const QString &fallback = {}) const {
        return named_.value(QString::fromLatin1(name), fallback);
    }
    double number(const char *name, double fallback) const {
        bool ok = false;
        const double v = text(name).toDouble(&ok);
        return ok ? v : fallback;
    }
    qint64 count(qint64 fallback) const {
        return plain_.isEmpty() ? fallback : plain_.first().toLongLong();
    }

  private:
    QHash<QString, QString> named_;
    QStringList plain_;
};

int runRole(const Options &o) {
    const QString role = o.text("role");
    const QString folder = o.text("folder"), competence = o.text("competence");
    if (role == QLatin1String("saver"))
        return runSaver({folder, competence, int(o.number("id", 0)), o.number("seconds", 60),
                         o.text("sheets"), o.text("journal"),
                         o.text("new-sheets") == QLatin1String("separate")});
    if (role == QLatin1String("consistency"))
        return runConsistencyRole({folder, competence});
    if (role == QLatin1String("import"))
        return runImportRole({folder, competence, o.text("file")});
    std::fprintf(stderr, "unknown role %s\n", qPrintable(role));
    return 2;
}

// One role running in its own process.
struct Child {
    QString name;
    std::unique_ptr<QProcess> process;
    QHash<QString, QString> result;
    bool hung = false;

    double value(const char *key) const {
        return result.value(QString::fromLatin1(key)).toDouble();
    }
    QString text(const char *key) const { return result.value(QString::fromLatin1(key)); }
};

std::unique_ptr<Child> start(const QString &name, const QStringList &args) {
    auto c = std::make_unique<Child>();
    c->name = name;
    c->process = std::make_unique<QProcess>();
    c->process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    c->process->start(QCoreApplication::applicationFilePath(), args);
    if (!c->process->waitForStarted())
        throw std::runtime_error("cannot start the " + name.toStdString() + " process");
    return c;
}

// Waits for the child; one that does not end in time is taken for hung
// (a wait or a deadlock) and killed.
void finish(Child &c, Verdict &v, double timeoutSeconds) {
    if (!c.process->waitForFinished(int(timeoutSeconds * 1000))) {
        c.hung = true;
        c.process->kill();
        c.process->waitForFinished();
    }
    c.result = parseResult(c.process->readAllStandardOutput());
    v.check(!c.hung, c.name + QStringLiteral(" did not end within %1 s").arg(timeoutSeconds));
    v.check(c.process->exitStatus() == QProcess::NormalExit && c.process->exitCode() == 0 &&
                !c.result.isEmpty(),
            c.name + QStringLiteral(" ended abnormally"));
}

// A fresh copy of the starting database in its own, emptied folder.
QString freshCopy(const QString &work, const QString &name, const QString &startFile) {
    const QString folder = QDir(work).filePath(name);
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QString file = Session::databaseFileName(folder);
    QFile::remove(file);
    if (!QFile::copy(startFile, file))
        throw std::runtime_error("cannot copy the starting database");
    return folder;
}

struct Paths {
    QString work, startFile, sheets, remittance;
};

QStringList saverArgs(const Paths &p, const QString &folder, int id, double seconds,
                      const QString &newSheets) {
    return {QStringLiteral("--role"),
            QStringLiteral("saver"),
            QStringLiteral("--folder"),
            folder,
            QStringLiteral("--competence"),
            kCompetence,
            QStringLiteral("--id"),
            QString::number(id),
            QStringLiteral("--seconds"),
            QString::number(seconds),
            QStringLiteral("--new-sheets"),
            newSheets,
            QStringLiteral("--sheets"),
            p.sheets,
            QStringLiteral("--journal"),
            QDir(folder).filePath(QStringLiteral("journal-%1").arg(id))};
}

QStringList roleArgs(const char *role, const QString &folder, const QStringList &more = {}) {
    return QStringList{QStringLiteral("--role"),       QString::fromLatin1(role),
                       QStringLiteral("--folder"),     folder,
                       QStringLiteral("--competence"), kCompetence} +
           more;
}

// ---- Figures and checks of each role ---------------------------------------

void checkSaver(const Child &c, Verdict &v) {
    std::printf("  %-12s %6.0f sheets saved in %5.1f s = %6.1f sheets/s (%.0f new, %.0f edited, "
                "%.0f lines); slowest save %.0f ms\n",
                qPrintable(c.name), c.value("saves"), c.value("seconds"),
                c.value("saves") / std::max(0.001, c.value("seconds")), c.value("created"),
                c.value("edited"), c.value("lines"), c.value("slowest_save_ms"));
    std::printf("  %-12s lock conflicts: %.0f at the load (slowest report %.1f ms), %.0f at the "
                "save (slowest %.1f ms)\n",
                "", c.value("load_conflicts"), c.value("slowest_load_conflict_ms"),
                c.value("save_conflicts"), c.value("slowest_save_conflict_ms"));
    v.check(c.value("saves") > 0, c.name + QStringLiteral(" saved nothing"));
    v.check(c.value("slowest_load_conflict_ms") < kWaitLimitMs &&
                c.value("slowest_save_conflict_ms") < kWaitLimitMs,
            c.name + QStringLiteral(" waited on a lock instead of being refused at once"));
    v.check(c.value("other_errors") == 0,
            c.name + QStringLiteral(" met database errors other than lock conflicts: ") +
                c.text("last_error"));
}

// savedUntilNs: when the savers stopped (0 when none ran beside it).
void checkConsistency(const Child &c, qint64 savedUntilNs, Verdict &v) {
    std::printf("  %-12s %8.0f lines judged in %5.1f s = %7.0f lines/s (%.0f rewritten, %.0f "
                "error-free)%s\n",
                qPrintable(c.name), c.value("records"), c.value("seconds"),
                c.value("records") / std::max(0.001, c.value("seconds")), c.value("rewritten"),
                c.value("error_free"),
                savedUntilNs == 0 ? ""
                : c.value("last_attempt_ns") < double(savedUntilNs)
                    ? ", begun while the savers saved"
                    : ", begun after the savers stopped");
    if (c.value("attempts") > 1)
        std::printf("  %-12s %.0f attempts: %.0f lines judged in %.1f s in all = %.0f lines/s\n",
                    "", c.value("attempts"), c.value("judged"), c.value("total_seconds"),
                    c.value("judged") / std::max(0.001, c.value("total_seconds")));
    std::printf("  %-12s lock conflicts: %.0f, each ending its attempt (slowest report %.1f ms "
                "after the last record judged, the undo of the attempt included); slowest record "
                "%.1f ms\n",
                "", c.value("conflicts"), c.value("slowest_conflict_ms"),
                c.value("slowest_step_ms"));
    v.check(c.value("done") == 1,
            c.name + QStringLiteral(" never completed: ") + c.text("last_error"));
    v.check(c.value("slowest_step_ms") < kWaitLimitMs,
            c.name + QStringLiteral(" waited on a lock instead of being refused at once"));
    v.check(c.value("other_errors") == 0,
            c.name + QStringLiteral(" failed: ") + c.text("last_error"));
}

void checkImport(const Child &c, qint64 fileLines, Verdict &v) {
    std::printf("  %-12s %8.0f lines imported in %5.1f s = %7.0f lines/s (%.0f kind(s) held back "
                "by duplicates, then saved by the review); lock conflicts: %.0f\n",
                qPrintable(c.name), c.value("lines"), c.value("seconds"),
                c.value("lines") / std::max(0.001, c.value("seconds")), c.value("kinds_reviewed"),
                c.value("conflicts"));
    v.check(c.value("outcome") == double(Outcome::Done) && c.value("lines") == fileLines,
            c.name + QStringLiteral(" did not read the whole file: ") + c.text("last_error"));
    v.check(c.value("failed") == 0 && c.value("rejected") == 0,
            c.name + QStringLiteral(" refused lines"));
    v.check(c.value("kinds_reviewed") >= 1,
            c.name + QStringLiteral(" held nothing back for the re-sent sheets"));
    v.check(c.value("conflicts") + c.value("other_errors") == 0,
            c.name + QStringLiteral(" failed: ") + c.text("last_error"));
}

// The database against what the processes saw committed.
void checkLines(const QString &folder, const Ledger &ledger, Verdict &v) {
    std::unique_ptr<Session> s = connectThroughServer(folder);
    const auto stored = productionLines(*s);
    const Ledger::Outcome o = ledger.compare(stored);
    std::printf("  lines: %lld expected, %lld stored keys; lost %lld, doubled %lld, changed %lld, "
                "unexpected %lld\n",
                static_cast<long long>(ledger.size()), static_cast<long long>(stored.size()),
                static_cast<long long>(o.lost), static_cast<long long>(o.doubled),
                static_cast<long long>(o.changed), static_cast<long long>(o.extra));
    for (const QString &sample : o.samples)
        std::printf("    %s\n", qPrintable(sample));
    v.check(o.clean(), QStringLiteral("the stored lines differ from the committed work"));
    // The totals every writer keeps for the month at a glance.
    const ProductionTotals drift = difference(readProductionTotals(*s), countProduction(*s));
    std::printf(
        "  production totals kept by the writers: %s\n",
        drift.empty()
            ? "agree with a count of every line"
            : qPrintable(QStringLiteral("differ in %1 establishment(s)").arg(drift.size())));
    v.check(drift.empty(), QStringLiteral("the kept production totals differ from the lines"));
}

std::vector<JournalEntry> journalOf(const QString &folder, int id, Verdict &v) {
    std::vector<JournalEntry> saves;
    QString error;
    v.check(
        readJournal(QDir(folder).filePath(QStringLiteral("journal-%1").arg(id)), &saves, &error),
        error);
    return saves;
}

// ---- Preparation --------------------------------------------------------

void exec(Session &s, const QString &sql) {
    s.run(sql);
    s.commit();
}

// The consolidated sheets of the starting production, in key order.
std::vector<SheetRef> storedSheets(Session &s) {
    fb::Query q(s.db());
    q.setSql(QStringLiteral("SELECT DISTINCT PRD_UID, PRD_CMP, PRD_FLH FROM S_PRD "
                            "WHERE PRD_ORG = 'ZEM' ORDER BY 1, 2, 3"));
    std::vector<SheetRef> out;
    for (q.open(); q.next();)
        out.push_back({q.text(0).trimmed(), q.text(1).trimmed(), q.text(2).trimmed()});
    q.close();
    return out;
}

// The lines of stored sheets as a remittance carries them.
std::vector<test::RemittanceLine> resentLines(Session &s, const std::vector<SheetRef> &sheets) {
    std::vector<test::RemittanceLine> out;
    fb::Query q(s.db());
    q.setSql(QStringLiteral("SELECT PRD_SEQ, PRD_PA, PRD_IDADE, PRD_QT_P FROM S_PRD WHERE "
                            "PRD_ORG = 'ZEM' AND PRD_UID = :uid AND PRD_CMP = :cmp AND "
                            "PRD_FLH = :flh ORDER BY PRD_SEQ"));
    for (const SheetRef &sheet : sheets) {
        q.bindAll({sheet.uid, sheet.cmp, sheet.flh});
        for (q.open(); q.next();) {
            test::RemittanceLine l;
            l.uid = sheet.uid.toLatin1();
            l.cmp = sheet.cmp.toLatin1();
            l.flh = sheet.flh.toLatin1();
            l.seq = q.text(0).trimmed().toLatin1();
            l.pa = q.text(1).trimmed().toLatin1();
            l.idade = q.text(2).trimmed().toLatin1();
            l.qt = QByteArray::number(qint64(q.toDouble(3)));
            out.push_back(l);
        }
        q.close();
    }
    return out;
}

// Builds the starting database (kit, control row, production), the list of
// sheets the savers edit and the remittance; gives the starting lines.
QHash<QString, std::vector<LineContent>> prepare(const Paths &p, qint64 lines,
                                                 qint64 remittanceLines, double scale) {
    QElapsedTimer t;
    t.start();
    test::TempDatabase db;
    Session &s = db.session();
    db.setCompetence(kCompetence);
    exec(s, QStringLiteral(
                "UPDATE S_CTR SET CTR_NOME = 'SECRETARIA MUNICIPAL DE SAUDE', CTR_SIGL = 'SMS', "
                "CTR_CGC = '11222333000181', CTR_NMSS = 'SECRETARIA ESTADUAL DE SAUDE', "
                "CTR_TIPO = 'M'"));
    const KitSize size = KitSize::full().scaled(scale);
    if (!importGeneratedKit(s, size, kCompetence).ok)
        throw std::runtime_error("the kit import failed");
    ProductionGenerator generator(s, kCompetence);
    insertGenerated(s, generator, lines);
    rebuildProductionTotals(s); // the generator writes past the writers that keep them
    s.commit();

    std::vector<SheetRef> sheets = storedSheets(s);
    if (sheets.size() < 8 + kResentSheets)
        throw std::runtime_error("too few lines to make sheets to edit");
    const std::vector<SheetRef> resent(sheets.end() - kResentSheets, sheets.end());
    sheets.resize(sheets.size() - kResentSheets);
    writeSheetList(p.sheets, sheets);
    writeRemittance(p.remittance, kCompetence, remittanceLines, 0, resentLines(s, resent));

    auto start = productionLines(s);
    s.Desconecta_Banco();
    if (!QFile::copy(db.file(), p.startFile))
        throw std::runtime_error("cannot keep the starting database");
    std::printf("prepared in %.1f s: kit of scale %.2f (%lld records), %lld production lines, "
                "a remittance of %lld lines plus %d sheets sent again\n\n",
                t.elapsed() / 1000.0, scale, static_cast<long long>(size.records()),
                static_cast<long long>(lines), static_cast<long long>(remittanceLines),
                kResentSheets);
    return start;
}

// ---- The export and the validation -----------------------------------------

void exportAndCheck(const QString &folder, Verdict &v) {
    std::unique_ptr<Session> s = connectThroughServer(folder);
    AppState state;
    refreshFromDatabase(*s, state);
    const FixedClock clock(QDate::currentDate());
    // What S_PRD holds once the export's own consistency pass is done.
    QHash<QString, std::vector<LineContent>> errorFree;
    qint64 held = 0;
    ExportHooks hooks;
    hooks.backup = [&] {
        held = test::rowsOf(*s, QStringLiteral("SELECT COUNT(*) FROM S_PRD")).value(0).toLongLong();
        fb::Query q(s->db());
        q.setSql(QStringLiteral(
            "SELECT PRD_ORG, PRD_UID, PRD_CMP, PRD_NHIMED, PRD_CBO, PRD_FLH, PRD_SEQ, PRD_PA, "
            "PRD_QT_P FROM S_PRD WHERE PRD_FLPA = '0' AND PRD_FLQT = '0' AND PRD_FLER = '0' "
            "AND PRD_FLCBO = '0' AND PRD_FLCID = '0' AND PRD_FLMUN = '0' AND PRD_FLCA = '0'"));
        for (q.open(); q.next();)
            errorFree[lineKey(q.text(0), q.text(1), q.text(2), q.text(3), q.text(4), q.text(5),
                              q.text(6))]
                .push_back({q.text(7).trimmed(), qint64(q.toDouble(8))});
        q.close();
        return Outcome::Done;
    };
    const QString out = QDir(folder).filePath(QStringLiteral("EXPORTA"));
    QDir().mkpath(out);
    QElapsedTimer t;
    t.start();
    const ExportResult r =
        ExportRun(*s, state, clock).run({out, QStringLiteral("STRESS"), {}, {}, true}, hooks);
    const double seconds = t.elapsed() / 1000.0;
    v.check(r.outcome == Outcome::Done && r.files.size() == 1,
            QStringLiteral("the export did not complete: ") + r.message);
    if (r.outcome != Outcome::Done || r.files.size() != 1)
        return;

    qint64 records = 0;
    const auto written = transmissionLines(r.files.first(), &records);
    qint64 expected = 0;
    for (const auto &copies : errorFree)
        expected += qint64(copies.size());
    const qint64 left =
        test::rowsOf(*s, QStringLiteral("SELECT COUNT(*) FROM S_PRD")).value(0).toLongLong();
    std::printf("  export       %lld lines written in %.1f s (%lld held, %lld error-free after its "
                "consistency pass); %lld left in S_PRD\n",
                static_cast<long long>(r.linesWritten), seconds, static_cast<long long>(held),
                static_cast<long long>(expected), static_cast<long long>(left));
    v.check(r.linesWritten == expected && records == expected,
            QStringLiteral("the export wrote %1 lines (%2 in the file), S_PRD held %3 error-free")
                .arg(r.linesWritten)
                .arg(records)
                .arg(expected));
    v.check(written == errorFree,
            QStringLiteral("the file's lines are not the error-free lines S_PRD held"));
    v.check(left == 0, QStringLiteral("the export left lines in S_PRD"));
    s->Desconecta_Banco();
}

// The server's own account of the last validation of the file ("Validation
// finished: 0 errors, ..."), from the log in its root when it keeps one there.
QString serverValidationSummary(const QString &file) {
    QString summary;
    const QDir logs(qEnvironmentVariable("FIREBIRD") + QStringLiteral("/log"));
    for (const QString &name : logs.entryList({QStringLiteral("*.log")}, QDir::Files)) {
        QFile f(logs.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        bool ours = false;
        while (!f.atEnd()) {
            const QString line = QString::fromLocal8Bit(f.readLine()).trimmed();
            if (line.startsWith(QLatin1String("Database:")))
                ours = line.endsWith(file);
            else if (ours && line.startsWith(QLatin1String("Validation finished")))
                summary = line;
        }
    }
    return summary;
}

// "gfix -v -full" through the server, the credentials in its environment
// rather than on its command line.
void validate(const QString &folder, Verdict &v) {
    QProcess gfix;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ISC_USER"), QString::fromLatin1(Settings::defaultDbUser()));
    env.insert(QStringLiteral("ISC_PASSWORD"), QString::fromLatin1(Settings::defaultDbPassword()));
    gfix.setProcessEnvironment(env);
    gfix.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer t;
    t.start();
    gfix.start(QStringLiteral("gfix"),
               {QStringLiteral("-v"), QStringLiteral("-full"),
                QStringLiteral("localhost:") + Session::databaseFileName(folder)});
    const bool ended = gfix.waitForFinished(600000);
    const QString output = QString::fromLocal8Bit(gfix.readAll()).trimmed();
    std::printf("  gfix -v -full: exit %d in %.1f s, %s\n", ended ? gfix.exitCode() : -1,
                t.elapsed() / 1000.0,
                output.isEmpty() ? "no errors reported" : qPrintable(u'\n' + output));
    const QString summary = serverValidationSummary(Session::databaseFileName(folder));
    if (!summary.isEmpty())
        std::printf("  the server's log: %s\n", qPrintable(summary));
    v.check(ended && gfix.exitStatus() == QProcess::NormalExit && gfix.exitCode() == 0 &&
                output.isEmpty(),
            QStringLiteral("the database validation reported a problem"));
}

int orchestrate(const Options &o) {
    if (qEnvironmentVariableIntValue("ZEMREG_TEST_SERVER") != 1) {
        std::fprintf(stderr, "stress_bench needs the private server: d=/tmp/fb-stress; "
                             "scripts/fbserver start $d; source $d/env\n");
        return 2;
    }
    const qint64 lines = o.count(200000);
    const qint64 remittanceLines = qint64(o.number("remittance", 50000));
    const double seconds = o.number("seconds", 60);
    const QString newSheets = o.text("new-sheets", QStringLiteral("shared"));
    QTemporaryDir tmp;
    Paths p;
    p.work = o.text("keep", tmp.path());
    QDir().mkpath(p.work);
    p.work = QDir(p.work).absolutePath();
    p.startFile = QDir(p.work).filePath(QStringLiteral("START.GDB"));
    p.sheets = QDir(p.work).filePath(QStringLiteral("sheets.txt"));
    p.remittance = QDir(p.work).filePath(QStringLiteral("PASTRESS.MAR"));
    QFile::remove(p.startFile);

    std::printf("stress benchmark through the private server (FIREBIRD=%s), %lld lines, "
                "%d processor(s) seen\n",
                qPrintable(qEnvironmentVariable("FIREBIRD")), static_cast<long long>(lines),
                QThread::idealThreadCount());
    const auto startLines = prepare(p, lines, remittanceLines, o.number("scale", 0.25));
    qint64 fileRecords = 0;
    const auto remittance = transmissionLines(p.remittance, &fileRecords);
    Verdict v;

    std::printf("Each role alone, on a fresh copy of the starting database\n");
    {
        const QString folder = freshCopy(p.work, QStringLiteral("alone-saver"), p.startFile);
        auto c = start(QStringLiteral("saver"), saverArgs(p, folder, 0, seconds, newSheets));
        finish(*c, v, seconds + 120);
        checkSaver(*c, v);
        Ledger ledger(startLines);
        ledger.applySaves(journalOf(folder, 0, v));
        checkLines(folder, ledger, v);
    }
    {
        const QString folder = freshCopy(p.work, QStringLiteral("alone-consistency"), p.startFile);
        auto c = start(QStringLiteral("consistency"), roleArgs("consistency", folder));
        finish(*c, v, 1800);
        checkConsistency(*c, 0, v);
        checkLines(folder, Ledger(startLines), v);
    }
    {
        const QString folder = freshCopy(p.work, QStringLiteral("alone-import"), p.startFile);
        auto c = start(QStringLiteral("import"),
                       roleArgs("import", folder, {QStringLiteral("--file"), p.remittance}));
        finish(*c, v, 1800);
        checkImport(*c, fileRecords, v);
        Ledger ledger(startLines);
        ledger.addImported(remittance);
        checkLines(folder, ledger, v);
    }

    std::printf("\nAll together: two savers, the consistency run and the import\n");
    const QString folder = freshCopy(p.work, QStringLiteral("together"), p.startFile);
    std::vector<std::unique_ptr<Child>> savers;
    for (int id = 0; id < 2; ++id)
        savers.push_back(start(QStringLiteral("saver %1").arg(id + 1),
                               saverArgs(p, folder, id, seconds, newSheets)));
    auto consistency = start(QStringLiteral("consistency"), roleArgs("consistency", folder));
    auto import = start(QStringLiteral("import"),
                        roleArgs("import", folder, {QStringLiteral("--file"), p.remittance}));
    for (auto &c : savers)
        finish(*c, v, seconds + 120);
    finish(*import, v, 1800);
    finish(*consistency, v, 1800);
    qint64 savedUntil = 0;
    for (auto &c : savers) {
        checkSaver(*c, v);
        savedUntil = std::max(savedUntil, qint64(c->value("end_ns")));
    }
    checkConsistency(*consistency, savedUntil, v);
    checkImport(*import, fileRecords, v);
    Ledger ledger(startLines);
    std::vector<JournalEntry> saves = journalOf(folder, 0, v);
    const std::vector<JournalEntry> second = journalOf(folder, 1, v);
    saves.insert(saves.end(), second.begin(), second.end());
    ledger.applySaves(saves);
    ledger.addImported(remittance);
    checkLines(folder, ledger, v);

    std::printf("\nThen the export, and the validation of the database\n");
    exportAndCheck(folder, v);
    validate(folder, v);

    std::printf("\n%s\n", v.failures == 0
                              ? "all checks passed"
                              : qPrintable(QStringLiteral("%1 CHECK(S) FAILED").arg(v.failures)));
    return v.failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const Options o(app.arguments());
    try {
        if (!o.text("role").isEmpty())
            return runRole(o);
        return orchestrate(o);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "stress_bench: %s\n", e.what());
        return 3;
    }
}
