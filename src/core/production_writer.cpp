// The one writer of S_PRD (production_writer.h), but for the whole
// sheet's write of the entry screens (production_sheet_write.cpp).
#include "production_writer.h"
#include "production_flag_rewrites.h"
#include "schema.h"
#include "session.h"
#include "upgrades.h"

namespace zem {

namespace {

// The rows of the sheet, and the values of the condition's parameters.
QString scopeCondition(const SheetScope &scope) {
    // The named parameters appear in the order scopeParams lists their values, and the values are
    // bound by position, so the two functions must change together.
    QString where = QStringLiteral("PRD_ORG = :org AND PRD_UID = :uid AND PRD_CMP = :cmp"
                                   " AND PRD_FLH = :flh");
    if (scope.individualised)
        where += QStringLiteral(" AND PRD_NHIMED = :nhimed AND PRD_CBO = :cbo");
    return where;
}

QVariantList scopeParams(const SheetScope &scope) {
    QVariantList params{scope.origin, scope.establishment, scope.competence, scope.sheet};
    if (scope.individualised)
        params << scope.professionalNhi << scope.cbo;
    return params;
}

// The counts of the sheets of one origin the staged lines to be moved
// would add: their lines, and those of their sheets S_PRD does not hold.
ProductionTotals stagedAdditions(Session &session, const QString &origin) {
    // The sheet key follows sheetKeyExpression: a ZEI sheet also belongs to a professional and an
    // occupation, so PRD_NHIMED and PRD_CBO join its key.
    QStringList sheetColumns{QStringLiteral("PRD_ORG"), QStringLiteral("PRD_UID"),
                             QStringLiteral("PRD_CMP"), QStringLiteral("PRD_FLH")};
    if (origin == QLatin1String("ZEI"))
        sheetColumns << QStringLiteral("PRD_NHIMED") << QStringLiteral("PRD_CBO");
    QStringList stored;
    for (const QString &c : sheetColumns)
        stored << QStringLiteral("P.%1 = K.%1").arg(c);

    // Only lines and sheets are added, because the moved lines carry null flags, and a null flag
    // counts neither as an error nor as clear.
    ProductionTotals added;
    fb::Query q(session.db());
    // Lines with LINHA_DUP = 'N' are the ones moveFromStaging inserts; this pass counts them per
    // group.
    q.setSql(QStringLiteral("SELECT PRD_ORG, PRD_UID, COUNT(*) FROM S_PRD_TEMP "
                            "WHERE PRD_ORG = :org AND LINHA_DUP = 'N' GROUP BY PRD_ORG, PRD_UID"));
    q.bind(0, origin);
    for (q.open(); q.next();)
        added[productionGroup(q.text(0), q.isNull(1) ? QString() : q.text(1))].lines += q.toInt(2);
    q.close();
    q.setSql(
        QStringLiteral("SELECT K.PRD_ORG, K.PRD_UID, COUNT(*) FROM "
                       "(SELECT DISTINCT %1 FROM S_PRD_TEMP "
                       "WHERE PRD_ORG = :org AND LINHA_DUP = 'N') K "
                       "WHERE NOT EXISTS (SELECT 1 FROM S_PRD P WHERE %2) "
                       "GROUP BY K.PRD_ORG, K.PRD_UID")
            .arg(sheetColumns.join(QStringLiteral(", ")), stored.join(QStringLiteral(" AND "))));
    q.bind(0, origin);
    for (q.open(); q.next();)
        added[productionGroup(q.text(0), q.isNull(1) ? QString() : q.text(1))].sheets += q.toInt(2);
    q.close();
    return added;
}

} // namespace

ProductionWriter::ProductionWriter(Session &session) : session_(session) {}

ProductionWriter::~ProductionWriter() = default;

// The sheet's count taken before and after the delete gives the change.
qint64 ProductionWriter::deleteSheet(const SheetScope &scope) {
    const QString where = scopeCondition(scope);
    const QVariantList params = scopeParams(scope);
    // The same condition is counted before and after the delete, so the change carries the sheet
    // and flag counts as SQL computes them. When the delete empties the sheet, the change is
    // simply the negation of the first count.
    const ProductionTotals before = countProduction(session_, where, params);
    fb::Query q(session_.db());
    q.setSql(QStringLiteral("DELETE FROM S_PRD WHERE ") + where);
    q.bindAll(params);
    q.exec();
    const qint64 rows = q.rowsAffected();
    q.close();
    recordProductionChange(session_, difference(countProduction(session_, where, params), before));
    return rows;
}

qint64 ProductionWriter::purgeOlderThan(const QString &competence) {
    // The lines to be deleted are counted and withdrawn before the delete, while they still exist.
    // Both statements take the competence as their only, positional, parameter.
    recordProductionChange(
        session_,
        difference({}, countProduction(session_, QStringLiteral("PRD_CMP < :c"), {competence})));
    // This is the session's shared query, so it is closed first in case an earlier statement left
    // it open.
    fb::Query &q = session_.query();
    q.close();
    q.setSql(QStringLiteral("DELETE FROM S_PRD WHERE PRD_CMP < :vCMP_POSSIVEL"));
    q.bind(0, competence);
    q.exec();
    const qint64 n = q.rowsAffected();
    q.close();
    return n;
}

// The cached pointer is safe because std::map nodes stay in place as other groups are inserted;
// flush resets it before pending_ is cleared. The comparison uses the untrimmed values, so "X "
// after "X" takes a lookup but still reaches the same group.
ProductionCounts &ProductionWriter::group(const QString &origin, const QString &establishment) {
    // Consecutive lines of one establishment (the usual order of a walk or
    // a remittance) reach their group without a lookup.
    if (!pendingGroup_ || origin != pendingOrigin_ || establishment != pendingEstablishment_) {
        pendingOrigin_ = origin;
        pendingEstablishment_ = establishment;
        pendingGroup_ = &pending_[productionGroup(origin, establishment)];
    }
    return *pendingGroup_;
}

void ProductionWriter::rewriteFlags(const QString &origin, const QString &establishment,
                                    const QByteArray &dbKey,
                                    const std::array<QString, ProductionCounts::kFlags> &flags,
                                    const QString *age, qint64 version, const FlagStates &before) {
    // The batch is created on the first rewrite and sized by batchRows_.
    if (!rewrites_)
        rewrites_ = std::make_unique<FlagRewrites>(session_.db(), batchRows_);
    // When the batch is full, the queued rewrites are written and the line goes into the emptied
    // batch.
    if (!rewrites_->tryAdd(origin, establishment, dbKey, version, before, flags, age)) {
        writeRewrites();
        rewrites_->tryAdd(origin, establishment, dbKey, version, before, flags, age);
    }
}

void ProductionWriter::rewriteFlags(const QString &origin, const QString &establishment,
                                    const QByteArray &dbKey,
                                    const std::array<QString, ProductionCounts::kFlags> &flags,
                                    const QString *age) {
    // The statement is prepared once and reused for every line. It reads the record version, then
    // the eight flags in kProductionFlags order as columns 1 to 8.
    if (!lineNow_) {
        lineNow_ = std::make_unique<fb::Query>(session_.db());
        lineNow_->setSql(QStringLiteral("SELECT RDB$RECORD_VERSION, %1 FROM S_PRD "
                                        "WHERE RDB$DB_KEY = :DBKEY")
                             .arg(eachFlag(QStringLiteral("%1"), QStringLiteral(", "))));
    }
    fb::Query &q = *lineNow_;
    qint64 version = 0;
    FlagStates before{};
    try {
        q.bind(0, dbKey);
        // A key that finds no row queues nothing for that line.
        if (!q.first()) {
            q.close();
            return;
        }
        version = q.toInt(0);
        // flagState trims trailing blanks, so "0 " is Clear and NULL is Null; these states are
        // what the rewrite's change is measured against.
        for (int f = 0; f < ProductionCounts::kFlags; ++f)
            before[size_t(f)] =
                flagState(q.isNull(1 + f), q.isNull(1 + f) ? QString() : q.text(1 + f));
    } catch (...) {
        q.close();
        throw;
    }
    q.close();
    rewriteFlags(origin, establishment, dbKey, flags, age, version, before);
}

void ProductionWriter::writeRewrites() {
    if (!rewrites_ || rewrites_->isEmpty())
        return;
    // The writing reports each group's change through the callback into pending_. Nothing reaches
    // S_PRD_TOT until flush.
    rewrittenLines_ += rewrites_->write(
        [this](const QString &origin, const QString &establishment,
               const ProductionCounts &change) { group(origin, establishment) += change; });
}

void ProductionWriter::writeQueued() {
    writeImports();
    writeRewrites();
}

void ProductionWriter::insertImported(const QStringList &columns, const QVariantList &values,
                                      const QString &origin, const QString &establishment,
                                      bool newSheet) {
    // The statement is fixed by the first call's columns, so later calls must pass the same
    // columns in the same order. Each column's type comes from productionColumn, which throws for
    // a name S_PRD lacks. importInsert_ keeps the same SQL for retrying rows one at a time.
    if (!importBatch_) {
        std::vector<fb::RowBatch::Field> fields;
        QStringList params;
        for (const QString &c : columns) {
            fields.push_back({c, QLatin1String(productionColumn(c.toStdString()).type)});
            params << u':' + c;
        }
        const QString sql =
            QStringLiteral("INSERT INTO S_PRD (%1) VALUES (%2)")
                .arg(columns.join(QStringLiteral(", ")), params.join(QStringLiteral(", ")));
        importBatch_ = std::make_unique<fb::RowBatch>(session_.db(), sql, fields);
        // A negative batchRows_ leaves the batch's own row limit in place.
        if (batchRows_ >= 0)
            importBatch_->setMaxRows(batchRows_);
        importInsert_ = std::make_unique<fb::Query>(session_.db());
        importInsert_->setSql(sql);
    }
    if (!importBatch_->tryAdd(values)) {
        writeImports();
        importBatch_->tryAdd(values);
    }
    // Entry i of queuedImports_ describes row i of the batch, which writeImports relies on to tell
    // which lines failed.
    queuedImports_.push_back({origin, establishment, newSheet});
}

void ProductionWriter::writeImports() {
    if (!importBatch_ || importBatch_->isEmpty())
        return;
    // Every queued line counts as written unless its retry alone is refused.
    std::vector<bool> written(queuedImports_.size(), true);
    try {
        importBatch_->run();
    } catch (const fb::DbError &) {
        // The statement wrote none of its lines: each is tried on its own,
        // so that only the lines the database refuses stay out.
        // (Run one by one, the lines before the refused one are written.)
        const std::vector<QVariantList> rows = importBatch_->rows();
        importBatch_->clear();
        // The batch rows are the tail of queuedImports_. With ten queued lines and ten rows, first
        // is 0, and a refusal of row 3 marks written[3].
        const size_t first = queuedImports_.size() - rows.size();
        for (size_t i = 0; i < rows.size(); ++i) {
            try {
                importInsert_->bindAll(rows[i]);
                importInsert_->exec();
            } catch (const fb::DbError &) {
                written[first + i] = false;
                ++failedImports_;
            }
        }
        importInsert_->close();
    }
    for (size_t i = 0; i < queuedImports_.size(); ++i) {
        if (!written[i])
            continue;
        ProductionCounts &counts = group(queuedImports_[i].origin, queuedImports_[i].establishment);
        ++counts.lines; // the flags stay null until the next consistency run
        // newSheet is the caller's judgement; the bool adds 0 or 1.
        counts.sheets += queuedImports_[i].newSheet;
    }
    queuedImports_.clear();
}

// Every column but the flags, which stay null until the next consistency
// run.
QString ProductionWriter::movedColumns() {
    // The same list serves as both the INSERT list and the SELECT list, so each S_PRD column takes
    // the S_PRD_TEMP column of the same name, in table order.
    QStringList columns;
    for (const ProductionColumn &c : kProductionColumns)
        if (!isFlag(c.role))
            columns << QLatin1String(c.name);
    return columns.join(QStringLiteral(", "));
}

// The additions are recorded before the insert because stagedAdditions compares staged sheets with
// S_PRD. Counted afterwards, every staged sheet would already be stored, and none would count as
// new.
void ProductionWriter::moveFromStaging(const QString &origin) {
    // An empty origin counts ZEM and ZEI separately, since their sheet keys differ, and the insert
    // then takes the non-duplicate lines of every origin.
    const QStringList origins = origin.isEmpty()
                                    ? QStringList{QStringLiteral("ZEM"), QStringLiteral("ZEI")}
                                    : QStringList{origin};
    for (const QString &o : origins)
        recordProductionChange(session_, stagedAdditions(session_, o));
    fb::Query &q = session_.query();
    q.close();
    // %2 is empty or "PRD_ORG = :org AND ", so the condition reads "WHERE PRD_ORG = :org AND
    // LINHA_DUP = 'N'" when an origin is given.
    q.setSql(QStringLiteral("INSERT INTO S_PRD (%1) SELECT %1 FROM S_PRD_TEMP WHERE %2"
                            "LINHA_DUP = 'N'")
                 .arg(movedColumns(),
                      origin.isEmpty() ? QString() : QStringLiteral("PRD_ORG = :org AND ")));
    try {
        if (!origin.isEmpty())
            q.bind(0, origin);
        q.exec();
    } catch (...) {
        q.close();
        throw;
    }
    q.close();
}

void ProductionWriter::emptyProduction(const QString &earliestKept) {
    fb::Query &q = session_.query();
    q.close();
    q.setSql(QStringLiteral("DELETE FROM S_PRD"));
    q.exec();
    q.close();
    // The totals are withdrawn by inserting their negation rather than deleting S_PRD_TOT rows,
    // which leaves other writers' rows and foldings alone.
    withdrawProductionTotals(session_);
    // Without S_PRD_FOLHA there is nothing more to remove; otherwise only the sheets of
    // competences before earliestKept go.
    if (!tableExists(session_, QStringLiteral("S_PRD_FOLHA")))
        return;
    q.setSql(QStringLiteral("DELETE FROM S_PRD_FOLHA WHERE FOL_CMP < :earliest"));
    q.bind(0, earliestKept);
    q.exec();
    q.close();
}

void ProductionWriter::flush() {
    // The queued writes go first because they add to pending_. The cached group pointer is dropped
    // because clearing pending_ frees its node.
    writeQueued();
    pendingGroup_ = nullptr;
    if (pending_.empty())
        return;
    // The difference drops groups whose counts net to zero, such as a flag rewritten to an error
    // and back, so no empty change row is inserted.
    const ProductionTotals change = difference(pending_, {});
    pending_.clear();
    recordProductionChange(session_, change);
}

} // namespace zem
