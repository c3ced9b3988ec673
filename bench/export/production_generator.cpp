/*
 * Generates benchmark production lines from the kit tables in the database, bulk-inserts them into
 * S_PRD, and writes every stored row back out to a file as a floor timing. The constructor reads
 * procedures, their ICD-10 and occupation lists, occupations and municipalities once, and indexes
 * the procedures that particular faults need. next() derives each line's sheet, establishment and
 * competence from a running count and draws the rest from one seeded mt19937. Every call therefore
 * advances shared state, and the order of calls fixes the lines. Faults come either as the old
 * random mix or, given a share, in turn over the kinds of the line's bulletin.
 */
#include "production_generator.h"

#include "core/session.h"
#include "rules/text_helpers.h"
#include "rules/validators.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <unistd.h>

namespace zem::bench {

namespace {

// Collects the first column of every row, trimmed, in the order the engine returns them; an empty
// result gives an empty list.
QStringList column(Session &s, const QString &sql) {
    fb::Query q(s.db());
    q.setSql(sql);
    q.open();
    QStringList out;
    while (q.next())
        out << q.text(0).trimmed();
    q.close();
    return out;
}

} // namespace

// Only the three ICD-10 maps and the occupation map are local; everything kept for next() is
// filled here, so a generator is usable only once the kit tables hold rows.
ProductionGenerator::ProductionGenerator(Session &s, const QString &current, unsigned seed,
                                         double faultShare)
    : rng_(seed), faultShare_(faultShare) {
    // Per procedure list, one usable ICD-10 code (a sub-category) for each
    // sex: "F" for female patients, "M" for male ones.
    QHash<QString, QString> cidFemale, cidMale, cidEither;
    {
        fb::Query q(s.db());
        // IS DISTINCT FROM also keeps codes whose SUBCAT is null, so only codes marked 'N'
        // (categories) are left out.
        q.setSql(QStringLiteral("SELECT P.PACID_PA, P.PACID_CID, C.RESTRSEXO FROM S_PACID P JOIN "
                                "S_CID C ON C.CD_COD = P.PACID_CID "
                                "WHERE C.SUBCAT IS DISTINCT FROM 'N'"));
        q.open();
        while (q.next()) {
            const QString pa = q.text(0).trimmed(), cid = q.text(1).trimmed(),
                          restr = q.text(2).trimmed();
            // Restriction "1" bars a code from women and "3" from men. For each procedure and sex,
            // only the first suitable row returned is kept.
            if (restr != QLatin1String("1") && !cidFemale.contains(pa))
                cidFemale.insert(pa, cid);
            if (restr != QLatin1String("3") && !cidMale.contains(pa))
                cidMale.insert(pa, cid);
            if (restr != QLatin1String("1") && restr != QLatin1String("3") &&
                !cidEither.contains(pa))
                cidEither.insert(pa, cid);
        }
        q.close();
    }
    // One occupation per procedure of its occupation list.
    QHash<QString, QString> cboOf;
    {
        fb::Query q(s.db());
        // MIN makes the choice deterministic: the lowest occupation code of each procedure's list.
        q.setSql(QStringLiteral("SELECT PACBO_PA, MIN(PACBO_CBO) FROM S_PACBO GROUP BY PACBO_PA"));
        q.open();
        while (q.next())
            cboOf.insert(q.text(0).trimmed(), q.text(1).trimmed());
        q.close();
    }
    fb::Query q(s.db());
    q.setSql(QStringLiteral("SELECT PA_ID, PA_SEXO, PA_QTDMAX FROM S_PA ORDER BY PA_ID"));
    q.open();
    while (q.next()) {
        const QString id = q.text(0).trimmed();
        // A procedure with no suitable code or occupation gets empty strings from value(), which
        // later tests treat as "none".
        procedures_.push_back({Digito_Procedimento(id), q.text(1).trimmed(), int(q.toDouble(2)),
                               cidFemale.value(id), cidMale.value(id), cidEither.value(id),
                               cboOf.value(id)});
    }
    q.close();
    occupations_ = column(s, QStringLiteral("SELECT CDN_IT FROM S_CDN WHERE CDN_TB = '50'"));
    municipalities_ = column(s, QStringLiteral("SELECT CODUF || CODMUNIC FROM CADMUN"));
    // Five competences in ascending order, from four months before current up to current itself,
    // so competences_.last() is the current one.
    for (int back = 4; back >= 0; --back)
        competences_ << Soma_Meses_CMP(current, -back);
    // Sixty establishment codes built from the bases 200000, 200097, … 205723, each given a check
    // digit by Digito_Modulo11 with weights 765432.
    for (int i = 0; i < 60; ++i)
        establishments_ << Digito_Modulo11(Zeros_Esquerda(200000 + i * 97, 6), 6,
                                           QStringLiteral("765432"));
    // pick() and next() take a modulo by these sizes, so an empty list would divide by zero;
    // failing here keeps them non-empty.
    if (procedures_.empty() || occupations_.isEmpty() || municipalities_.isEmpty())
        throw std::runtime_error("the kit is not loaded");
    for (size_t i = 0; i < procedures_.size(); ++i) {
        const Procedure &p = procedures_[i];
        // A one-sex procedure joins oneSex_ only with a code barred to neither sex, because that
        // fault wants the sex to be the line's only problem.
        if (p.sex != QLatin1String("A") && !p.cidEither.isEmpty())
            oneSex_.push_back(i);
        if (!p.cbo.isEmpty())
            withOccupations_.push_back(i);
        if (p.maxQuantity > 0)
            withMaximum_.push_back(i);
        if (!p.cidFemale.isEmpty() && !p.cidMale.isEmpty())
            withCids_.push_back(i);
    }
    // FIRST 1 takes one matching code; when none matches, "U999" stands in.
    auto firstCid = [&](const char *where) {
        const QStringList c = column(s, QStringLiteral("SELECT FIRST 1 CD_COD FROM S_CID WHERE ") +
                                            QLatin1String(where));
        return c.value(0, QStringLiteral("U999"));
    };
    categoryCid_ = firstCid("SUBCAT = 'N'");
    cidNotForWomen_ = firstCid("RESTRSEXO = '1' AND SUBCAT IS DISTINCT FROM 'N'");
    cidNotForMen_ = firstCid("RESTRSEXO = '3' AND SUBCAT IS DISTINCT FROM 'N'");
}

// Precondition: a non-empty list.
QString ProductionGenerator::pick(const QStringList &list) {
    return list.at(int(rng_() % quint32(list.size())));
}

// A provisional number (first digit 8) whose weighted sum is a multiple of 11.
QString ProductionGenerator::patientNhi() {
    // Weights run 15 for the leading 8 down to 2 for the fourteenth digit, and 1 for the final
    // digit.
    while (true) {
        QString n = QStringLiteral("8");
        int sum = 8 * 15;
        for (int pos = 2; pos <= 14; ++pos) {
            const int d = int(rng_() % 10);
            n += QChar(u'0' + d);
            sum += d * (16 - pos);
        }
        // The digit that makes the total a multiple of 11; for example, sum % 11 == 3 gives 8.
        // When sum % 11 == 1 the digit would be 10, so the loop draws a new number.
        const int last = (11 - sum % 11) % 11;
        if (last < 10)
            return n + QChar(u'0' + last);
    }
}

ProductionLine ProductionGenerator::next() {
    // Lines come sheet by sheet: twenty lines, then the next sheet.
    const qint64 sheet = count_ / 20;
    const int seq = int(count_ % 20) + 1;
    const bool individualised = (sheet % 2) == 1;
    ++count_;

    ProductionLine l;
    l.org = individualised ? QStringLiteral("ZEI") : QStringLiteral("ZEM");
    // Each establishment gets two sheets in a row, one of each bulletin kind. Sixty establishments
    // make a 120-sheet round.
    l.uid = establishments_.at(int(sheet / 2 % establishments_.size()));
    l.cmp = competences_.at(int(sheet / 120 % competences_.size()));
    l.mvm = competences_.last();
    l.flh = Zeros_Esquerda(sheet / 2 / establishments_.size() % 999 + 1, 3);
    l.seq = Zeros_Esquerda(seq, 2);
    const Procedure &p = procedures_[rng_() % procedures_.size()];
    l.pa = p.code;
    // The quantity lies between 1 and the maximum. A maximum of 0 or 1 always gives 1.
    l.qtP = 1 + (p.maxQuantity > 1 ? rng_() % quint32(p.maxQuantity) : 0);
    l.idade = Zeros_Esquerda(rng_() % 90, 3);
    if (individualised) {
        // "1" plus fourteen padded digits gives fifteen characters; the professional number
        // repeats every 1000 sheets.
        l.nhimed = QStringLiteral("1") + Zeros_Esquerda(sheet % 1000, 14);
        l.cbo = p.cbo.isEmpty() ? pick(occupations_) : p.cbo;
        l.nhipac = patientNhi();
        // count_ has already been incremented, so the first line is named number 1.
        l.nmpac = QStringLiteral("PACIENTE DE TESTE %1").arg(count_);
        // Birth years run from 1940 to 2009, always on 15 June.
        const int year = 1940 + int(rng_() % 70);
        l.dtnasc = Zeros_Esquerda(year, 4) + QStringLiteral("0615");
        l.sexo = p.sex == QLatin1String("A")
                     ? (rng_() % 2 ? QStringLiteral("F") : QStringLiteral("M"))
                     : p.sex;
        // A code of the list that suits the patient; failing that, the other sex.
        if (p.sex == QLatin1String("A") &&
            (l.sexo == QLatin1String("F") ? p.cidFemale : p.cidMale).isEmpty())
            l.sexo = l.sexo == QLatin1String("F") ? QStringLiteral("M") : QStringLiteral("F");
        l.ibge = pick(municipalities_);
        // Day 10 of the line's competence. The date faults below shift it or the birth date
        // against this day.
        l.dtaten = l.cmp + QStringLiteral("10");
        l.cid = l.sexo == QLatin1String("F") ? p.cidFemale : p.cidMale;
        l.caten = QStringLiteral("01");
        l.naut = QString();
        l.raca = QStringLiteral("01");
    } else {
        l.cbo = QString();
    }
    // rng_() is uniform over [0, 2^32), so comparing it with share × 2^32 faults that share of
    // lines. For example, 0.25 gives a threshold of 1073741824; 1 faults every line and 0 faults
    // none.
    if (faultShare_ < 0)
        addOldMixFault(l, individualised);
    else if (double(rng_()) < faultShare_ * 4294967296.0)
        addFault(l, individualised);
    return l;
}

// About one line in eight carries a fault.
void ProductionGenerator::addOldMixFault(ProductionLine &l, bool individualised) {
    // Only cases 0–3 of 32 change the line, which is four lines in 32, or one in eight.
    switch (rng_() % 32) {
    case 0:
        l.qtP = 0;
        break;
    case 1:
        // Keeps nine characters and forces the tenth to differ: a final 1 becomes 2, anything else
        // becomes 1.
        l.pa = l.pa.left(9) + (l.pa.endsWith(u'1') ? QStringLiteral("2") : QStringLiteral("1"));
        break;
    case 2:
        if (individualised)
            l.nhipac = QStringLiteral("800000000000002");
        else
            l.qtP = 0;
        break;
    case 3:
        if (individualised)
            l.ibge = QStringLiteral("999999");
        else
            l.pa = QStringLiteral("9999999990");
        break;
    default:
        break;
    }
}

namespace {

// Individualised kinds are cases 0–27 plus the default as kind 28. Consolidated kinds are cases
// 0–5 plus the default as kind 6.
constexpr int kIndividualisedFaultKinds = 29;
constexpr int kConsolidatedFaultKinds = 7;

QString wrongCheckDigit(const QString &pa) {
    return pa.left(9) + (pa.endsWith(u'1') ? QStringLiteral("2") : QStringLiteral("1"));
}

} // namespace

// Each bulletin kind has its own counter, so the round of one kind does not depend on how many
// faults the other kind took.
void ProductionGenerator::addFault(ProductionLine &l, bool individualised) {
    // In turn over the kinds of the line's bulletin, so each kind is as
    // frequent as the others.
    if (individualised)
        addIndividualisedFault(l, int(individualisedFaults_++ % kIndividualisedFaultKinds));
    else
        addConsolidatedFault(l, int(consolidatedFaults_++ % kConsolidatedFaultKinds));
}

// When no procedure fits the list, this falls back to any procedure, and the requested fault may
// then not show.
const ProductionGenerator::Procedure &ProductionGenerator::anyOf(const std::vector<size_t> &which) {
    return which.empty() ? procedures_[rng_() % procedures_.size()]
                         : procedures_[which[rng_() % which.size()]];
}

// The line's occupation is kept when the procedure has none. Its code is kept when the procedure
// has none for the line's sex.
void ProductionGenerator::useProcedure(ProductionLine &l, const Procedure &p) {
    l.pa = p.code;
    l.qtP = 1;
    l.cbo = p.cbo.isEmpty() ? l.cbo : p.cbo;
    if (p.sex != QLatin1String("A"))
        l.sexo = p.sex;
    const QString &cid = l.sexo == QLatin1String("F") ? p.cidFemale : p.cidMale;
    if (!cid.isEmpty())
        l.cid = cid;
}

void ProductionGenerator::addIndividualisedFault(ProductionLine &l, int kind) {
    // Only case 11 uses this.
    const QString nextMonth = Soma_Meses_CMP(l.cmp, 1);
    switch (kind) {
    case 0: // procedure check digit
        l.pa = wrongCheckDigit(l.pa);
        break;
    case 1: // unknown procedure
        l.pa = Digito_Procedimento(u"099999999");
        break;
    case 2: // a group, not a procedure
        l.pa = Digito_Procedimento(QStringView(l.pa).left(6).toString() + QStringLiteral("000"));
        break;
    case 3: // reserved to another system
        l.pa = Digito_Procedimento(u"080101001");
        break;
    case 4: { // a procedure of the other sex, with a code that suits both
        const Procedure &q = anyOf(oneSex_);
        useProcedure(l, q);
        l.sexo = l.sexo == QLatin1String("F") ? QStringLiteral("M") : QStringLiteral("F");
        l.cid = q.cidEither;
        break;
    }
    case 5: { // an occupation out of the procedure's list
        const Procedure &q = anyOf(withOccupations_);
        useProcedure(l, q);
        // The size check stops an endless loop when there is only one occupation.
        do
            l.cbo = pick(occupations_);
        while (l.cbo == q.cbo && occupations_.size() > 1);
        break;
    }
    case 6: // no birth date
        l.dtnasc = QString();
        break;
    case 7:
        l.qtP = 0;
        break;
    case 8: { // more than the procedure's maximum
        const Procedure &q = anyOf(withMaximum_);
        useProcedure(l, q);
        l.qtP = q.maxQuantity + 1;
        break;
    }
    case 9:
        l.dtnasc = QStringLiteral("19991340");
        break;
    case 10: // born after the attendance
        l.dtnasc = l.cmp + QStringLiteral("11");
        break;
    case 11: // attended after the competence
        l.dtaten = nextMonth + QStringLiteral("10");
        break;
    case 12:
        l.dtaten = l.cmp + QStringLiteral("32");
        break;
    case 13: // attended before the earliest date accepted
        l.dtaten = QStringLiteral("20070915");
        break;
    case 14:
        l.dtaten = QString();
        if (l.pa.startsWith(u"0302") || l.pa.startsWith(u"080301"))
            l.dtaten = QStringLiteral("20070915");
        break;
    case 15:
        l.nhipac = QStringLiteral("800000000000002");
        break;
    case 16:
        l.raca = QStringLiteral("07");
        break;
    case 17: // indigenous without an ethnicity
        l.raca = QStringLiteral("05");
        break;
    case 18: // an ethnicity without the indigenous race
        l.etnia = QStringLiteral("0001");
        break;
    case 19:
        l.raca = QStringLiteral("05");
        l.etnia = QStringLiteral("X999");
        break;
    case 20:
        // Turns the last of the fifteen characters into a letter.
        l.nhimed = l.nhimed.left(14) + QStringLiteral("X");
        break;
    case 21:
        l.ibge = QStringLiteral("999999");
        break;
    case 22:
        l.ibge = QString();
        break;
    case 23:
        l.cid = QStringLiteral("U999");
        break;
    case 24:
        l.cid = categoryCid_;
        break;
    case 25:
        l.cid = l.sexo == QLatin1String("F") ? cidNotForWomen_ : cidNotForMen_;
        break;
    case 26: // a procedure that needs a code, without one
        useProcedure(l, anyOf(withCids_));
        l.cid = QString();
        break;
    case 27: { // a code out of the procedure's list (most often)
        const Procedure &q = anyOf(withCids_);
        useProcedure(l, q);
        const QString own = l.cid;
        // Draws up to eight other procedures for a different code; if every draw matches, the line
        // keeps its own code.
        for (int tries = 0; tries < 8 && l.cid == own; ++tries) {
            const Procedure &other = anyOf(withCids_);
            l.cid = l.sexo == QLatin1String("F") ? other.cidFemale : other.cidMale;
        }
        break;
    }
    default: // character of attendance
        l.caten = QStringLiteral("09");
        break;
    }
}

// Kinds 0–3 build the same procedure faults as the individualised bulletin.
void ProductionGenerator::addConsolidatedFault(ProductionLine &l, int kind) {
    switch (kind) {
    case 0:
        l.pa = wrongCheckDigit(l.pa);
        break;
    case 1:
        l.pa = Digito_Procedimento(u"099999999");
        break;
    case 2:
        l.pa = Digito_Procedimento(QStringView(l.pa).left(6).toString() + QStringLiteral("000"));
        break;
    case 3:
        l.pa = Digito_Procedimento(u"080101001");
        break;
    case 4:
        l.qtP = 0;
        break;
    case 5: // an unknown occupation
        l.cbo = QStringLiteral("999999");
        break;
    // Only the procedure and occupation change here, leaving the quantity the line already had.
    default: { // an occupation out of the procedure's list
        const Procedure &q = anyOf(withOccupations_);
        l.pa = q.code;
        do
            l.cbo = pick(occupations_);
        while (l.cbo == q.cbo && occupations_.size() > 1);
        break;
    }
    }
}

// The timer covers generating the lines as well as executing the inserts.
double insertGenerated(Session &session, ProductionGenerator &gen, qint64 n) {
    fb::Query q(session.db());
    q.setSql(QStringLiteral(
        "INSERT INTO S_PRD (PRD_ORG, PRD_UID, PRD_CMP, PRD_NHIMED, PRD_CBO, "
        "PRD_FLH, PRD_SEQ, PRD_PA, "
        "PRD_NHIPAC, PRD_NMPAC, PRD_DTNASC, PRD_SEXO, PRD_IBGE, PRD_DTATEN, "
        "PRD_CID, PRD_IDADE, PRD_QT_P, "
        "PRD_CATEN, PRD_NAUT, PRD_MVM, PRD_RACA, PRD_ETNIA) VALUES (:org, :uid, :cmp, "
        ":nhimed, :cbo, :flh, :seq, :pa, "
        ":nhipac, :nmpac, :dtnasc, :sexo, :ibge, :dtaten, :cid, :idade, :qtd, "
        ":caten, :naut, :mvm, :raca, :etnia)"));
    QElapsedTimer t;
    t.start();
    for (qint64 i = 0; i < n; ++i) {
        const ProductionLine l = gen.next();
        // Values are bound by position, so this order must follow the INSERT's column list
        // exactly; qtP fills :qtd.
        const QVariantList v{l.org,  l.uid,    l.cmp,    l.nhimed, l.cbo,    l.flh,
                             l.seq,  l.pa,     l.nhipac, l.nmpac,  l.dtnasc, l.sexo,
                             l.ibge, l.dtaten, l.cid,    l.idade,  l.qtP,    l.caten,
                             l.naut, l.mvm,    l.raca,   l.etnia};
        q.bindAll(v);
        q.exec();
    }
    // A single commit after all n inserts; if an insert throws, nothing is committed here.
    session.commit();
    return t.elapsed() / 1000.0;
}

// Each row is written as its columns' raw values with no separator, ended by CRLF.
qint64 writeEveryRow(Session &s, const QString &path) {
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    fb::Query q(s.db());
    q.setSql(QStringLiteral("SELECT * FROM S_PRD"));
    q.open();
    const int n = q.fieldCount();
    QByteArray buf;
    qint64 rows = 0;
    while (q.next()) {
        for (int c = 0; c < n; ++c)
            buf += q.raw(c);
        buf += "\r\n";
        ++rows;
        // The buffer is written out once it passes 1 MiB, so memory stays bounded regardless of
        // the row count.
        if (buf.size() > (1 << 20)) {
            out.write(buf);
            buf.clear();
        }
    }
    q.close();
    out.write(buf);
    // flush() only empties Qt's buffer; the fsync on the descriptor then puts the data on disk
    // within the timed span.
    out.flush();
    ::fsync(out.handle());
    // Ends the transaction that the read ran in.
    s.commit();
    return rows;
}

} // namespace zem::bench
