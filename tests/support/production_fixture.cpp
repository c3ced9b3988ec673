/*
 * Writes production and control rows straight into a test database and reads them back for
 * assertions. insertProduction binds each ProductionRow as its 22 column values followed by its
 * eight flags, in the column order of the INSERT, then rebuilds the production totals and commits
 * once. clearProduction empties S_PRD and the totals together. expectTotalsMatchCount compares the
 * kept totals with a fresh count by rendering both as text. setControl and setProcedureGroup
 * adjust S_CTR and S_PA, and each commits its own change.
 */
#include "support/production_fixture.h"
#include "core/production_totals.h"
#include <gtest/gtest.h>

namespace zem::test {

// Starts from the ProductionRow defaults, which leave the flags null, and overrides the
// organisation and every patient and attendance field; the quantity becomes 2.0 in place of the
// default 1.0.
ProductionRow individualisedRow() {
    ProductionRow r;
    r.org = QStringLiteral("ZEI");
    r.nhimed = QStringLiteral("100000000000007");
    r.cbo = QStringLiteral("225125");
    r.dtaten = QStringLiteral("20240510");
    r.flh = QStringLiteral("7");
    r.seq = QStringLiteral("3");
    r.nhipac = QStringLiteral("800000000000001");
    r.nmpac = QStringLiteral("MARIA APARECIDA DOS SANTOS");
    r.dtnasc = QStringLiteral("19900101");
    r.sexo = QStringLiteral("F");
    r.ibge = QStringLiteral("355030");
    r.cid = QStringLiteral("A001");
    r.idade = QStringLiteral("34");
    r.qtd = 2.0;
    r.caten = QStringLiteral("01");
    r.naut = QStringLiteral("1234567890123");
    r.raca = QStringLiteral("01");
    return r;
}

void insertProduction(Session &s, const std::vector<ProductionRow> &rows) {
    fb::Query q(s.db());
    q.setSql(QStringLiteral(
        "INSERT INTO S_PRD (PRD_ORG, PRD_UID, PRD_CMP, PRD_NHIMED, PRD_CBO, PRD_FLH, PRD_SEQ, "
        "PRD_PA, "
        "PRD_NHIPAC, PRD_NMPAC, PRD_DTNASC, PRD_SEXO, PRD_IBGE, PRD_DTATEN, PRD_CID, PRD_IDADE, "
        "PRD_QT_P, PRD_CATEN, PRD_NAUT, PRD_MVM, PRD_RACA, PRD_ETNIA, PRD_FLPA, PRD_FLCBO, "
        "PRD_FLCA, PRD_FLIDA, PRD_FLQT, PRD_FLER, PRD_FLMUN, PRD_FLCID) VALUES (:org, :uid, :cmp, "
        ":nhimed, :cbo, :flh, :seq, :pa, :nhipac, :nmpac, :dtnasc, :sexo, :ibge, :dtaten, :cid, "
        ":idade, :qtd, :caten, :naut, :mvm, :raca, :etnia, :f0, :f1, :f2, :f3, :f4, :f5, :f6, "
        ":f7)"));
    for (const ProductionRow &r : rows) {
        // The order must match the INSERT's column list: these 22 values plus the eight flags
        // appended below give the 30 values for :org through :f7, so a column added to the
        // statement needs its field at the same position here.
        QVariantList v{r.org,    r.uid,   r.cmp,    r.nhimed, r.cbo,  r.flh,    r.seq, r.pa,
                       r.nhipac, r.nmpac, r.dtnasc, r.sexo,   r.ibge, r.dtaten, r.cid, r.idade,
                       r.qtd,    r.caten, r.naut,   r.mvm,    r.raca, r.etnia};
        // Appended in PRD_FLPA..PRD_FLCID order, matching :f0..:f7; a null QVariant stores NULL.
        for (const QVariant &f : r.flags)
            v << f;
        q.bindAll(v);
        q.exec();
    }
    // Rebuilt once after every row and before the commit, so rows and totals are committed
    // together; an empty vector still rebuilds the totals and commits.
    rebuildProductionTotals(s); // written past the writers that keep them
    s.commit();
}

void clearProduction(Session &s) {
    fb::Query q(s.db());
    q.setSql(QStringLiteral("DELETE FROM S_PRD"));
    q.exec();
    q.close();
    clearProductionTotals(s);
    s.commit();
}

namespace {
// Each key becomes one line, "first/second: lines N sheets N errors N clear N flags f0 f1 ...", so
// a failed comparison prints every key's counts instead of an opaque container mismatch.
std::string describe(const ProductionTotals &totals) {
    std::string out;
    for (const auto &[key, c] : totals) {
        out += key.first.toStdString() + "/" + key.second.toStdString() + ": lines " +
               std::to_string(c.lines) + " sheets " + std::to_string(c.sheets) + " errors " +
               std::to_string(c.errorLines) + " clear " + std::to_string(c.clearLines) + " flags";
        for (qint64 f : c.flagLines)
            out += " " + std::to_string(f);
        out += "\n";
    }
    return out;
}
} // namespace

void expectTotalsMatchCount(Session &s) {
    EXPECT_EQ(describe(readProductionTotals(s)), describe(countProduction(s)));
}

qint64 productionCount(Session &s) {
    fb::Query q(s.db());
    q.setSql(QStringLiteral("SELECT COUNT(*) FROM S_PRD"));
    // Yields -1 when first() finds no row, so a failed read is told apart from an empty table's 0.
    const qint64 n = q.first() ? q.toInt(0) : -1;
    q.close();
    return n;
}

QStringList flagsWhere(Session &s, const QString &where) {
    fb::Query q(s.db());
    // The where text is pasted into the SQL unescaped; ordering by PRD_QT_P lets a test tell rows
    // apart by giving each a different quantity. A row whose flags are all "0" but a null FLER
    // reads "0 0 0 0 0 - 0 0".
    q.setSql(QStringLiteral("SELECT PRD_FLPA, PRD_FLCBO, PRD_FLCA, PRD_FLIDA, PRD_FLQT, PRD_FLER, "
                            "PRD_FLMUN, PRD_FLCID FROM S_PRD WHERE ") +
             where + QStringLiteral(" ORDER BY PRD_QT_P"));
    q.open();
    QStringList out;
    while (q.next()) {
        QStringList f;
        for (int i = 0; i < 8; ++i)
            f << (q.isNull(i) ? QStringLiteral("-") : q.text(i));
        out << f.join(QLatin1Char(' '));
    }
    q.close();
    return out;
}

void setControl(Session &s, const QString &competence, const QString &nome, const QString &cgc) {
    fb::Query q(s.db());
    // No WHERE clause: every S_CTR row gets the same values.
    q.setSql(QStringLiteral("UPDATE S_CTR SET CTR_MVM = :mvm, CTR_NOME = :nome, CTR_SIGL = :sigl, "
                            "CTR_CGC = :cgc, CTR_NMSS = :nmss, CTR_TIPO = :tipo"));
    const QVariantList values{competence,
                              nome,
                              QStringLiteral("SMS"),
                              cgc,
                              QStringLiteral("SECRETARIA ESTADUAL DE SAUDE"),
                              QStringLiteral("M")};
    q.bindAll(values);
    q.exec();
    if (q.rowsAffected() == 0) { // the row was deleted by an earlier case
        // Only runs when the update touched nothing; it also sets CTR_TAB to '0105', which the
        // update path leaves as it was.
        q.setSql(QStringLiteral(
            "INSERT INTO S_CTR (CTR_MVM, CTR_NOME, CTR_SIGL, CTR_CGC, CTR_NMSS, "
            "CTR_TIPO, CTR_TAB) VALUES (:mvm, :nome, :sigl, :cgc, :nmss, :tipo, '0105')"));
        q.bindAll(values);
        q.exec();
    }
    s.commit();
}

void setProcedureGroup(Session &s, const QString &pa9, const QString &ctf, const QString &cpx) {
    fb::Query q(s.db());
    q.setSql(QStringLiteral("UPDATE S_PA SET PA_CTF = :ctf, PA_CPX = :cpx WHERE PA_ID = :id"));
    // A null QString binds NULL, while an empty but non-null one stores an empty string; values
    // bind in order ctf, cpx, then the procedure id.
    auto orNull = [](const QString &v) { return v.isNull() ? QVariant() : QVariant(v); };
    q.bindAll({orNull(ctf), orNull(cpx), pa9});
    q.exec();
    s.commit();
}

} // namespace zem::test
