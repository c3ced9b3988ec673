// Every database job through a link that drops in the middle: the client
// reaches the private test server (scripts/fbserver) through a relay of the
// tests' own, which cuts the connection after a number of bytes.  Each job
// runs once whole to measure its traffic, then on a fresh database for each
// cut point.  Afterwards a fresh attachment straight to the server finds the
// database as it was before the job or as the job leaves it (the remittance
// import and the consistency run: at one of their commit points), no line
// lost or doubled, and a second run of the job completes.  The database is
// owned by an ordinary user of the server, not its administrator, and every
// job runs as that user.
#include "admin/backup_restore.h"
#include "core/app_state.h"
#include "core/clock.h"
#include "entry/sheet_store.h"
#include "export/consistency_run.h"
#include "export/export_run.h"
#include "export_kit.h"
#include "fixtures/kit_writer.h"
#include "import/duplicate_review.h"
#include "import/remittance_import.h"
#include "import/remittance_writer.h"
#include "reference/kit_import.h"
#include "support/loopback_relay.h"
#include "support/production_fixture.h"
#include "support/test_db.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <thread>

using namespace zem;
using namespace zem::test;

namespace {

const QString kCompetence = QStringLiteral("202405");

// Where a job's files live: the kit and remittance it reads, the
// transmission files it writes, the backups.  The server reads and writes
// the backups, so the folder is one it can reach.
struct Place {
    std::unique_ptr<QTemporaryDir> dir = serverReachableFolder();
    QString path(const char *name) const { return QDir(dir->path()).filePath(QLatin1String(name)); }
};

// Sorted rows of a select, each prefixed by `tag`.
QStringList taggedRows(Session &s, const QString &tag, const QString &sql) {
    QStringList rows = rowsOf(s, sql);
    for (QString &r : rows)
        r.prepend(tag);
    rows.sort();
    return rows;
}

// A production line, stored or staged, by its key and quantity.
const char *kLine = "SELECT PRD_ORG, PRD_UID, PRD_CMP, PRD_FLH, PRD_SEQ, PRD_NHIMED, PRD_PA, "
                    "CAST(PRD_QT_P AS INTEGER) FROM ";

QStringList production(Session &s) {
    return taggedRows(s, QStringLiteral("S_PRD "), QStringLiteral("SELECT * FROM S_PRD")) +
           taggedRows(s, QStringLiteral("S_PRD_TOT "), QStringLiteral("SELECT * FROM S_PRD_TOT"));
}

QStringList productionAndStaging(Session &s) {
    return taggedRows(s, QStringLiteral("S_PRD "), QLatin1String(kLine) + QLatin1String("S_PRD")) +
           taggedRows(s, QStringLiteral("S_PRD_TEMP "),
                      QLatin1String(kLine) + QLatin1String("S_PRD_TEMP"));
}

// The lines without where they are kept: a line moved from staging to
// S_PRD is the same line.
QStringList wherever(QStringList lines) {
    for (QString &l : lines)
        l = l.section(u' ', 1);
    lines.sort();
    return lines;
}

// One consolidated sheet of the export kit's establishment.
ConsolidatedItem sheetLine(int seq, int quantity) {
    ConsolidatedItem it;
    it.sheet = QStringLiteral("001");
    it.establishment = QStringLiteral("1234560");
    it.competence = kCompetence;
    it.seq = QStringLiteral("%1").arg(seq, 2, 10, QLatin1Char('0'));
    it.procedure = QStringLiteral("0301010072");
    it.age = QStringLiteral("000");
    it.quantity = QString::number(quantity);
    it.procedureFlag = it.cboFlag = it.ageFlag = it.generalFlag = it.quantityFlag =
        QStringLiteral("0");
    return it;
}

void saveSheet(Session &s, int quantityBase) {
    SheetStore store(s);
    store.loadConsolidated({QStringLiteral("1234560"), kCompetence, QStringLiteral("001")},
                           kCompetence);
    std::vector<ConsolidatedItem> items;
    for (int n = 1; n <= 20; ++n)
        items.push_back(sheetLine(n, quantityBase + n));
    store.saveSheet(items, kCompetence);
    s.commit();
}

// Production of the export kit, sheets 001 to 004 of 20 lines each;
// judged or never judged.
void storeProduction(Session &s, bool judged) {
    std::vector<ProductionRow> rows;
    for (int sheet = 1; sheet <= 4; ++sheet)
        for (int seq = 1; seq <= 20; ++seq) {
            ProductionRow r;
            r.flh = QStringLiteral("%1").arg(sheet, 3, 10, QLatin1Char('0'));
            r.seq = QStringLiteral("%1").arg(seq, 2, 10, QLatin1Char('0'));
            r.qtd = double(seq);
            r.setAllFlags(judged ? QVariant(QStringLiteral("0")) : QVariant());
            rows.push_back(r);
        }
    insertProduction(s, rows);
}

// The remittance of `lines` consolidated lines (sheets of 20) and 20
// individualised ones; `repeated` repeats the first consolidated line, so
// that the kind is held back for the review.
QByteArray remittanceOf(int lines, bool repeated) {
    std::vector<RemittanceLine> out;
    for (int n = 0; n < lines; ++n) {
        RemittanceLine l;
        l.flh = QByteArray::number(100 + n / 20);
        l.seq = QByteArray::number(10 + n % 20);
        l.qt = QByteArray::number(n % 7 + 1);
        out.push_back(l);
    }
    if (repeated)
        out.push_back(out.front());
    for (int n = 0; n < 20; ++n)
        out.push_back(individualised("200", QByteArray::number(10 + n)));
    return remittance(kCompetence.toLatin1(), out);
}

// A table kit of 300 procedures and a few rows of each other table.
void writeKit(const QString &folder) {
    KitWriter w(folder);
    for (int n = 0; n < 300; ++n)
        w.pa->addNamed({{"PA_ID", QByteArray::number(30101000 + n).rightJustified(9, '0')},
                        {"PA_DV", "7"},
                        {"PA_CMP", "202403"},
                        {"PA_DC", "PROCEDIMENTO " + QByteArray::number(n)}});
    w.cdn->addNamed({{"CDN_TB", "55"}, {"CDN_IT", "1"}, {"CDN_DSCR", "202403a"}});
    for (int n = 0; n < 50; ++n)
        w.cid->addNamed({{"CD_COD", "A" + QByteArray::number(n).rightJustified(2, '0')}});
    w.cadmun->addNamed({{"CODUF", "35"}, {"CODMUNIC", "5030"}});
}

QStringList referenceTables(Session &s) {
    return taggedRows(s, QStringLiteral("S_PA "), QStringLiteral("SELECT * FROM S_PA")) +
           taggedRows(s, QStringLiteral("S_CDN "), QStringLiteral("SELECT * FROM S_CDN")) +
           taggedRows(s, QStringLiteral("S_CID "), QStringLiteral("SELECT * FROM S_CID")) +
           taggedRows(s, QStringLiteral("CADMUN "), QStringLiteral("SELECT * FROM CADMUN"));
}

// The transmission file's records, or "no file".
QStringList transmissionFile(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("no file")};
    QStringList records;
    for (const QByteArray &r : f.readAll().split('\n'))
        if (!r.isEmpty())
            records << QString::fromLatin1(r);
    return records;
}

// True when no S_PRD line of `seen` is there more often than in `after`.
bool storedNoMoreThan(const QStringList &seen, const QStringList &after) {
    std::map<QString, int> left;
    for (const QString &l : after)
        if (l.startsWith(QLatin1String("S_PRD ")))
            ++left[l];
    for (const QString &l : seen)
        if (l.startsWith(QLatin1String("S_PRD ")) && --left[l] < 0) {
            ADD_FAILURE() << "stored twice: " << l.toStdString();
            return false;
        }
    return true;
}

// One job of the table.  `prepare` builds the state before the job on
// the database's own (embedded) session; `run` is the job on a session
// through the server and returns its closing message when it did not
// complete (a job that throws is caught by the caller); `state` is what
// is compared, read on a fresh attachment; `atCommitPoint` accepts the
// states between before and after that the job documents (by default
// none).
struct Job {
    const char *name;
    std::function<void(Session &, const Place &)> prepare;
    std::function<QString(Session &, const Place &)> run;
    std::function<QStringList(Session &, const Place &)> state;
    std::function<bool(const QStringList &seen, const QStringList &before,
                       const QStringList &after)>
        atCommitPoint;
};

std::ostream &operator<<(std::ostream &os, const Job &job) {
    return os << job.name;
}

QString failure(const BatchResult &r) {
    return r.done() ? QString() : r.message;
}

// The remittance import: the staging of the file, then each kind's move,
// commit. Between them every line is either staged or stored, each kind
// whole in one place.
bool eachKindStagedOrStored(const QStringList &seen, const QStringList &,
                            const QStringList &after) {
    if (wherever(seen) != wherever(after))
        return false;
    std::map<QString, QSet<QString>> placesOfKind;
    for (const QString &l : seen)
        placesOfKind[l.section(u' ', 1).section(u'|', 0, 0)].insert(l.section(u' ', 0, 0));
    for (const auto &[kind, places] : placesOfKind)
        if (places.size() != 1)
            return false;
    return true;
}

const Job kJobs[] = {
    {"kit_import",
     [](Session &s, const Place &p) {
         writeKit(p.path("kit"));
         (void)s;
     },
     [](Session &s, const Place &p) {
         const KitImport::Result r =
             KitImport(s).run(p.path("kit"), KitImport::currentCompetence(s));
         return failure(r);
     },
     [](Session &s, const Place &) { return referenceTables(s); }, nullptr},
    {"remittance_import",
     [](Session &, const Place &p) { writeFile(p.path("REMESSA.MAI"), remittanceOf(100, false)); },
     [](Session &s, const Place &p) {
         return failure(importRemittance(s, p.path("REMESSA.MAI"), kCompetence));
     },
     [](Session &s, const Place &) { return productionAndStaging(s); }, eachKindStagedOrStored},
    {"review_save",
     [](Session &s, const Place &p) {
         writeFile(p.path("REMESSA.MAI"), remittanceOf(100, true));
         const ImportResult r = importRemittance(s, p.path("REMESSA.MAI"), kCompetence);
         ASSERT_EQ(r.heldBack.size(), 1u) << r.message.toStdString();
     },
     [](Session &s, const Place &) { return failure(saveNonDuplicates(s)); },
     [](Session &s, const Place &) { return productionAndStaging(s); }, nullptr},
    // Its totals are rebuilt after the run's commit (production_totals.h):
    // the judged lines are what must be whole.
    {"consistency", [](Session &s, const Place &) { storeProduction(s, false); },
     [](Session &s, const Place &) { return failure(runConsistency(s, kCompetence)); },
     [](Session &s, const Place &) {
         return taggedRows(s, QStringLiteral("S_PRD "), QStringLiteral("SELECT * FROM S_PRD"));
     },
     nullptr},
    {"export", [](Session &s, const Place &) { storeProduction(s, true); },
     [](Session &s, const Place &p) {
         AppState app;
         app.competence = kCompetence;
         app.competenceDisplay = QStringLiteral("MAI/2024");
         FixedClock clock(QDate(2024, 6, 3));
         ExportHooks hooks;
         hooks.backup = [] { return Outcome::Done; };
         const ExportResult r =
             ExportRun(s, app, clock).run({p.dir->path(), QStringLiteral("AB"), {}, {}}, hooks);
         return failure(r);
     },
     [](Session &s, const Place &p) {
         return production(s) + transmissionFile(p.path("PAAB----.MAI"));
     },
     nullptr},
    {"sheet_save", [](Session &s, const Place &) { saveSheet(s, 0); },
     [](Session &s, const Place &) {
         saveSheet(s, 100);
         return QString();
     },
     [](Session &s, const Place &) { return production(s); }, nullptr},
    // The database does not change; the backup file is there whole or not
    // at all.
    {"backup", [](Session &s, const Place &) { storeProduction(s, true); },
     [](Session &s, const Place &p) { return failure(backupDatabase(s, p.path("COPIA.GDK"), {})); },
     [](Session &s, const Place &p) {
         const QFileInfo gdk(p.path("COPIA.GDK"));
         return production(s) << (gdk.exists()
                                      ? QStringLiteral("backup of %1 bytes").arg(gdk.size())
                                      : QStringLiteral("no backup"));
     },
     nullptr},
    // The backup holds sheets 001 to 004; the database then loses sheet 004.
    {"restore",
     [](Session &s, const Place &p) {
         storeProduction(s, true);
         const BatchResult backup = backupDatabase(s, p.path("COPIA.GDK"), {});
         ASSERT_TRUE(backup.done()) << backup.message.toStdString();
         handToServer(p.path("COPIA.GDK"));
         s.run(QStringLiteral("DELETE FROM S_PRD WHERE PRD_FLH = '004'"));
         s.commit();
     },
     [](Session &s, const Place &p) {
         return failure(restoreDatabase(s, p.path("COPIA.GDK"), {}));
     },
     [](Session &s, const Place &) {
         return taggedRows(s, QStringLiteral("S_PRD "), QStringLiteral("SELECT * FROM S_PRD"));
     },
     nullptr},
};

// Where the link is cut: a share of the job's traffic, counted one way.
struct Cut {
    double share;
    LoopbackRelay::Direction way;
};
const Cut kCuts[] = {{0.05, LoopbackRelay::Direction::ToServer},
                     {0.4, LoopbackRelay::Direction::ToClient},
                     {0.8, LoopbackRelay::Direction::Either}};
constexpr unsigned kRandomCutSeed = 32;

class CutLink : public ::testing::TestWithParam<Job> {
  protected:
    void SetUp() override {
        if (!serverAvailable() || TempDatabase::ownerUser().isEmpty())
            GTEST_SKIP() << "no Firebird server with an ordinary user (scripts/fbserver)";
        relay = std::make_unique<LoopbackRelay>(
            qEnvironmentVariableIntValue("ZEMREG_TEST_SERVER_PORT"));
    }

    // A fresh database owned by the ordinary user, in the state before the
    // job, with no attachment left but the caller's.
    struct Trial {
        Place place;
        std::unique_ptr<TempDatabase> db;
    };
    std::unique_ptr<Trial> prepare() {
        auto t = std::make_unique<Trial>();
        t->db = std::make_unique<TempDatabase>(TempDatabase::ownerUser(),
                                               TempDatabase::ownerPassword());
        writeExportKit(t->db->session());
        setControl(t->db->session(), kCompetence);
        GetParam().prepare(t->db->session(), t->place);
        t->db->session().commit();
        t->db->session().Desconecta_Banco();
        return t;
    }

    QString throughRelay() const { return QStringLiteral("127.0.0.1/%1:").arg(relay->port()); }

    // The state read on a fresh attachment straight to the server, once
    // the server has let go of the attachments the cut left behind.
    QStringList stateOf(const Trial &t) {
        auto s = t.db->openThroughServer();
        for (int i = 0; i < 100 && othersAttached(*s); ++i)
            QThread::msleep(100);
        EXPECT_FALSE(othersAttached(*s)) << "the server kept the cut attachment";
        const QStringList state = GetParam().state(*s, t.place);
        s->rollback();
        return state;
    }
    static bool othersAttached(Session &s) {
        const QStringList n = rowsOf(
            s, QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> "
                              "CURRENT_CONNECTION AND MON$SYSTEM_FLAG = 0"));
        s.commit();
        return n != QStringList{QStringLiteral("0")};
    }

    // The job on a new session through the relay, `connected` called once
    // the session is attached: the job's failure's text, empty when it
    // completed.
    QString runJob(const Trial &t, const std::function<void()> &connected = {}) {
        std::unique_ptr<Session> s;
        try {
            s = t.db->openThrough(throughRelay());
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
        if (connected)
            connected();
        QString message;
        try {
            message = GetParam().run(*s, t.place);
        } catch (const Error &e) {
            message = e.text();
        }
        return message;
    }

    std::unique_ptr<LoopbackRelay> relay;
};

TEST_P(CutLink, LeavesTheJobWholeOrUndoneAndASecondRunCompletes) {
    const Job &job = GetParam();
    // The whole job, to measure its traffic and what it leaves.
    QStringList before, after;
    long long toServer = 0, toClient = 0;
    {
        auto t = prepare();
        before = stateOf(*t);
        long long s0 = 0, c0 = 0;
        ASSERT_EQ(runJob(*t,
                         [&] {
                             s0 = relay->bytesToServer();
                             c0 = relay->bytesToClient();
                         }),
                  QString());
        toServer = relay->bytesToServer() - s0;
        toClient = relay->bytesToClient() - c0;
        after = stateOf(*t);
        ASSERT_NE(before, after);
    }

    std::vector<std::pair<QString, std::function<void()>>> cuts;
    for (const Cut &c : kCuts) {
        const long long total = c.way == LoopbackRelay::Direction::ToServer   ? toServer
                                : c.way == LoopbackRelay::Direction::ToClient ? toClient
                                                                              : toServer + toClient;
        const long long at = std::max(1LL, (long long)(double(total) * c.share));
        cuts.emplace_back(QStringLiteral("after %1 of %2 bytes").arg(at).arg(total),
                          [this, at, c] { relay->cutAfter(at, c.way); });
    }
    cuts.emplace_back(QStringLiteral("at random (seed %1)").arg(kRandomCutSeed),
                      [&] { relay->cutAtRandom(kRandomCutSeed, toServer + toClient); });

    for (const auto &[where, arm] : cuts) {
        SCOPED_TRACE(where.toStdString());
        auto t = prepare();
        relay->heal();
        // The restore holds the database out of use, and lets it go only
        // over the link: here the link comes back soon after the cut, as a
        // dropped link mostly does, and the restore is left to bring the
        // database back to use.
        std::atomic<bool> sawCut{false}, jobEnded{false};
        std::thread linkBack;
        if (QLatin1String(job.name) == QLatin1String("restore"))
            linkBack = std::thread([&] {
                while (!jobEnded && !relay->cut())
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                if (jobEnded)
                    return;
                sawCut = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                relay->heal();
            });
        const QString message = runJob(*t, arm);
        jobEnded = true;
        if (linkBack.joinable())
            linkBack.join();
        const bool cut = sawCut || relay->cut();
        relay->heal();
        ASSERT_TRUE(cut) << "the job ended before the cut: " << message.toStdString();
        // (The restore names the step that met the cut before it.)
        EXPECT_TRUE(message.contains(QStringLiteral("A conexão com o servidor foi perdida")))
            << message.toStdString();

        const QStringList seen = stateOf(*t);
        const bool whole = seen == after, undone = seen == before;
        EXPECT_TRUE(whole || undone ||
                    (job.atCommitPoint && job.atCommitPoint(seen, before, after)))
            << "left half done:\n"
            << seen.join(u'\n').toStdString();
        if (whole)
            continue;
        // The second run, on a new connection, finishes the job; from a
        // commit point it stores no line a second time.
        const QString second = runJob(*t);
        EXPECT_EQ(second, QString());
        if (undone)
            EXPECT_EQ(stateOf(*t), after);
        else
            EXPECT_TRUE(storedNoMoreThan(stateOf(*t), after));
    }
}

INSTANTIATE_TEST_SUITE_P(EveryJob, CutLink, ::testing::ValuesIn(kJobs),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
