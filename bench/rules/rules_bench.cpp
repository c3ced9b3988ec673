// Builds a reference table set of a real kit's size in a fresh database,
// loads the snapshot from it, and judges generated lines with it.
//
//   rules_bench [lines]      (default 1,000,000 individualised lines)
#include "kit_tables.h"
#include "reference/live_reference_data.h"
#include "reference/snapshot_reference_data.h"
#include "rules/line_rules.h"
#include "rules/text_helpers.h"
#include "rules/validators.h"
#include "support/test_db.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <cstdio>
#include <ctime>
#include <malloc.h>

using namespace zem;

namespace {

QString L(const char *s) {
    return QString::fromLatin1(s);
}

// Processor time of this thread: the machine may be shared, so rates are
// given per second of processor time as well as per second of wall time.
double cpuSeconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

struct Rate {
    double wall, cpu; // lines per second
};

size_t heapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

struct Kit {
    QStringList procedures, occupations, cids, municipalities;
    std::vector<int> firstCbo, firstCid; // each procedure's lists: 80 and 30 consecutive codes
};

// 5,000 procedures, 400,000 procedure x occupation rows, 150,000 procedure x
// ICD-10 rows, 14,000 ICD-10 codes, 5,570 municipalities, 4,000 code-list rows.
Kit writeKit(Session &s, QRandomGenerator &rnd) {
    Kit kit;
    test::KitTables t(s);
    for (int i = 0; i < 5000; ++i) {
        test::ProcedureRow r;
        r.id = Zeros_Esquerda(30100001 + i * 37, 9);
        r.doc = QString::number(rnd.bounded(6));
        r.sexo = rnd.bounded(4) == 0 ? L("F") : L("A");
        r.idadeMn = rnd.bounded(3) == 0 ? 0 : 999;
        r.idadeMx = r.idadeMn.toInt() == 0 ? 120 : 999;
        r.qtdMax = double(rnd.bounded(3) * 5);
        r.nhipcn = rnd.bounded(2) ? L("S") : L("N");
        t.procedure(r);
        kit.procedures << r.id;
    }
    for (int i = 0; i < 2500; ++i) {
        kit.occupations << Zeros_Esquerda(200000 + i * 13, 6);
        t.code(L("50"), kit.occupations.last(), L("OCUPACAO DE TESTE"));
    }
    for (int i = 0; i < 1500; ++i)
        t.code(Zeros_Esquerda(51 + i % 8, 2), Zeros_Esquerda(i, 8), L("CODIGO DE TESTE"));
    for (int i = 0; i < 14000; ++i) {
        kit.cids << QChar(u'A' + i / 1000 % 26) + Zeros_Esquerda(i % 1000, 3);
        t.cid(kit.cids.last(), i % 50 == 0 ? QVariant(L("1")) : QVariant(),
              i % 20 == 0 ? L("N") : L("S"), L("DESCRICAO DO CID"));
    }
    // 80 occupations and 30 ICD-10 codes per procedure.
    for (const QString &pa : kit.procedures) {
        kit.firstCbo.push_back(int(rnd.bounded(2500 - 80)));
        for (int k = 0; k < 80; ++k)
            t.occupationPair(pa, kit.occupations.at(kit.firstCbo.back() + k));
        kit.firstCid.push_back(int(rnd.bounded(14000 - 30)));
        for (int k = 0; k < 30; ++k)
            t.cidPair(pa, kit.cids.at(kit.firstCid.back() + k));
    }
    for (int i = 0; i < 5570; ++i) {
        const QString uf = Zeros_Esquerda(11 + i / 1000, 2), mun = Zeros_Esquerda(i % 1000 * 7, 4);
        kit.municipalities << uf + mun;
        t.municipality(uf, mun, L("MUNICIPIO DE TESTE"));
    }
    return kit;
}

// Which part of the kit the lines draw on.
struct Mix {
    int procedures;     // how many procedures (the first ones of the kit's list, spread over it)
    int municipalities; // how many municipalities
};

// A line of the mix; nine in ten use an occupation and an ICD-10 code that the
// procedure accepts, as most typed lines do.
ProductionLine randomLine(QRandomGenerator &rnd, const Kit &kit, const Mix &mix, bool zei) {
    auto below = [&](int n) { return int(rnd.bounded(n)); };
    auto pick = [&](const QStringList &l) { return l.at(below(int(l.size()))); };
    const int p = below(mix.procedures) * (int(kit.procedures.size()) / mix.procedures);
    const bool sound = below(10) != 0;

    ProductionLine l;
    l.org = zei ? L("ZEI") : L("ZEM");
    l.uid = L("1234560");
    l.cmp = pick({L("201008"), L("201009"), L("201010"), L("201011")});
    l.pa = Digito_Procedimento(kit.procedures.at(p));
    l.cbo = sound ? kit.occupations.at(kit.firstCbo[size_t(p)] + below(80)) : pick(kit.occupations);
    l.idade = L("030");
    l.qtP = 1 + below(6);
    l.flh = L("001");
    l.seq = L("01");
    if (!zei)
        return l;
    l.nhimed = L("100000000000007");
    l.nhipac = below(10) ? L("100000000060018") : QString();
    l.dtnasc = L("19750612");
    l.sexo = below(2) ? L("F") : L("M");
    l.ibge = kit.municipalities.at(below(mix.municipalities) * (5570 / mix.municipalities));
    l.dtaten = l.cmp + L("15");
    l.cid = sound ? kit.cids.at(kit.firstCid[size_t(p)] + below(30)) : pick(kit.cids);
    l.caten = L("01");
    l.raca = pick({L("01"), L("03"), L("99")});
    return l;
}

Rate judgeRate(ReferenceData &ref, const std::vector<ProductionLine> &lines, int rounds,
               size_t &checksum) {
    QElapsedTimer t;
    t.start();
    const double cpu0 = cpuSeconds();
    for (int r = 0; r < rounds; ++r)
        for (const ProductionLine &l : lines) {
            const LineFlags f = l.org == u"ZEI" ? Consiste_ZEI(ref, l) : Consiste_ZEM(ref, l);
            checksum += f.flpa.at(0).unicode() + f.fler.at(0).unicode() + f.flcid.at(0).unicode();
        }
    const double n = double(lines.size()) * rounds;
    return Rate{n / (double(t.nsecsElapsed()) / 1e9), n / (cpuSeconds() - cpu0)};
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int totalLines = argc > 1 ? std::atoi(argv[1]) : 1000000;
    QRandomGenerator rnd(42);

    test::TempDatabase db;
    db.setCompetence(L("201012"));
    QElapsedTimer t;
    t.start();
    const Kit kit = writeKit(db.session(), rnd);
    db.session().commit();
    std::printf("kit written by SQL inserts: %.1f s\n", double(t.elapsed()) / 1000);

    const size_t heapBefore = heapInUse();
    t.restart();
    const double cpu0 = cpuSeconds();
    auto snapshot = SnapshotReferenceData::load(db.session());
    const double loadSeconds = double(t.nsecsElapsed()) / 1e9, loadCpu = cpuSeconds() - cpu0;
    const size_t heapAfter = heapInUse();
    const auto n = snapshot->sizes();
    std::printf("snapshot: %lld procedures, %lld procedure x CBO, %lld procedure x CID, %lld CID, "
                "%lld municipalities, %lld code-list rows\n",
                (long long)n.procedures, (long long)n.occupationPairs, (long long)n.cidPairs,
                (long long)n.cids, (long long)n.municipalities, (long long)n.codes);
    std::printf("snapshot load: %.3f s wall, %.3f s processor (this thread; the embedded engine "
                "works in it), "
                "memory: %.1f MB\n",
                loadSeconds, loadCpu, double(heapAfter - heapBefore) / 1e6);

    // Each mix: a working set of distinct lines, judged over and over up to
    // the total.  "spread" draws on the whole kit, so nearly every lookup
    // misses the processor caches; "one establishment" draws on 40
    // procedures and 10 municipalities, like a month of one establishment.
    const int distinct = std::min(totalLines, 20000);
    const int rounds = std::max(1, totalLines / distinct);
    size_t checksum = 0;
    std::vector<ProductionLine> spreadZei;
    std::printf("snapshot judging, one thread, %d lines of each kind and mix:\n",
                distinct * rounds);
    for (const auto &[name, mix] :
         {std::pair{"spread", Mix{5000, 5570}}, std::pair{"one establishment", Mix{40, 10}}}) {
        std::vector<ProductionLine> zei, zem;
        for (int i = 0; i < distinct; ++i) {
            zei.push_back(randomLine(rnd, kit, mix, true));
            zem.push_back(randomLine(rnd, kit, mix, false));
        }
        const Rate zeiRate = judgeRate(*snapshot, zei, rounds, checksum);
        const Rate zemRate = judgeRate(*snapshot, zem, rounds, checksum);
        std::printf("  %-17s individualised %8.0f lines/s of processor time (%8.0f of wall time)\n",
                    name, zeiRate.cpu, zeiRate.wall);
        std::printf("  %-17s consolidated   %8.0f lines/s of processor time (%8.0f of wall time)\n",
                    "", zemRate.cpu, zemRate.wall);
        if (spreadZei.empty())
            spreadZei = zei;
    }

    // Where the time of an individualised line goes (spread mix).
    std::printf("processor time per individualised line, by rule (spread):\n");
    ReferenceData &ref = *snapshot;
    auto part = [&](const char *name, auto rule) {
        const double c0 = cpuSeconds();
        for (int r = 0; r < rounds; ++r)
            for (const ProductionLine &l : spreadZei)
                checksum += rule(l).at(0).unicode();
        std::printf("  %-26s %5.0f ns\n", name,
                    (cpuSeconds() - c0) * 1e9 / (double(spreadZei.size()) * rounds));
    };
    part("Consiste_Procedimento", [&](const ProductionLine &l) {
        return Consiste_Procedimento(ref, l.pa, l.sexo, l.cbo,
                                     individualisedAge(l.dtnasc, l.dtaten, l.cmp), u"ZEI", l.cmp);
    });
    part("individualisedMiscellaneousFlag",
         [&](const ProductionLine &l) { return individualisedMiscellaneousFlag(ref, l); });
    part("Consiste_Municipio",
         [&](const ProductionLine &l) { return Consiste_Municipio(ref, l.ibge); });
    part("Consiste_CID", [&](const ProductionLine &l) {
        return Consiste_CID(ref, l.cid, QStringView(l.pa).left(9), l.sexo, l.cmp);
    });
    part("Consiste_Quantidade",
         [&](const ProductionLine &l) { return Consiste_Quantidade(ref, l.pa, 1); });
    part("Consiste_ZEI (all of them)",
         [&](const ProductionLine &l) { return Consiste_ZEI(ref, l).flpa; });

    LiveReferenceData live(db.session());
    const std::vector<ProductionLine> few(
        spreadZei.begin(), spreadZei.begin() + std::min<size_t>(spreadZei.size(), 2000));
    const Rate liveRate = judgeRate(live, few, 1, checksum);
    std::printf(
        "live judging (for comparison): %.0f individualised lines/s of wall time (checksum %zu)\n",
        liveRate.wall, checksum);
    return 0;
}
