// Imports a generated full-size table kit into a fresh database, then again
// over itself (every row confirmed: the update path), and compares each
// with a baseline: the same rows bulk-inserted into the same tables with
// one prepared statement per table in one transaction.  Prints times, rows
// per second and the peak memory of each phase.
//
//   bench_kit_import [--scale F] [--kit FOLDER]
//
// --scale shrinks or grows the kit (1 = the size of a real monthly kit);
// run it at two scales to see that memory stays flat as the kit grows.
#include "../process_memory.h"
#include "kit_generator.h"
#include "reference/dbf_reader.h"
#include "reference/kit_import.h"
#include "rules/text_helpers.h"
#include "support/test_db.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

using namespace zem;

namespace {

// Peak resident memory since the last reset, in MiB (Linux).
void resetPeak() {
    // Writing "5" to clear_refs resets the kernel's peak resident size (VmHWM), so the next peak
    // reading covers only the phase that follows. Unlike bench::resetPeakRss, this does not trim
    // the heap first.
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// One kit file of the baseline: which DBF fields go, by position, into which insert statement.
struct Table {
    const char *file;
    const char *insert;
    // The i-th name is bound to the i-th placeholder, so order must match the column list of the
    // insert.
    const char *const *fields; // DBF fields bound in order
    int count;
    // When set, only records whose field equals the kit competence are inserted.
    const char *cmpField; // nullptr: every record
    int accentField;      // field passed through Retira_Acentos; -1 none
};

// Baseline: plain inserts of the rows the import keeps.
qint64 bulkInsert(Session &s, const QString &kit) {
    // PA_TOTAL appears twice, so the same DBF value fills both PA_TOTAL and PA_SA (positions 9 and
    // 10).
    static const char *pa[] = {"PA_ID",    "PA_DV",      "PA_DC",      "PA_RUB",    "PA_DOC",
                               "PA_SEXO",  "PA_IDEZEM",  "PA_NHIPCN",  "PA_CNRAC",  "PA_TOTAL",
                               "PA_TOTAL", "PA_IDADEMX", "PA_IDADEMN", "PA_QTDMAX", "PA_CPX",
                               "PA_CTF",   "PA_EXIGCBO"};
    static const char *cdn[] = {"CDN_TB", "CDN_IT", "CDN_DSCR"};
    static const char *pacid[] = {"PACID_PA", "PACID_CID"};
    static const char *pacbo[] = {"PACBO_PA", "PACBO_CBO"};
    static const char *cadmun[] = {"CODUF", "CODMUNIC", "NOME", "CONDIC", "DTHABIL"};
    static const char *cid[] = {"CD_COD",    "OPC",        "CAT",     "SUBCAT",    "CD_DESCR",
                                "RESTRSEXO", "CAMPOS_RAD", "ESTADIO", "REPETE_RAD"};
    const Table tables[] = {
        {"S_PA.DBF",
         "INSERT INTO S_PA (PA_ID, PA_DV, PA_DC, PA_RUB, PA_DOC, PA_SEXO, PA_IDEZEM, PA_NHIPCN, "
         "PA_CNRAC,"
         " PA_TOTAL, PA_SA, PA_IDADEMX, PA_IDADEMN, PA_QTDMAX, PA_CPX, PA_CTF, PA_EXIGCBO) VALUES "
         "(:a, :b,"
         " :c, :d, :e, :f, :g, :h, :i, :j, :k, :l, :m, :n, :o, :p, :q)",
         pa, 17, "PA_CMP", 2},
        {"S_PACBO.DBF", "INSERT INTO S_PACBO (PACBO_PA, PACBO_CBO, PACBO_AUX) VALUES (:a, :b, ' ')",
         pacbo, 2, "PACBO_CMP", -1},
        {"S_CDN.DBF",
         "INSERT INTO S_CDN (CDN_TB, CDN_IT, CDN_DSCR, CDN_AUX) VALUES (:a, :b, :c, ' ')", cdn, 3,
         nullptr, 2},
        {"S_PACID.DBF", "INSERT INTO S_PACID (PACID_PA, PACID_CID, PACID_AUX) VALUES (:a, :b, ' ')",
         pacid, 2, "PACID_CMP", -1},
        {"CADMUN.DBF",
         "INSERT INTO CADMUN (CODUF, CODMUNIC, NOME, CONDIC, DTHABIL, AUX) VALUES (:a, :b, :c, :d, "
         ":e, ' ')",
         cadmun, 5, nullptr, -1},
        {"S_CID.DBF",
         "INSERT INTO S_CID (CD_COD, OPC, CAT, SUBCAT, CD_DESCR, RESTRSEXO, CAMPOS_RAD, ESTADIO, "
         "REPETE_RAD,"
         " AUX) VALUES (:a, :b, :c, :d, :e, :f, :g, :h, :i, ' ')",
         cid, 9, nullptr, 4},
    };
    const QByteArray kitCmp(bench::kKitCompetence);
    qint64 rows = 0;
    fb::Query &q = s.query();
    // All six tables go into one transaction, committed once at the end.
    s.startTransaction();
    for (const Table &t : tables) {
        DbfTable dbf;
        dbf.Abre(QDir(kit).filePath(QString::fromLatin1(t.file)));
        std::vector<int> idx;
        for (int i = 0; i < t.count; ++i)
            idx.push_back(dbf.Indice_Campo(QString::fromLatin1(t.fields[i])));
        // When there is no competence field, this index is unused.
        const int cmp = t.cmpField ? dbf.Indice_Campo(QString::fromLatin1(t.cmpField)) : 0;
        // Looked up for every table, this index only drives the skip of list "07" in tables
        // without a competence field. The generator writes "07" as the one list the import skips.
        const int tb = dbf.Indice_Campo(QStringLiteral("CDN_TB"));
        q.setSql(QString::fromLatin1(t.insert));
        // Records are numbered from 1.
        for (quint32 n = 1; n <= dbf.recordCount(); ++n) {
            dbf.Le_Registro(n);
            if (t.cmpField && dbf.Le_Campo(cmp) != kitCmp)
                continue;
            if (!t.cmpField && tb && dbf.Le_Campo(tb) == "07")
                continue;
            // The conversions depend on position. The accent field has its accents removed. S_PA's
            // totals (9–10) go through Texto_Para_Valor, and its ages and quantity (11–13) become
            // integers. S_PACID keeps nine characters of the procedure, dropping the generated
            // tenth digit, and four of the ICD-10 code.
            for (int i = 0; i < t.count; ++i) {
                const QByteArray v = dbf.Le_Campo(idx[size_t(i)]);
                if (i == t.accentField)
                    q.bind(i, Retira_Acentos(QString::fromLatin1(v)));
                else if (t.fields == pa && i >= 9 && i <= 10)
                    q.bind(i, Texto_Para_Valor(QString::fromLatin1(v)));
                else if (t.fields == pa && i >= 11 && i <= 13)
                    q.bind(i, v.trimmed().toLongLong());
                else if (t.fields == pacid)
                    q.bind(i, v.left(i == 0 ? 9 : 4));
                else
                    q.bind(i, v);
            }
            q.exec();
            // Only inserted records count, so the rate reflects the rows kept, not the records
            // read.
            ++rows;
        }
        // The query is closed before the next table's statement is set on it.
        q.close();
        dbf.Fecha();
    }
    s.commit();
    return rows;
}

// This sums COUNT(*) over the six tables the import fills. The commit ends the reading
// transaction.
qint64 tableRows(Session &s) {
    qint64 n = 0;
    for (const char *t : {"S_PA", "S_CDN", "S_PACID", "S_PACBO", "S_CID", "CADMUN"}) {
        fb::Query &q = s.query();
        q.close();
        q.setSql(QStringLiteral("SELECT COUNT(*) FROM ") + QString::fromLatin1(t));
        if (q.first())
            n += q.toInt(0);
        q.close();
    }
    s.commit();
    return n;
}

// Both rates divide by the phase's seconds. The baseline passes base 0, so it prints no ratio.
void report(const char *phase, double seconds, qint64 records, qint64 rows, double base) {
    std::printf("%-26s %8.2f s  %9.0f records/s  %9.0f rows/s  peak %7.1f MiB", phase, seconds,
                records / seconds, rows / seconds, bench::peakRssMiB());
    if (base > 0)
        std::printf("  ratio to baseline %.2f", seconds / base);
    std::printf("\n");
    std::fflush(stdout);
}

} // namespace

// Declared ahead so that main can wrap it in its error handlers.
int run(int argc, char **argv);

// Database and DBF errors print their text and return 3. Any other exception propagates.
int main(int argc, char **argv) {
    try {
        return run(argc, argv);
    } catch (const fb::DbError &e) {
        std::fprintf(stderr, "database error: %s\n", qPrintable(e.text()));
    } catch (const DbfError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
    }
    return 3;
}

// The loop stops one short of the end, so an option given last without a value is ignored.
int run(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    double scale = 1.0;
    QString kit;
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QStringLiteral("--scale"))
            scale = args[i + 1].toDouble();
        else if (args[i] == QStringLiteral("--kit"))
            kit = args[i + 1];
    }

    // The temporary folder lives until run returns, so a generated kit lasts through every phase.
    QTemporaryDir tmp;
    // The size is computed even when --kit is given, so the records figure assumes that kit
    // matches the scale.
    const bench::KitSize size = bench::KitSize::full().scaled(scale);
    if (kit.isEmpty()) {
        kit = QDir(tmp.path()).filePath(QStringLiteral("kit"));
        QElapsedTimer t;
        t.start();
        bench::generateKit(kit, size);
        std::printf("kit of scale %.2f: %lld records generated in %.1f s\n", scale,
                    static_cast<long long>(size.records()), t.elapsed() / 1000.0);
    }

    const qint64 records = size.records();
    QElapsedTimer t;

    double base = 0;
    {
        test::TempDatabase db;
        resetPeak();
        t.start();
        const qint64 rows = bulkInsert(db.session(), kit);
        base = t.elapsed() / 1000.0;
        report("baseline bulk insert", base, records, rows, 0);
    }

    // One database serves both phases, so the second import finds every row of the first, which
    // exercises the update path.
    test::TempDatabase db;
    for (const char *phase : {"import into empty tables", "import over itself"}) {
        KitImport import(db.session());
        resetPeak();
        t.start();
        // A failed import ends the run with 1 before anything is reported for it.
        const auto r = import.run(kit, KitImport::currentCompetence(db.session()));
        const double secs = t.elapsed() / 1000.0;
        if (r.outcome != Outcome::Done) {
            std::fprintf(stderr, "import failed: %s\n", qPrintable(r.message));
            return 1;
        }
        // Rows are counted after each phase across all six tables, so the second phase reports the
        // same total.
        report(phase, secs, records, tableRows(db.session()), base);
    }
    return 0;
}
