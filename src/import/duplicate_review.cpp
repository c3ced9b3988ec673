#include "duplicate_review.h"
#include "core/production_writer.h"
#include "core/prompter.h"
#include "core/session.h"
#include "staging_lock.h"

namespace zem {

QString importSuccessMessage() {
    return QStringLiteral(
        "Atenção! Importação foi, feita com sucesso!\rPor favor, execute a rotina de CONSISTENCIA");
}

bool stagingHasLines(Session &session) {
    return session.exists(
        QStringLiteral("SELECT PRD_ORG, PRD_UID, PRD_CMP, PRD_FLH, PRD_SEQ FROM S_PRD_TEMP "));
}

qint64 stagedLineCount(Session &session) {
    return session.scalar(QStringLiteral("SELECT COUNT(*) FROM S_PRD_TEMP")).toLongLong();
}

std::vector<DuplicateGroup> duplicateGroups(Session &session, BulletinKind kind) {
    const bool ind = kind == BulletinKind::Individualised;
    fb::Query &q = session.query();
    q.close();
    if (ind) {
        q.setSql(QStringLiteral(
            "SELECT PRD_ORG, PRD_UID, PRD_CMP, PRD_FLH, PRD_SEQ, PRD_NHIMED, PRD_CBO, "
            "COUNT(PRD_ORG) TOTAL FROM S_PRD_TEMP WHERE PRD_ORG = 'ZEI' AND LINHA_DUP='S' "
            "GROUP BY PRD_ORG, PRD_UID, PRD_CMP, PRD_FLH, PRD_SEQ, PRD_NHIMED, PRD_CBO"));
    } else {
        q.setSql(QStringLiteral(
            "SELECT PRD_ORG, PRD_UID, PRD_CMP, PRD_FLH, PRD_SEQ, COUNT(PRD_ORG) TOTAL "
            "FROM S_PRD_TEMP WHERE PRD_ORG = 'ZEM' AND LINHA_DUP = 'S' "
            "GROUP BY PRD_ORG, PRD_UID, PRD_CMP, PRD_FLH, PRD_SEQ"));
    }
    q.open();
    std::vector<DuplicateGroup> groups;
    while (q.next()) {
        DuplicateGroup g{q.text(0), q.text(1), q.text(2), q.text(3), q.text(4), {}, {}, 0};
        if (ind) {
            g.nhimed = q.text(5);
            g.cbo = q.text(6);
        }
        g.total = q.toInt(QStringLiteral("TOTAL"));
        groups.push_back(g);
    }
    q.close();
    return groups;
}

BatchResult saveNonDuplicates(Session &session) {
    const StagingLock lock(session);
    if (!lock.held()) {
        BatchResult busy;
        busy.end(Outcome::Busy, BoxKind::Warning, lock.refusal());
        return busy;
    }
    fb::Query &q = session.query();
    q.close();
    // The move is a transaction of its own, rolled back whole on a failure,
    // so that a failure after the insert cannot leave the inserted lines
    // pending while they are still staged: a later commit and a second
    // save would store them twice.  What the session had pending is
    // committed first, as the save's own commit would commit it.  (A
    // savepoint would keep that work pending instead, but it keeps the
    // undo of every line moved: a fifth of the save's time on a month of a
    // million lines.)
    session.commit();
    try {
        ProductionWriter(session).moveFromStaging();
        q.setSql(QStringLiteral("DELETE FROM S_PRD_TEMP "));
        q.exec();
        q.close();
    } catch (const fb::DbError &) {
        q.close();
        session.rollback();
        throw;
    }
    session.commit();
    BatchResult done;
    done.message = importSuccessMessage();
    return done;
}

QStringList reviewListing(Session &session) {
    QStringList out;
    const QString rowZem = QStringLiteral("%1  %2  %3  %4  %5  %6");
    out << rowZem.arg(QStringLiteral("Tipo de Formulario"), QStringLiteral("ESTB   "),
                      QStringLiteral("CMP - Comp do proc"), QStringLiteral("Núm da folha"),
                      QStringLiteral("Núm. sequencial"), QStringLiteral("Total "));
    for (const DuplicateGroup &g : duplicateGroups(session, BulletinKind::Consolidated))
        out << rowZem.arg(g.org.leftJustified(18), g.uid.leftJustified(7), g.cmp.leftJustified(18),
                          g.flh.leftJustified(12), g.seq.leftJustified(15),
                          QString::number(g.total));
    const QString rowZei = QStringLiteral("%1  %2  %3  %4  %5  %6  %7  %8");
    out << rowZei.arg(QStringLiteral("Tipo de Formulario"), QStringLiteral("ESTB   "),
                      QStringLiteral("CMP - Comp do proc"), QStringLiteral("N.folha"),
                      QStringLiteral("N.Seq."), QStringLiteral("NHI Profiss.   "),
                      QStringLiteral("CBO   "), QStringLiteral("TOTAL"));
    for (const DuplicateGroup &g : duplicateGroups(session, BulletinKind::Individualised))
        out << rowZei.arg(g.org.leftJustified(18), g.uid.leftJustified(7), g.cmp.leftJustified(18),
                          g.flh.leftJustified(7), g.seq.leftJustified(6),
                          g.nhimed.leftJustified(15), g.cbo.leftJustified(6),
                          QString::number(g.total));
    return out;
}

} // namespace zem
