#include "staging.h"
#include "core/session.h"
#include "duplicate_marks.h"
#include "line_key.h"

namespace zem {

namespace tr = transmission;

QString originCode(BulletinKind kind) {
    return kind == BulletinKind::Consolidated ? QStringLiteral("ZEM") : QStringLiteral("ZEI");
}

QString movedColumns() {
    return QStringLiteral(
        "PRD_UID, PRD_CMP, PRD_NHIMED, PRD_CBO, PRD_DTATEN, PRD_FLH, PRD_SEQ, PRD_PA, "
        "PRD_NHIPAC, PRD_SEXO, PRD_IBGE, PRD_CID, PRD_IDADE, PRD_QT_P, PRD_CATEN, PRD_NAUT, "
        "PRD_ORG, PRD_NMPAC, PRD_DTNASC, PRD_RACA, PRD_MVM, PRD_ETNIA");
}

namespace {

// Runs a statement on the general query; gives the number of rows it touched.
qint64 execute(Session &session, const QString &sql, const QVariantList &params = {}) {
    fb::Query &q = session.query();
    q.close();
    q.setSql(sql);
    for (int i = 0; i < params.size(); ++i)
        q.bind(i, params[i]);
    q.exec();
    const qint64 rows = q.rowsAffected();
    q.close();
    return rows;
}

} // namespace

void clearStaging(Session &session) {
    execute(session, QStringLiteral("DELETE FROM S_PRD_TEMP "));
}

namespace {

// The columns a line fills, in the order the writer binds them: the same in
// S_PRD_TEMP and in S_PRD.
const char kLineColumns[] =
    "PRD_UID, PRD_CMP, PRD_NHIMED, PRD_CBO, PRD_DTATEN, PRD_FLH, PRD_SEQ, PRD_PA, "
    "PRD_NHIPAC, PRD_SEXO, PRD_IBGE, PRD_CID, PRD_IDADE, PRD_QT_P, PRD_CATEN, PRD_NAUT, "
    "PRD_NMPAC, PRD_DTNASC, PRD_ORG, PRD_RACA, PRD_ETNIA, PRD_MVM";
const char kLineValues[] =
    ":uid, :cmp, :nhimed, :cbo, :dtaten, :flh, :seq, :pa, :nhipac, :sexo, :ibge, :cid, "
    ":idade, :qt, :caten, :naut, :nmpac, :dtnasc, :org, :raca, :etnia, :mvm";

// Binds the line's values to the first parameters, in kLineColumns' order;
// gives the next position.
int bindLine(fb::Query &q, const tr::LineValues &line, qint64 quantity, const QByteArray &mvm) {
    static constexpr tr::LineField kTaken[] = {
        tr::LUid,           tr::LCompetence,     tr::LNhiProfessional,
        tr::LCbo,           tr::LAttendanceDate, tr::LSheet,
        tr::LSequence,      tr::LProcedure,      tr::LNhiPatient,
        tr::LSex,           tr::LMunicipality,   tr::LCid,
        tr::LAge,           tr::LQuantity,       tr::LCharacter,
        tr::LAuthorisation, tr::LPatientName,    tr::LBirthDate,
        tr::LBulletinKind,  tr::LRace,           tr::LEthnicity,
    };
    int pos = 0;
    for (tr::LineField f : kTaken) {
        if (f == tr::LQuantity)
            q.bind(pos++, quantity);
        else if (f == tr::LBulletinKind)
            q.bind(pos++, tr::originOfKindLetter(line[f]));
        else
            q.bind(pos++, line[f]);
    }
    q.bind(pos++, mvm);
    return pos;
}

} // namespace

StagingWriter::StagingWriter(Session &session, const QString &headerCompetence)
    : session_(session), insert_(session.db()),
      direct_(session.db()), sheetProbe_{fb::Query(session.db()), fb::Query(session.db())},
      mvm_(headerCompetence.toLatin1()) {
    // Each line is written with its final marks, so no line is written
    // twice.
    insert_.setSql(
        QStringLiteral(
            "INSERT INTO S_PRD_TEMP (%1, LINHA_TXT, LINHA_DUP, LINHA_DUP_IN, LINHA_DUP_EX) "
            "VALUES (%2, :linha, :dup, :dupin, :dupex)")
            .arg(QLatin1String(kLineColumns), QLatin1String(kLineValues)));
}

void StagingWriter::writeDirect(BulletinKind kind) {
    directKind_[int(kind)] = true;
    kindStored_[int(kind)] = session_.exists(
        QStringLiteral("SELECT FIRST 1 1 FROM S_PRD WHERE PRD_ORG = :org"), {originCode(kind)});
    // The values S_PRD would receive through the staging table.  Its CHAR
    // columns would pad a short value with blanks, but a line that gets
    // this far has its quantity (positions 87-92), so every CHAR column
    // (all before position 74) is whole.
    if (direct_.sql().isEmpty())
        direct_.setSql(QStringLiteral("INSERT INTO S_PRD (%1) VALUES (%2)")
                           .arg(QLatin1String(kLineColumns), QLatin1String(kLineValues)));
}

bool StagingWriter::stage(const tr::LineValues &line, qint64 lineNumber) {
    qint64 quantity = 0;
    if (!tr::quantityValue(line[tr::LQuantity], &quantity))
        return false;
    const bool consolidated = tr::originOfKindLetter(line[tr::LBulletinKind]) == "ZEM";
    const BulletinKind kind =
        consolidated ? BulletinKind::Consolidated : BulletinKind::Individualised;
    try {
        if (directKind_[int(kind)]) {
            const bool newSheet = isNewSheet(kind, line);
            bindLine(direct_, line, quantity, mvm_);
            direct_.exec();
            ProductionCounts &group =
                added_[productionGroup(originCode(kind), QString::fromLatin1(line[tr::LUid]))];
            ++group.lines; // the flags stay null until the next consistency run
            group.sheets += newSheet;
        } else {
            const LineMarks marks = marker_ ? marker_->judge(kind, line) : LineMarks{};
            auto mark = [](bool yes) { return QByteArray(yes ? "S" : "N"); };
            int pos = bindLine(insert_, line, quantity, mvm_);
            insert_.bind(pos++, lineNumber);
            insert_.bind(pos++, mark(marks.any()));
            insert_.bind(pos++, mark(marks.inside));
            insert_.bind(pos++, mark(marks.outside));
            insert_.exec();
            if (marker_)
                marker_->staged();
            marked_.of(kind) += int(marks.inside) + int(marks.outside);
        }
        return true;
    } catch (const fb::DbError &) {
        return false;
    }
}

// A line opens a sheet the first time the reading meets its sheet's key,
// unless S_PRD held lines of that sheet already.
bool StagingWriter::isNewSheet(BulletinKind kind, const tr::LineValues &line) {
    const bool individualised = kind == BulletinKind::Individualised;
    KeyParts sheet = keyParts(line);
    sheet.seq = {}; // a sheet is its lines' key without the line number
    QByteArray key;
    makeLineKey(key, kind, sheet);
    if (sheetsSeen_.contains(key))
        return false;
    sheetsSeen_.insert(key);
    if (!kindStored_[int(kind)])
        return true;

    fb::Query &probe = sheetProbe_[int(kind)];
    if (probe.sql().isEmpty())
        probe.setSql(QStringLiteral("SELECT FIRST 1 1 FROM S_PRD WHERE PRD_ORG = :org AND "
                                    "PRD_UID = :uid AND PRD_CMP = :cmp AND PRD_FLH = :flh") +
                     (individualised
                          ? QStringLiteral(" AND PRD_NHIMED = :nhimed AND PRD_CBO = :cbo")
                          : QString()));
    QVariantList params{originCode(kind), sheet.uid.toByteArray(), sheet.cmp.toByteArray(),
                        sheet.flh.toByteArray()};
    if (individualised)
        params << sheet.nhimed.toByteArray() << sheet.cbo.toByteArray();
    probe.bindAll(params);
    const bool stored = probe.first();
    probe.close();
    return !stored;
}

void StagingWriter::recordDirectTotals() {
    recordProductionChange(session_, added_);
    added_.clear();
}

void recordMoveTotals(Session &session, BulletinKind kind) {
    const QString org = originCode(kind);
    QStringList sheetColumns{QStringLiteral("PRD_ORG"), QStringLiteral("PRD_UID"),
                             QStringLiteral("PRD_CMP"), QStringLiteral("PRD_FLH")};
    if (kind == BulletinKind::Individualised)
        sheetColumns << QStringLiteral("PRD_NHIMED") << QStringLiteral("PRD_CBO");
    QStringList stored;
    for (const QString &c : sheetColumns)
        stored << QStringLiteral("P.%1 = K.%1").arg(c);

    ProductionTotals added;
    fb::Query q(session.db());
    q.setSql(QStringLiteral("SELECT PRD_ORG, PRD_UID, COUNT(*) FROM S_PRD_TEMP "
                            "WHERE PRD_ORG = :org AND LINHA_DUP = 'N' GROUP BY PRD_ORG, PRD_UID"));
    q.bind(0, org);
    for (q.open(); q.next();)
        added[productionGroup(q.text(0), q.isNull(1) ? QString() : q.text(1))].lines += q.toInt(2);
    q.close();
    // The sheets the move opens: those of the moved lines S_PRD does not
    // hold yet.
    q.setSql(
        QStringLiteral("SELECT K.PRD_ORG, K.PRD_UID, COUNT(*) FROM "
                       "(SELECT DISTINCT %1 FROM S_PRD_TEMP "
                       "WHERE PRD_ORG = :org AND LINHA_DUP = 'N') K "
                       "WHERE NOT EXISTS (SELECT 1 FROM S_PRD P WHERE %2) "
                       "GROUP BY K.PRD_ORG, K.PRD_UID")
            .arg(sheetColumns.join(QStringLiteral(", ")), stored.join(QStringLiteral(" AND "))));
    q.bind(0, org);
    for (q.open(); q.next();)
        added[productionGroup(q.text(0), q.isNull(1) ? QString() : q.text(1))].sheets += q.toInt(2);
    q.close();
    recordProductionChange(session, added);
}

bool hasDuplicates(Session &session, BulletinKind kind) {
    return session.exists(
        QStringLiteral("SELECT FIRST 1 1 FROM S_PRD_TEMP WHERE PRD_ORG = :org AND LINHA_DUP = 'S'"),
        {originCode(kind)});
}

void moveKind(Session &session, BulletinKind kind) {
    recordMoveTotals(session, kind);
    execute(session,
            QStringLiteral("INSERT INTO S_PRD (%1) SELECT %1 FROM S_PRD_TEMP "
                           "WHERE PRD_ORG = :org AND LINHA_DUP = 'N'")
                .arg(movedColumns()),
            {originCode(kind)});
    session.commit();
    execute(session, QStringLiteral("DELETE FROM S_PRD_TEMP WHERE PRD_ORG = :org"),
            {originCode(kind)});
}

} // namespace zem
