#include "staging.h"
#include "core/production_writer.h"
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

// The columns a line fills and the field of the line record each takes:
// the columns a transmission line carries (production_table.h), the same
// in S_PRD_TEMP and in S_PRD.  PRD_MVM, last, takes the header's
// competence.
struct LineColumn {
    const char *column;
    tr::LineField field;
};

const std::vector<LineColumn> &lineColumnList() {
    static const std::vector<LineColumn> columns = [] {
        std::vector<LineColumn> list;
        for (const char *c : transmittedColumns())
            list.push_back({c, tr::lineFieldOfColumn(c)});
        return list;
    }();
    return columns;
}

// The column list, and the parameters named after the columns.
QString lineColumns(const QString &pattern) {
    QStringList parts;
    for (const LineColumn &c : lineColumnList())
        parts << pattern.arg(QLatin1String(c.column));
    parts << pattern.arg(QStringLiteral("PRD_MVM"));
    return parts.join(QStringLiteral(", "));
}

QStringList lineColumnNames() {
    return lineColumns(QStringLiteral("%1")).split(QStringLiteral(", "));
}

// The line's values in lineColumnList()'s order, PRD_MVM last.
QVariantList lineValues(const tr::LineValues &line, qint64 quantity, const QByteArray &mvm) {
    QVariantList values;
    values.reserve(qsizetype(lineColumnList().size()) + 1);
    for (const LineColumn &c : lineColumnList()) {
        if (c.field == tr::LQuantity)
            values << quantity;
        else if (c.field == tr::LBulletinKind)
            values << tr::originOfKindLetter(line[c.field]);
        else
            values << line[c.field];
    }
    values << mvm;
    return values;
}

// The staging table's fields of a batch: the line's columns typed as
// S_PRD_TEMP declares them, then its line number and marks.
std::vector<fb::RowBatch::Field> stagingFields() {
    std::vector<fb::RowBatch::Field> fields;
    for (const QString &c : lineColumnNames())
        fields.push_back({c, QLatin1String(productionColumn(c.toStdString()).stagingType)});
    fields.push_back({QStringLiteral("LINHA"), QStringLiteral("INTEGER")});
    for (const char *mark : {"DUP", "DUPIN", "DUPEX"})
        fields.push_back({QLatin1String(mark), QStringLiteral("CHAR(1)")});
    return fields;
}

} // namespace

StagingWriter::StagingWriter(Session &session, const QString &headerCompetence)
    : session_(session), insert_(session.db()),
      production_(session), sheetProbe_{fb::Query(session.db()), fb::Query(session.db())},
      mvm_(headerCompetence.toLatin1()) {
    // Each line is written with its final marks, so no line is written
    // twice.
    const QString sql =
        QStringLiteral("INSERT INTO S_PRD_TEMP (%1, LINHA_TXT, LINHA_DUP, LINHA_DUP_IN, "
                       "LINHA_DUP_EX) VALUES (%2, :linha, :dup, :dupin, :dupex)")
            .arg(lineColumns(QStringLiteral("%1")), lineColumns(QStringLiteral(":%1")));
    insert_.setSql(sql);
    batch_ = std::make_unique<fb::RowBatch>(session.db(), sql, stagingFields());
}

StagingWriter::~StagingWriter() = default;

void StagingWriter::setBatchRows(int rows) {
    batch_->setMaxRows(rows);
    production_.setBatchRows(rows);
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
    QVariantList values = lineValues(line, quantity, mvm_);
    if (directKind_[int(kind)]) {
        // The values S_PRD would receive through the staging table.  Its
        // CHAR columns would pad a short value with blanks, but a line
        // that gets this far has its quantity (positions 87-92), so
        // every CHAR column (all before position 74) is whole.
        const bool newSheet = isNewSheet(kind, line);
        static const QStringList columns = lineColumnNames();
        production_.insertImported(columns, values, originCode(kind),
                                   QString::fromLatin1(line[tr::LUid]), newSheet);
        return true;
    }
    const LineMarks marks = marker_ ? marker_->judge(kind, line) : LineMarks{};
    auto mark = [](bool yes) { return QByteArray(yes ? "S" : "N"); };
    values << lineNumber << mark(marks.any()) << mark(marks.inside) << mark(marks.outside);
    if (!batch_->tryAdd(values)) {
        writeStaged();
        batch_->tryAdd(values);
    }
    // Later lines with its key repeat it from now on, as if it were
    // written already: the batch writes it before any of them.
    if (marker_)
        marker_->staged();
    marked_.of(kind) += int(marks.inside) + int(marks.outside);
    return true;
}

void StagingWriter::writeStaged() {
    if (batch_->isEmpty())
        return;
    try {
        batch_->run();
    } catch (const fb::DbError &) {
        // The lines not written (all of a packed statement's) are tried
        // each on its own, so that only the lines the database refuses
        // stay out.
        const std::vector<QVariantList> rows = batch_->rows();
        batch_->clear();
        for (const QVariantList &row : rows) {
            try {
                insert_.bindAll(row);
                insert_.exec();
            } catch (const fb::DbError &) {
                ++failedStaging_;
            }
        }
        insert_.close();
    }
}

qint64 StagingWriter::finish() {
    writeStaged();
    production_.flush();
    return failedStaging_ + production_.failedImports();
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

bool hasDuplicates(Session &session, BulletinKind kind) {
    return session.exists(
        QStringLiteral("SELECT FIRST 1 1 FROM S_PRD_TEMP WHERE PRD_ORG = :org AND LINHA_DUP = 'S'"),
        {originCode(kind)});
}

void moveKind(Session &session, BulletinKind kind) {
    // The lines leave the staging table in the transaction that stores
    // them: were the insert committed alone, a kill or a lost link before
    // the deletion would leave them stored and still staged, and the
    // review's save would store them a second time.
    try {
        ProductionWriter(session).moveFromStaging(originCode(kind));
        execute(session, QStringLiteral("DELETE FROM S_PRD_TEMP WHERE PRD_ORG = :org"),
                {originCode(kind)});
    } catch (...) {
        session.query().close();
        try {
            session.rollback();
        } catch (const fb::DbError &) {
            // The link is gone: the server undoes the transaction itself.
        }
        throw;
    }
    session.commit();
}

} // namespace zem
