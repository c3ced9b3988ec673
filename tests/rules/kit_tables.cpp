/*
 * Prepares one insert per reference table when the object is built, then each method binds its
 * arguments and runs that insert. All statements share the session's database. Nothing here
 * commits, so the caller decides when the rows are kept.
 */
#include "kit_tables.h"

namespace zem::test {

// Kept out of the header behind a unique_ptr. Every S_PA row is written with PA_TOTAL 1.
struct KitTables::Statements {
    explicit Statements(fb::Database &db)
        : pa(db), pacbo(db), pacid(db), cid(db), mun(db), cdn(db) {
        pa.setSql(QStringLiteral(
            "INSERT INTO S_PA (PA_ID, PA_DV, PA_DC, PA_DOC, PA_SEXO, PA_IDADEMX, PA_IDADEMN, "
            "PA_QTDMAX, "
            "PA_IDEZEM, PA_NHIPCN, PA_EXIGCBO, PA_TOTAL) "
            "VALUES (:id, :dv, :dc, :doc, :sexo, :mx, :mn, :qtd, :idezem, :nhipcn, :exigcbo, 1)"));
        pacbo.setSql(
            QStringLiteral("INSERT INTO S_PACBO (PACBO_PA, PACBO_CBO) VALUES (:pa, :cbo)"));
        pacid.setSql(
            QStringLiteral("INSERT INTO S_PACID (PACID_PA, PACID_CID) VALUES (:pa, :cid)"));
        cid.setSql(QStringLiteral("INSERT INTO S_CID (CD_COD, CD_DESCR, RESTRSEXO, SUBCAT) VALUES "
                                  "(:cod, :descr, :restr, :subcat)"));
        mun.setSql(
            QStringLiteral("INSERT INTO CADMUN (CODUF, CODMUNIC, NOME) VALUES (:uf, :mun, :nome)"));
        cdn.setSql(QStringLiteral(
            "INSERT INTO S_CDN (CDN_TB, CDN_IT, CDN_DSCR) VALUES (:tb, :it, :dscr)"));
    }
    fb::Query pa, pacbo, pacid, cid, mun, cdn;
};

namespace {
// Binds the values by position, so each list must follow the order of the placeholders in its
// statement.
void run(fb::Query &q, const QVariantList &values) {
    q.bindAll(values);
    q.exec();
}
} // namespace

KitTables::KitTables(Session &session) : st_(std::make_unique<Statements>(session.db())) {}
// Defined here, where Statements is complete, because the unique_ptr must be able to destroy it.
KitTables::~KitTables() = default;

void KitTables::procedure(const ProcedureRow &r) {
    // PA_DV is always written as "0".
    run(st_->pa, {r.id, QStringLiteral("0"), r.description, r.doc, r.sexo, r.idadeMx, r.idadeMn,
                  r.qtdMax, r.idezem, r.nhipcn, r.exigcbo});
}

void KitTables::occupationPair(const QString &pa9, const QString &cbo) {
    run(st_->pacbo, {pa9, cbo});
}

void KitTables::cidPair(const QString &pa9, const QString &cid) {
    run(st_->pacid, {pa9, cid});
}

void KitTables::cid(const QString &code, const QVariant &restrSexo, const QVariant &subcat,
                    const QString &descr) {
    // The order differs from the parameters: code, descr, restrSexo, subcat match :cod, :descr,
    // :restr, :subcat.
    run(st_->cid, {code, descr, restrSexo, subcat});
}

void KitTables::municipality(const QString &uf, const QString &mun, const QString &name) {
    run(st_->mun, {uf, mun, name});
}

void KitTables::code(const QString &table, const QString &item, const QString &descr) {
    run(st_->cdn, {table, item, descr});
}

} // namespace zem::test
