#pragma once
// Writes reference-table rows straight into a database with SQL inserts,
// each statement prepared once, for the rule tests and the benchmark.
#include "core/session.h"

#include <QString>
#include <QVariant>
#include <memory>

namespace zem::test {

struct ProcedureRow {
    QString id; // PA_ID, 9 characters
    QVariant doc = QStringLiteral("5");
    QVariant sexo = QStringLiteral("A");
    QVariant idadeMx = 999, idadeMn = 999;
    QVariant qtdMax = 0.0;
    QVariant idezem = QStringLiteral("S");
    QVariant nhipcn = QStringLiteral("N");
    QVariant exigcbo = QStringLiteral("S");
    QString description = QStringLiteral("PROCEDIMENTO");
};

class KitTables {
  public:
    explicit KitTables(Session &session);
    ~KitTables();

    void procedure(const ProcedureRow &row);
    void occupationPair(const QString &pa9, const QString &cbo); // S_PACBO
    void cidPair(const QString &pa9, const QString &cid);        // S_PACID
    void cid(const QString &code, const QVariant &restrSexo, const QVariant &subcat,
             const QString &descr = QStringLiteral("CID"));                        // S_CID
    void municipality(const QString &uf, const QString &mun, const QString &name); // CADMUN
    void code(const QString &table, const QString &item, const QString &descr);    // S_CDN

  private:
    struct Statements;
    std::unique_ptr<Statements> st_;
};

} // namespace zem::test
