/*
 * Writes judged flags back into S_PRD, with one queue and one pair of prepared statements for
 * consolidated records and another for individualised ones, which also set PRD_IDADE. A queue that
 * reaches kBatch rows is sent as one EXECUTE BLOCK. flush() sends what remains one UPDATE at a
 * time. Values are bound by position, so the column order here and the bind order in write() must
 * stay the same.
 */
#include "export/flag_writer.h"

namespace zem {

namespace {

// The columns each update sets, in binding order.
constexpr const char *kFlagColumns[] = {"PRD_FLPA", "PRD_FLIDA", "PRD_FLQT",  "PRD_FLCBO",
                                        "PRD_FLER", "PRD_FLMUN", "PRD_FLCID", "PRD_FLCA"};

// For example, the eight flags, the age and the key give 10 positions with age, and 9 without it.
int valuesPerRow(bool withAge) {
    return int(std::size(kFlagColumns)) + (withAge ? 1 : 0) + 1; // the key last
}

// value(i) gives the placeholder for position i, so one column order serves both ":V3" and block
// inputs such as ":R0_3".
QString setList(bool withAge, const std::function<QString(int)> &value) {
    QStringList set;
    int i = 0;
    for (const char *c : kFlagColumns)
        set << QStringLiteral("%1 = %2").arg(QLatin1String(c), value(i++));
    if (withAge)
        set << QStringLiteral("PRD_IDADE = ") + value(i++);
    return set.join(QStringLiteral(", "));
}

QString singleUpdate(bool withAge) {
    const int key = valuesPerRow(withAge) - 1;
    return QStringLiteral("UPDATE S_PRD SET %1 WHERE RDB$DB_KEY = :V%2")
        .arg(setList(withAge, [](int i) { return QStringLiteral(":V%1").arg(i); }))
        .arg(key);
}

// EXECUTE BLOCK (R0_0 VARCHAR(1) = :R0_0, ...) AS BEGIN UPDATE ...; ... END
QString batchUpdate(bool withAge, int rows) {
    const int per = valuesPerRow(withAge);
    // The key is a raw 8-byte database key, so it is declared as octets. With age, the age is
    // second to last and takes three characters, and each flag takes one.
    auto type = [&](int i) {
        if (i == per - 1)
            return QStringLiteral("CHAR(8) CHARACTER SET OCTETS");
        return i == per - 2 && withAge ? QStringLiteral("VARCHAR(3)")
                                       : QStringLiteral("VARCHAR(1)");
    };
    QStringList inputs, body;
    for (int r = 0; r < rows; ++r) {
        // Names carry the row and the position, so R2_9 is the key of the third row with age, and
        // every row gets distinct parameters in the order write() binds them.
        auto name = [r](int i) { return QStringLiteral("R%1_%2").arg(r).arg(i); };
        for (int i = 0; i < per; ++i)
            inputs << QStringLiteral("%1 %2 = :%1").arg(name(i), type(i));
        body << QStringLiteral("UPDATE S_PRD SET %1 WHERE RDB$DB_KEY = :%2;")
                    .arg(setList(withAge, [&](int i) { return u':' + name(i); }), name(per - 1));
    }
    return QStringLiteral("EXECUTE BLOCK (%1) AS BEGIN\n%2\nEND")
        .arg(inputs.join(QStringLiteral(", ")), body.join(u'\n'));
}

} // namespace

FlagWriter::Kind::Kind(fb::Database &db, bool age) : withAge(age), batch(db), single(db) {
    batch.setSql(batchUpdate(age, kBatch));
    single.setSql(singleUpdate(age));
}

FlagWriter::FlagWriter(fb::Database &db) : zem_(db, false), zei_(db, true) {}

void FlagWriter::consolidated(const QByteArray &dbKey, const LineFlags &f) {
    add(zem_, dbKey, f);
}

void FlagWriter::individualised(const QByteArray &dbKey, const LineFlags &f) {
    add(zei_, dbKey, f);
}

void FlagWriter::add(Kind &kind, const QByteArray &dbKey, const LineFlags &f) {
    kind.pending.emplace_back(dbKey, f);
    // Only a full queue is sent here, because the block statement was prepared for exactly kBatch
    // rows.
    if (int(kind.pending.size()) == kBatch) {
        write(kind, kind.batch, 0, kBatch);
        kind.pending.clear();
    }
}

void FlagWriter::flush() {
    for (Kind *kind : {&zem_, &zei_}) {
        // A remainder is under kBatch rows, which the block statement cannot take, so each row
        // goes alone through the single UPDATE.
        for (int r = 0; r < int(kind->pending.size()); ++r)
            write(*kind, kind->single, r, 1);
        kind->pending.clear();
    }
}

void FlagWriter::write(Kind &kind, fb::Query &q, int first, int count) {
    int pos = 0;
    // pos runs across all the rows of the call, so a full age batch binds positions 0 to 639.
    for (int r = first; r < first + count; ++r) {
        const auto &[key, f] = kind.pending[size_t(r)];
        for (const QString *v :
             {&f.flpa, &f.flida, &f.flqt, &f.flcbo, &f.fler, &f.flmun, &f.flcid, &f.flca})
            q.bind(pos++, *v);
        if (kind.withAge)
            q.bind(pos++, f.idade);
        q.bind(pos++, key);
    }
    q.exec();
}

} // namespace zem
