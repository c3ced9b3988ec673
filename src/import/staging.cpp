#include "staging.h"
#include "core/production_table.h"
#include "core/session.h"
#include "duplicate_marks.h"
#include "line_key.h"

namespace zem {

namespace tr = transmission;

QString originCode(BulletinKind kind) {
    return kind == BulletinKind::Consolidated ? QStringLiteral("ZEM") : QStringLiteral("ZEI");
}

QString movedColumns() {
    return ProductionWriter::movedColumns();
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

// The columns a line fills and the field of the line record each takes,
// in the order the writer binds them: the same in S_PRD_TEMP and in S_PRD.
// PRD_MVM, last, takes the header's competence.
struct LineColumn {
    const char *column;
    tr::LineField field;
};
constexpr LineColumn kLineColumns[] = {
    {"PRD_UID", tr::LUid},
    {"PRD_CMP", tr::LCompetence},
    {"PRD_NHIMED", tr::LNhiProfessional},
    {"PRD_CBO", tr::LCbo},
    {"PRD_DTATEN", tr::LAttendanceDate},
    {"PRD_FLH", tr::LSheet},
    {"PRD_SEQ", tr::LSequence},
    {"PRD_PA", tr::LProcedure},
    {"PRD_NHIPAC", tr::LNhiPatient},
    {"PRD_SEXO", tr::LSex},
    {"PRD_IBGE", tr::LMunicipality},
    {"PRD_CID", tr::LCid},
    {"PRD_IDADE", tr::LAge},
    {"PRD_QT_P", tr::LQuantity},
    {"PRD_CATEN", tr::LCharacter},
    {"PRD_NAUT", tr::LAuthorisation},
    {"PRD_NMPAC", tr::LPatientName},
    {"PRD_DTNASC", tr::LBirthDate},
    {"PRD_ORG", tr::LBulletinKind},
    {"PRD_RACA", tr::LRace},
    {"PRD_ETNIA", tr::LEthnicity},
};

// The column list, and the parameters named after the columns.
QString lineColumns(const QString &pattern) {
    QStringList parts;
    for (const LineColumn &c : kLineColumns)
        parts << pattern.arg(QLatin1String(c.column));
    parts << pattern.arg(QStringLiteral("PRD_MVM"));
    return parts.join(QStringLiteral(", "));
}

// Binds the line's values to the first parameters, in kLineColumns' order;
// gives the next position.
int bindLine(fb::Query &q, const tr::LineValues &line, qint64 quantity, const QByteArray &mvm) {
    int pos = 0;
    for (const LineColumn &c : kLineColumns) {
        if (c.field == tr::LQuantity)
            q.bind(pos++, quantity);
        else if (c.field == tr::LBulletinKind)
            q.bind(pos++, tr::originOfKindLetter(line[c.field]));
        else
            q.bind(pos++, line[c.field]);
    }
    q.bind(pos++, mvm);
    return pos;
}

} // namespace

StagingWriter::StagingWriter(Session &session, const QString &headerCompetence)
    : session_(session), insert_(session.db()),
      production_(session), sheetProbe_{fb::Query(session.db()), fb::Query(session.db())},
      mvm_(headerCompetence.toLatin1()) {
    // Each line is written with its final marks, so no line is written
    // twice.
    insert_.setSql(
        QStringLiteral(
            "INSERT INTO S_PRD_TEMP (%1, LINHA_TXT, LINHA_DUP, LINHA_DUP_IN, LINHA_DUP_EX) "
            "VALUES (%2, :linha, :dup, :dupin, :dupex)")
            .arg(lineColumns(QStringLiteral("%1")), lineColumns(QStringLiteral(":%1"))));
}

void StagingWriter::writeDirect(BulletinKind kind) {
    directKind_[int(kind)] = true;
    kindStored_[int(kind)] = session_.exists(
        QStringLiteral("SELECT FIRST 1 1 FROM S_PRD WHERE PRD_ORG = :org"), {originCode(kind)});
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
            // The values S_PRD would receive through the staging table.  Its
            // CHAR columns would pad a short value with blanks, but a line
            // that gets this far has its quantity (positions 87-92), so
            // every CHAR column (all before position 74) is whole.
            const bool newSheet = isNewSheet(kind, line);
            static const QString columns = lineColumns(QStringLiteral("%1"));
            production_.insertImported(
                columns, [&](fb::Query &q) { bindLine(q, line, quantity, mvm_); }, originCode(kind),
                QString::fromLatin1(line[tr::LUid]), newSheet);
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
    production_.flush();
}

bool hasDuplicates(Session &session, BulletinKind kind) {
    return session.exists(
        QStringLiteral("SELECT FIRST 1 1 FROM S_PRD_TEMP WHERE PRD_ORG = :org AND LINHA_DUP = 'S'"),
        {originCode(kind)});
}

void moveKind(Session &session, BulletinKind kind) {
    ProductionWriter(session).moveFromStaging(originCode(kind));
    session.commit();
    execute(session, QStringLiteral("DELETE FROM S_PRD_TEMP WHERE PRD_ORG = :org"),
            {originCode(kind)});
}

} // namespace zem
