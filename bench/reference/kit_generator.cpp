/*
 * Generates a table kit whose content depends only on its size, since random descriptions come
 * from a fixed-seed generator. Each record is derived from its index by small helpers. generateKit
 * and acceptedCodes share these helpers, so acceptedCodes can tell which codes pass the rules
 * without reading the files. importGeneratedKit generates into a temporary folder, then imports
 * and times both steps.
 */
#include "kit_generator.h"
#include "fixtures/kit_writer.h"
#include "reference/kit_import.h"
#include "rules/validators.h"
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <random>

namespace zem::bench {

using zem::test::KitWriter;

// Each count is scaled and truncated, with a floor of 1. Scale 0.01 turns 5000 procedures into 50,
// and scale 0.0001 turns 0.5 into 0 and then 1.
KitSize KitSize::scaled(double f) const {
    auto s = [f](int n) { return qMax(1, int(n * f)); };
    return {s(procedures), s(codeListRows), s(pacid), s(pacbo), s(cids), s(municipalities)};
}

namespace {

// Words with the accents of the language, in Latin-1.
const char *const kWords[] = {"CONSULTA",
                              "M\xC9"
                              "DICA",
                              "ATEN\xC7\xC3O",
                              "B\xC1SICA",
                              "AVALIA\xC7\xC3O",
                              "DIAGN\xD3STICA",
                              "SA\xDA"
                              "DE",
                              "PROCEDIMENTO",
                              "CL\xCDNICO",
                              "CIR\xDARGICO",
                              "EXAME",
                              "\xD3RG\xC3OS",
                              "REABILITA\xC7\xC3O",
                              "VACINA\xC7\xC3O",
                              "DOEN\xC7"
                              "A",
                              "INFEC\xC7\xC3O",
                              "CR\xD4NICA",
                              "ALTERA\xC7\xD5"
                              "ES"};

// Words are drawn until the next one, with its space, would pass maxLength. The rejected draw
// still advances the generator, which changes every later random value.
QByteArray description(std::mt19937 &rng, int maxLength) {
    std::uniform_int_distribution<int> word(0, int(std::size(kWords)) - 1);
    QByteArray d;
    while (true) {
        const QByteArray w(kWords[word(rng)]);
        if (d.size() + w.size() + 1 > maxLength)
            return d;
        if (!d.isEmpty())
            d += ' ';
        d += w;
    }
}

// Values wider than the width are not truncated.
QByteArray digits(qint64 v, int width) {
    return QByteArray::number(v).rightJustified(width, '0');
}

QByteArray procedureCode(int i) {
    // Codes step by 7 from 301010000. A code ends in "000" only when i is a multiple of 1000, as
    // with i = 0 or i = 1000.
    return digits(301010000LL + i * 7, 9);
}

// The procedure's real check digit, so codes picked from the search dialog
// pass the check-digit rule.
QByteArray checkDigit(const QByteArray &pa9) {
    // Only the last character of Digito_Procedimento's result is used as the tenth digit.
    return Digito_Procedimento(QString::fromLatin1(pa9)).right(1).toLatin1();
}

QByteArray cidCode(int i) {
    // The letter advances every 1000 codes: i = 1234 gives "B234", so 14000 codes use A through N.
    return QByteArray(1, char('A' + i / 1000)) + digits(i % 1000, 3);
}

// What the generator writes for the i-th procedure, ICD-10 code and
// compatibility row; generateKit and acceptedCodes share them.
bool procedureForWomenOnly(int procedure) {
    return procedure % 3 == 0;
}

bool cidIsCategory(int cid) {
    return cid % 10 == 0;
}

char cidSexRestriction(int cid) {
    // Restrictions cycle '1', '2', '3' with the code's index.
    return char('1' + cid % 3);
}

bool rowOfKitCompetence(int row) {
    return row % 3 < 2; // of every three compatibility rows, two are of the kit competence
}

// The first `procedures` rows all map to code 0. Row 12345 with 5000 procedures maps to 2 * 37 =
// 74.
int pacidCid(int row, int procedures, int cids) {
    return (row / procedures) * 37 % cids;
}

QByteArray cboCode(int i) {
    return digits(220000 + i * 13, 6);
}

} // namespace

void generateKit(const QString &folder, const KitSize &size) {
    // The fixed seed makes the descriptions and random fields repeat from run to run.
    std::mt19937 rng(20240315);
    KitWriter kit(folder);
    const QByteArray cmps[2] = {kOlderCompetence, kKitCompetence};

    // Procedures: the older competence first, the kit competence last.
    for (const QByteArray &cmp : cmps) {
        // Both competences get the same codes in the same order, so the kit competence's
        // procedures are written last.
        for (int i = 0; i < size.procedures; ++i) {
            kit.pa->add({procedureCode(i), checkDigit(procedureCode(i)), cmp, description(rng, 60),
                         digits(i % 9999, 4), digits(rng() % 2000000, 7), "999", "0",
                         procedureForWomenOnly(i) ? "F" : "A", digits(i % 50, 2), "C",
                         digits(i % 3 + 1, 1), digits(i % 7 + 1, 1), "S", i % 2 ? "S" : "N", "N",
                         i % 5 ? "S" : "N"});
        }
    }

    // Code lists: the 16 the import keeps and one it skips.
    const char *const lists[] = {"06", "50", "44", "02", "05", "45", "46", "48",
                                 "49", "51", "52", "31", "30", "54", "58", "07"};
    kit.cdn->add({"55", "1", "BDZEM202403A", kKitCompetence});
    // The fixed first row counts toward codeListRows, so the loop starts at 1. The lists cycle
    // through all 16 entries, "07" included.
    for (int i = 1; i < size.codeListRows; ++i) {
        const char *tb = lists[i % std::size(lists)];
        kit.cdn->add({tb, digits(i, 6), description(rng, 40), kKitCompetence});
    }

    const int cboCount = 400;
    // This keeps the modulo in pacidCid from dividing by zero.
    const int cidCount = qMax(1, size.cids);
    for (int i = 0; i < size.pacid; ++i) {
        const QByteArray &cmp = rowOfKitCompetence(i) ? cmps[1] : cmps[0];
        // Rows cycle through the procedures. The tenth digit is proc % 10, not the check digit.
        const int proc = i % size.procedures;
        const int cid = pacidCid(i, size.procedures, cidCount);
        kit.pacid->add(
            {procedureCode(proc) + digits(proc % 10, 1), cidCode(cid), i % 4 ? "N" : "S", cmp});
    }
    for (int i = 0; i < size.pacbo; ++i) {
        const QByteArray &cmp = rowOfKitCompetence(i) ? cmps[1] : cmps[0];
        kit.pacbo->add(
            {procedureCode(i % size.procedures), cboCode((i / size.procedures) % cboCount), cmp});
    }
    for (int i = 0; i < size.cids; ++i)
        kit.cid->add({cidCode(i), "0", cidIsCategory(i) ? "S" : "N", cidIsCategory(i) ? "N" : "S",
                      description(rng, 50), QByteArray(1, cidSexRestriction(i)), "", "", ""});
    for (int i = 0; i < size.municipalities; ++i)
        kit.cadmun->add({digits(11 + i % 43, 2), digits(i / 43, 4), description(rng, 40), "GP",
                         digits(200001 + i % 12, 6)});
    kit.finish();
}

ImportedKit importGeneratedKit(Session &session, const KitSize &size, const QString &competence) {
    ImportedKit out;
    // The temporary folder is removed when the function returns, after the import.
    QTemporaryDir folder;
    QElapsedTimer t;
    t.start();
    generateKit(folder.path(), size);
    out.generateSeconds = t.elapsed() / 1000.0;
    t.start();
    KitImport import(session);
    const auto r = import.run(folder.path(), competence);
    out.importSeconds = t.elapsed() / 1000.0;
    out.ok = r.outcome == Outcome::Done;
    if (!out.ok)
        std::fprintf(stderr, "kit import failed: %s\n", qPrintable(r.message));
    return out;
}

AcceptedCodes acceptedCodes(int n, const KitSize &size) {
    const int cidCount = qMax(1, size.cids);
    // Sexes an ICD-10 code allows: "1" bars women, "3" bars men.
    auto sexFor = [&](int procedure, int cid) -> const char * {
        if (cidIsCategory(cid))
            return nullptr;
        const char r = cidSexRestriction(cid);
        if (procedureForWomenOnly(procedure))
            return r == '1' ? nullptr : "F";
        if (r == '1')
            return "M";
        if (r == '3')
            return "F";
        return n % 2 ? "M" : "F";
    };
    for (int k = 0; k < size.procedures; ++k) {
        // The scan starts at n * 97 modulo the count and walks forward. With n = 3 and 5000
        // procedures it tries 291, 292 and so on.
        const int procedure = int((qint64(n) * 97 + k) % size.procedures);
        if (procedureCode(procedure).endsWith("000")) // a group, not a procedure
            continue;
        // The procedure's list: its rows of the kit competence.
        QList<int> list;
        // The procedure's compatibility rows are every `procedures`-th row starting from its own
        // index, keeping only those of the kit competence.
        for (int row = procedure; row < size.pacid; row += size.procedures)
            if (rowOfKitCompetence(row))
                list.append(pacidCid(row, size.procedures, cidCount));
        // With no list, any code is allowed, so every code is a candidate.
        const int candidates = list.isEmpty() ? cidCount : int(list.size());
        for (int c = 0; c < candidates; ++c) {
            const int pick = (n + c) % candidates;
            const int cid = list.isEmpty() ? pick : list[pick];
            if (const char *sex = sexFor(procedure, cid)) {
                // The municipality is built exactly as generateKit writes row m of CADMUN.
                const int m = n % size.municipalities;
                return {QString::fromLatin1(procedureCode(procedure)),
                        QString::fromLatin1(cidCode(cid)), QString::fromLatin1(sex),
                        QString::fromLatin1(digits(11 + m % 43, 2) + digits(m / 43, 4))};
            }
        }
    }
    // An empty set means no procedure had a code that passes.
    return {};
}

} // namespace zem::bench
