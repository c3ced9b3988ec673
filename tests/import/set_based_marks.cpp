#include "set_based_marks.h"
#include "core/session.h"

namespace zem::test {

namespace {

// Runs one statement; gives the number of rows it touched.
qint64 rowsTouched(Session &session, const QString &sql, const QVariantList &params = {}) {
    fb::Query q(session.db());
    q.setSql(sql);
    q.bindAll(params);
    q.exec();
    return q.rowsAffected();
}

QStringList keyColumns(BulletinKind kind) {
    QStringList cols{QStringLiteral("PRD_UID"), QStringLiteral("PRD_CMP")};
    if (kind == BulletinKind::Individualised)
        cols << QStringLiteral("PRD_NHIMED") << QStringLiteral("PRD_CBO");
    return cols << QStringLiteral("PRD_FLH") << QStringLiteral("PRD_SEQ");
}

// The key of a line of each kind, as "a.COL = b.COL" conditions.
QString keyMatch(BulletinKind kind, const QString &a, const QString &b) {
    QStringList eq;
    for (const QString &c : keyColumns(kind))
        eq << QStringLiteral("%1.%3 = %2.%3").arg(a, b, c);
    return eq.join(QStringLiteral(" AND "));
}

// The key columns joined into one text on both sides: with CHAR columns in
// the staging table and VARCHAR in S_PRD, trailing blanks then count.
QString joinedKeyMatch(BulletinKind kind, const QString &a, const QString &b) {
    QStringList ja, jb;
    for (const QString &c : keyColumns(kind)) {
        ja << a + u'.' + c;
        jb << b + u'.' + c;
    }
    return ja.join(QStringLiteral(" || ")) + QStringLiteral(" = ") +
           jb.join(QStringLiteral(" || "));
}

// A staged line of the kind is a duplicate inside the remittance when an
// earlier line (lower LINHA_TXT) of the same kind has its key; the first
// line of each key stays 'N'.
qint64 markInside(Session &session, BulletinKind kind) {
    return rowsTouched(
        session,
        QStringLiteral("UPDATE S_PRD_TEMP T SET T.LINHA_DUP_IN = 'S' "
                       "WHERE T.PRD_ORG = :org AND EXISTS (SELECT 1 FROM S_PRD_TEMP E "
                       "WHERE E.PRD_ORG = :org2 AND %1 AND E.LINHA_TXT < T.LINHA_TXT)")
            .arg(keyMatch(kind, QStringLiteral("E"), QStringLiteral("T"))),
        {originCode(kind), originCode(kind)});
}

// A staged line of the kind is a duplicate outside when S_PRD holds a
// record of the same kind with its key.
qint64 markOutside(Session &session, BulletinKind kind) {
    return rowsTouched(session,
                       QStringLiteral("UPDATE S_PRD_TEMP T SET T.LINHA_DUP_EX = 'S' "
                                      "WHERE T.PRD_ORG = :org AND EXISTS (SELECT 1 FROM S_PRD P "
                                      "WHERE P.PRD_ORG = :org2 AND %1 AND %2)")
                           .arg(keyMatch(kind, QStringLiteral("P"), QStringLiteral("T")),
                                joinedKeyMatch(kind, QStringLiteral("P"), QStringLiteral("T"))),
                       {originCode(kind), originCode(kind)});
}

} // namespace

MarkedLines markDuplicates(Session &session) {
    MarkedLines marked;
    marked.consolidated += markInside(session, BulletinKind::Consolidated);
    marked.individualised += markInside(session, BulletinKind::Individualised);
    marked.individualised += markOutside(session, BulletinKind::Individualised);
    marked.consolidated += markOutside(session, BulletinKind::Consolidated);
    // With nothing marked there is no line to flag: spare the scan.
    if (marked.consolidated + marked.individualised > 0)
        rowsTouched(session, QStringLiteral("UPDATE S_PRD_TEMP SET LINHA_DUP = 'S' "
                                            "WHERE LINHA_DUP_EX = 'S' OR LINHA_DUP_IN = 'S'"));
    session.commit();
    return marked;
}

} // namespace zem::test
