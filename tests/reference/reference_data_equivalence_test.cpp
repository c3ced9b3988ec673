// The snapshot must judge every line exactly as the live lookups do.  A
// generated kit and many generated lines (sound ones and ones that trip each
// rule, around every competence threshold) are judged both ways and compared
// flag by flag.
#include "kit_tables.h"
#include "reference/live_reference_data.h"
#include "reference/snapshot_reference_data.h"
#include "rules/line_rules.h"
#include "rules/text_helpers.h"
#include "rules/validators.h"
#include "support/test_db.h"

#include <QRandomGenerator>
#include <QSet>
#include <gtest/gtest.h>

using namespace zem;

namespace {

// Shorthand that reads a C string as UTF-8; every literal in the kit and the lines goes through
// it.
QString L(const char *s) {
    return QString::fromUtf8(s);
}

// Seeded source for all kit rows and production lines. With the same seed, the same sequence of
// calls gives the same kit and lines on every run, so any change in the order of calls changes
// every later value.
class Generator {
  public:
    explicit Generator(quint32 seed) : rnd_(seed) {}

    // Returns a value in [0, n). n must be positive, so pick must never be given an empty list.
    int below(int n) { return int(rnd_.bounded(n)); }
    // below(100) yields 0..99, so chance(30) is true for 30 of the 100 outcomes; chance(0) is
    // never true and chance(100) always is.
    bool chance(int percent) { return below(100) < percent; }
    template <typename T> const T &pick(const QList<T> &from) {
        return from.at(below(int(from.size())));
    }
    // Returns a null QVariant with nullPercent odds so that columns also get NULL. Listing an
    // entry twice doubles its weight, as the sexo and cid lists do.
    QVariant pickOrNull(const QStringList &from, int nullPercent = 15) {
        return chance(nullPercent) ? QVariant() : QVariant(pick(from));
    }
    // n random decimal digits, leading zeros kept; n of zero gives an empty string.
    QString digits(int n) {
        QString s;
        for (int i = 0; i < n; ++i)
            s += QChar(u'0' + below(10));
        return s;
    }
    // The day offset is bounded by daysTo, which excludes its limit, so the result runs from 1
    // January of fromYear to 30 December of toYear, formatted as eight digits.
    QString date(int fromYear, int toYear) {
        const QDate d = QDate(fromYear, 1, 1)
                            .addDays(below(QDate(fromYear, 1, 1).daysTo(QDate(toYear, 12, 31))));
        return d.toString(QStringLiteral("yyyyMMdd"));
    }
    // A valid NHI number of either rule.
    QString nhi() {
        // Draws an 11-character head starting with 1 or 2 (or, 30% of the time, 8 or 9). It then
        // tries the twenty 15-character tails "000"/"001" plus one digit. For an 8 or 9 head it
        // also tries one random four-digit tail. If Valida_NHI accepts none of them, the head is
        // dropped and a new one drawn, so the loop ends only on an accepted number.
        for (;;) {
            const QString head = chance(30) ? QString(QChar(u'8' + below(2))) + digits(10)
                                            : QString(QChar(u'1' + below(2))) + digits(10);
            for (const char *mid : {"000", "001"})
                for (int d = 0; d < 10; ++d) {
                    const QString n = head + L(mid) + QString::number(d);
                    if (Valida_NHI(n))
                        return n;
                }
            if (head.startsWith(u'8') ||
                head.startsWith(u'9')) { // the provisional rule: fix the tail
                const QString n = head + digits(4);
                if (Valida_NHI(n))
                    return n;
            }
        }
    }

  private:
    QRandomGenerator rnd_;
};

// Holds the codes written into the kit together with values that are absent or malformed, so
// randomLine draws known and unknown codes from the same lists.
struct Kit {
    QStringList procedures, occupations, cids, municipalities, ethnicities;
};

// Writes every reference table through KitTables and returns the codes it used. Nothing is
// committed here; the caller commits.
Kit writeRandomKit(Session &s, Generator &g) {
    Kit kit;
    test::KitTables t(s);

    // The fixed codes fill positions 0..12 so they are always present. Random nine-digit codes
    // starting with 0 are then added, skipping repeats, until there are 80 distinct ones.
    kit.procedures = {L("020301001"), L("020302008"), L("080101001"), L("080101002"),
                      L("020403003"), L("020301004"), L("020302006"), L("020302007"),
                      L("020101056"), L("030201001"), L("030202002"), L("080301001"),
                      L("000000000")};
    while (kit.procedures.size() < 80) {
        const QString id = QStringLiteral("0") + g.digits(8);
        if (!kit.procedures.contains(id))
            kit.procedures << id;
    }
    // (maximum, minimum) age pairs, covering open limits, an inverted pair, a negative minimum,
    // zero and NULL, so the age rule meets each shape of bound.
    const QList<std::pair<QVariant, QVariant>> ages = {
        {999, 999}, {120, 0}, {60, 10}, {0, 5}, {50, 999}, {QVariant(), QVariant()},
        {-1, 18},   {0, 0}};
    for (const QString &id : kit.procedures) {
        test::ProcedureRow r;
        r.id = id;
        r.doc = g.pickOrNull({L("0"), L("1"), L("2"), L("3"), L("4"), L("5"), L(" ")});
        r.sexo = g.pickOrNull({L("A"), L("A"), L("M"), L("F")});
        const auto age = g.pick(ages);
        r.idadeMx = age.first;
        r.idadeMn = age.second;
        // NULL one time in ten; otherwise 0, 1, 5 or 10, stored as a double.
        r.qtdMax = g.chance(10) ? QVariant() : QVariant(double(g.pick(QList<int>{0, 1, 5, 10})));
        r.idezem = g.pickOrNull({L("S"), L("N")});
        r.nhipcn = g.pickOrNull({L("S"), L("N")});
        r.exigcbo = g.pickOrNull({L("S"), L("N")});
        t.procedure(r);
    }
    // A kit may repeat a procedure: a keyed lookup answers with the first row.
    for (int i = 0; i < 5; ++i) {
        // Reuses positions 13..17, the first random codes, with fixed values that differ from
        // their first rows, so both lookups must pick the same row.
        test::ProcedureRow r;
        r.id = kit.procedures.at(13 + i);
        r.doc = L("3");
        r.sexo = L("M");
        r.qtdMax = 1.0;
        t.procedure(r);
    }

    // Twenty random six-digit occupations in list "50". Repeats are not filtered out.
    for (int i = 0; i < 20; ++i) {
        kit.occupations << g.digits(6);
        t.code(L("50"), kit.occupations.last(), L("OCUPACAO"));
    }
    // Values that compare as the database compares: short, outside the list,
    // with a trailing blank, wider than the column, and one outside Latin-1
    // that the client sends as "?".
    t.code(L("50"), L("22512?"), L("OCUPACAO"));
    // These extras come after the first twenty, so the mid(0, 20) in the pairing loop only pairs
    // stored occupations with procedures.
    kit.occupations << L("22512") << L("999999") << kit.occupations.at(0).left(5) + L(" ")
                    << kit.occupations.at(1) + L("0") << QStringLiteral("22512\u0141");
    // Five ethnicities are written to list "58". The values appended after them differ from the
    // stored ones by trailing blanks, width, or by not being stored at all.
    for (int i = 1; i <= 5; ++i) {
        kit.ethnicities << Zeros_Esquerda(i, 4);
        t.code(L("58"), kit.ethnicities.last(), L("ETNIA"));
    }
    t.code(L("58"), L("X1"), L("ETNIA CURTA"));
    kit.ethnicities << L("X1") << L("X1  ") << L("0099") << L("    ") << L("00011");

    // A code is one capital letter plus two or three digits. A repeated code is skipped rather
    // than redrawn, so fewer than 40 may be written.
    for (int i = 0; i < 40; ++i) {
        const QString code = QChar(u'A' + g.below(26)) + g.digits(g.chance(30) ? 2 : 3);
        if (kit.cids.contains(code))
            continue;
        kit.cids << code;
        t.cid(code, g.pickOrNull({L("1"), L("3"), L("0")}, 50),
              g.pickOrNull({L("S"), L("S"), L("N")}));
    }
    // Appends an unknown code, an empty one, a lower-case one, one with an extra character and one
    // with a trailing blank. They are the last five, and the pairing loop leaves them out.
    kit.cids << L("Z999") << L("") << L("a01") << kit.cids.at(0) + L("X")
             << kit.cids.at(1) + L(" ");

    // Half the time a procedure gets 1 to 4 occupation pairs (below(4) gives 0..3 and the loop
    // runs i+1 times). The same pair can be drawn twice; CID pairs follow the same pattern.
    for (const QString &pa : kit.procedures) {
        if (g.chance(50))
            for (int i = g.below(4); i >= 0; --i)
                t.occupationPair(pa, g.pick(kit.occupations.mid(0, 20)));
        if (g.chance(10))
            t.occupationPair(pa, L("22512?"));
        if (g.chance(50))
            for (int i = g.below(4); i >= 0; --i)
                t.cidPair(pa, g.pick(kit.cids.mid(0, kit.cids.size() - 5)));
    }

    // A municipality code is a two-digit state plus a four-digit code. The lists then gain an
    // unknown code, an empty one and a five-character one.
    for (int i = 0; i < 20; ++i) {
        const QString uf = g.digits(2), mun = g.digits(4);
        kit.municipalities << uf + mun;
        t.municipality(uf, mun, L("MUNICIPIO"));
    }
    kit.municipalities << L("999999") << L("") << L("35503");
    return kit;
}

// ZEM lines stop after the quantity, leaving the patient fields at their defaults. ZEI lines also
// draw the patient fields, from valid values and from each kind of malformed value.
ProductionLine randomLine(Generator &g, const Kit &kit) {
    static const QStringList competences = {L("200808"), L("200809"), L("200810"), L("200811"),
                                            L("200908"), L("200909"), L("201007"), L("201008"),
                                            L("201009"), L("201010"), L("201011"), L("201012")};
    ProductionLine l;
    l.org = g.chance(50) ? L("ZEM") : L("ZEI");
    l.uid = L("1234560");
    l.flh = L("001");
    l.seq = L("01");
    // Two lines in a hundred get an empty competence.
    l.cmp = g.chance(2) ? L("") : g.pick(competences);

    // Procedure: mostly a kit code with its check digit, else every kind of fault.
    const QString pa9 = g.pick(kit.procedures);
    const QString full = Digito_Procedimento(pa9);
    // Cases 0..4 each happen one time in twenty; the remaining 75% keep the valid full code.
    switch (g.below(20)) {
    case 0:
        // Replaces the check digit with the next one modulo 10: a full code ending in 7 gets 8,
        // one ending in 9 gets 0.
        l.pa = pa9 + QChar(u'0' + (full.back().unicode() - u'0' + 1) % 10);
        break; // wrong digit
    case 1:
        l.pa = Digito_Procedimento(QStringLiteral("9") + g.digits(8));
        break; // unknown
    case 2:
        l.pa = Digito_Procedimento(g.digits(6) + L("000"));
        break; // a group
    case 3:
        // left(4) + "X" + mid(5) is nine characters with the fifth replaced; the trailing "0"
        // brings it back to ten.
        l.pa = pa9.left(4) + L("X") + pa9.mid(5) + L("0");
        break; // not a digit
    case 4:
        l.pa = g.chance(50) ? L("") : L("          ");
        break;
    default:
        l.pa = full;
    }

    const bool zei = l.org == u"ZEI";
    l.cbo = g.chance(10) ? L("") : g.pick(kit.occupations);
    l.idade = g.pick(QStringList{L("000"), L("003"), L("010"), L("030"), L("061"), L("121"),
                                 L("999"), L("abc"), L("-1"), L(" 7"), L("")});
    l.qtP = g.pick(QList<double>{0, 1, 5, 6, 11, 2.5, 0.4, 1000});
    if (!zei)
        return l;

    // Both g.nhi() calls run before pick chooses, so they always consume random values even when
    // the pick lands on a fixed entry.
    l.nhimed =
        g.pick(QStringList{g.nhi(), g.nhi(), L("000000000000000"), L(""), L("12345678901234X")});
    l.sexo = g.pick(QStringList{L("M"), L("F"), L("F"), L(""), L(" ")});
    l.dtnasc = g.pick(QStringList{g.date(1920, 2010), g.date(1990, 2009), L("20080229"),
                                  L("20090229"), L(""), L("1980010 "), L("19801301")});
    // Gives a date inside the competence month, for example cmp "201010" gives "20101015". An
    // empty competence falls back to a fixed day.
    const QString cmpDay = l.cmp.isEmpty() ? L("20101015") : l.cmp + L("15");
    l.dtaten = g.pick(QStringList{cmpDay, cmpDay, g.date(2007, 2011), L("20070930"), L("20071001"),
                                  L(""), L("        "), L("20100230")});
    l.nhipac =
        g.pick(QStringList{g.nhi(), g.nhi(), L(""), L("100000000000008"), L("800000000000002")});
    l.ibge = g.pick(kit.municipalities);
    l.cid = g.pick(kit.cids);
    l.caten = g.pick(QStringList{L("01"), L("02"), L("03"), L("06"), L("07"), L(""), L("1")});
    l.raca = g.pick(QStringList{L("01"), L("05"), L("05"), L("99"), L("06"), L("")});
    l.etnia = g.pick(kit.ethnicities);
    return l;
}

// The first eight flags must stay in the order of the prefixes array in the test. The ninth,
// idade, takes part in the comparison but gets no key.
QStringList flagsOf(const LineFlags &f) {
    return {f.flpa, f.flcbo, f.flca, f.flida, f.flqt, f.fler, f.flmun, f.flcid, f.idade};
}

// One kit and 2500 lines. Each line is judged by Consiste_ZEI or Consiste_ZEM against both
// sources, and Exige_CBO and Consiste_CBO are compared too. Any difference counts as a mismatch,
// and every fault key seen is collected for the coverage check.
TEST(SnapshotAgainstLive, EveryGeneratedLineGetsTheSameFlags) {
    test::TempDatabase db;
    Generator g(20101012);
    const Kit kit = writeRandomKit(db.session(), g);
    // The commit comes before the snapshot loads so that the snapshot reads the rows just written.
    db.session().commit();
    db.setCompetence(L("201012"));

    LiveReferenceData live(db.session());
    const auto snapshot = SnapshotReferenceData::load(db.session());

    const int kLines = 2500;
    int mismatches = 0;
    QSet<QString> keysSeen;
    const char *prefixes[] = {"PAM", "CBO", "CAT", "IDA",
                              "QTD", "ERR", "MUN", "CID"}; // in flagsOf order
    for (int i = 0; i < kLines; ++i) {
        const ProductionLine line = randomLine(g, kit);
        const bool zei = line.org == u"ZEI";
        const QStringList a = flagsOf(zei ? Consiste_ZEI(live, line) : Consiste_ZEM(live, line));
        const QStringList b =
            flagsOf(zei ? Consiste_ZEI(*snapshot, line) : Consiste_ZEM(*snapshot, line));
        const bool requiresCboA = Exige_CBO(live, line.pa, line.cmp),
                   requiresCboB = Exige_CBO(*snapshot, line.pa, line.cmp);
        const QString headerA = Consiste_CBO(live, line.cbo, L(" "), L(" "));
        const QString headerB = Consiste_CBO(*snapshot, line.cbo, L(" "), L(" "));
        if (a != b || requiresCboA != requiresCboB || headerA != headerB) {
            // Every mismatch is counted, but only the first ten are printed, to keep the output
            // readable.
            if (++mismatches <= 10)
                ADD_FAILURE() << "line " << i << " " << line.org.toStdString() << " pa ["
                              << line.pa.toStdString() << "] cmp " << line.cmp.toStdString()
                              << ": live " << a.join(u',').toStdString() << " / snapshot "
                              << b.join(u',').toStdString();
        }
        // "0" means the rule passed. Any other flag value is recorded as prefix plus value, so
        // "PAM" with flag "3" gives "PAM3".
        for (int k = 0; k < 8; ++k)
            if (a[k] != u"0")
                keysSeen << QString::fromLatin1(prefixes[k]) + a[k];
    }
    EXPECT_EQ(mismatches, 0);

    // The generated lines reach every key the rules can produce.
    const QStringList expected =
        QStringLiteral("PAM1 PAM2 PAM3 PAM4 PAM5 PAM6 PAM7 PAM8 PAM9 PAMS PAMV PAMX PAMY PAMZ CBO4 "
                       "CBO5 CAT1 IDA2 QTD1 QTD2 "
                       "ERR1 ERR2 ERR3 ERR4 ERR5 ERR6 ERR8 ERR9 ERRF MUN1 CID1 CID2 CID3 CID5 CID6")
            .split(u' ');
    // A key missing here means the generator no longer produces a line that trips that rule, so
    // the equivalence check would stop covering it.
    for (const QString &key : expected)
        EXPECT_TRUE(keysSeen.contains(key)) << key.toStdString() << " never produced";
}

} // namespace
