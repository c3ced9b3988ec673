#pragma once
// Production rows and control data written straight into a test database.
#include "core/session.h"
#include "support/qt_printers.h"

#include <QString>
#include <QVariant>
#include <vector>

namespace zem::test {

// One S_PRD row; a null QVariant stores NULL.  The defaults make a sound
// consolidated line of the fixture kit.
struct ProductionRow {
    QVariant org = QStringLiteral("ZEM");
    QVariant uid = QStringLiteral("1234560");
    QVariant cmp = QStringLiteral("202405");
    QVariant nhimed = QString();
    QVariant cbo = QString();
    QVariant flh = QStringLiteral("001");
    QVariant seq = QStringLiteral("01");
    QVariant pa = QStringLiteral("0301010072");
    QVariant nhipac, nmpac, dtnasc, sexo, ibge, dtaten, cid;
    QVariant idade = QStringLiteral("000");
    QVariant qtd = 1.0;
    QVariant caten, naut;
    QVariant mvm = QStringLiteral("202405");
    QVariant raca, etnia;
    // PRD_FLPA, FLCBO, FLCA, FLIDA, FLQT, FLER, FLMUN, FLCID; null as imported.
    QVariant flags[8];
    void setAllFlags(const QVariant &v) {
        for (QVariant &f : flags)
            f = v;
    }
};

// A sound individualised line of the export kit: one attendance of a
// patient, procedure 0301010072, sheet 7, line 3.
ProductionRow individualisedRow();

void insertProduction(Session &s, const std::vector<ProductionRow> &rows);

// Empties S_PRD and commits.
void clearProduction(Session &s);

// Fails the calling test when the production totals the writers keep
// differ from a count of every S_PRD row (checked on the session's
// transaction).
void expectTotalsMatchCount(Session &s);

// Number of S_PRD rows, read on a separate statement.
qint64 productionCount(Session &s);

// The eight flags of the rows matching the where clause (constants only),
// as "FLPA FLCBO FLCA FLIDA FLQT FLER FLMUN FLCID" with "-" for null.
QStringList flagsWhere(Session &s, const QString &where);

// Fills the organisation columns of S_CTR and its competence, and commits.
void setControl(Session &s, const QString &competence,
                const QString &nome = QStringLiteral("PREFEITURA MUNICIPAL DE TESTE"),
                const QString &cgc = QStringLiteral("12345678901"));

// Financing and complexity codes of a procedure already in S_PA; a null
// QString stores NULL.
void setProcedureGroup(Session &s, const QString &pa9, const QString &ctf, const QString &cpx);

} // namespace zem::test
