#pragma once
#include "query.h"
#include <QByteArray>
#include <QString>
#include <QVariantList>
#include <optional>
#include <vector>

namespace fb {

// One statement run for many rows in a single execution.  The rows travel
// packed in two long text parameters and an EXECUTE BLOCK unpacks each row into
// variables named after the fields and runs the statement with them.
// Against a server that is one round trip for a few hundred rows instead
// of one per row; the values arrive as they would bound one by one (text
// byte for byte, trailing blanks included; doubles bit for bit; integers
// and dates as text, converted by the server to the variable's type).
//
// In a packed row each field has a slot at a fixed place, as wide as the
// longest value of its type (the server describes the types), so the block
// takes a field with one SUBSTRING at a constant offset.  A row whose
// texts fill their slots and that holds no NULL (the usual row of a batch
// job) is taken that way alone; other rows carry each text's length and
// mark NULLs by a blank slot.  A batch with a value its slot cannot carry
// as it would be bound (a text longer than its field, a double for a field
// of another type) runs one row at a time.
//
// A statement can hand values back through RETURNING (without INTO), one
// returned field per value; each row then gives whether the statement
// touched a record and those values.
class RowBatch {
  public:
    struct Field {
        QString name;  // the variable, :name in the statement
        QString type;  // its PSQL type, e.g. "VARCHAR(7)", "BIGINT", "DATE"
        int width = 0; // returned fields only: the longest value, in bytes
    };
    struct RowResult {
        bool touched = false;
        std::vector<std::optional<QByteArray>> values; // the returned fields, NULL empty
    };

    RowBatch(Database &db, const QString &statement, std::vector<Field> fields,
             std::vector<Field> returned = {});

    // Adds a row (values in field order); false, adding nothing, when the
    // batch holds as many rows as one execution carries: run() it first.
    bool tryAdd(const QVariantList &values);
    int size() const { return int(rows_.size()); }
    bool isEmpty() const { return rows_.empty(); }
    // The rows added since the last run (or not written by it), as given.
    const std::vector<QVariantList> &rows() const { return rows_; }

    // Runs the statement for every row added, in order, and empties the
    // batch; gives the rows' results when fields are returned.  On a
    // database error it throws, and rows() gives the rows not written: all
    // of them when packed (one statement), from the refused one on when
    // run one by one (unpacked, or with a row that cannot be packed).
    std::vector<RowResult> run();
    // Forgets the rows added.
    void clear();

    // By default the rows are packed through a server and run one by one,
    // without packing, on the embedded engine (where a statement costs no
    // round trip and unpacking costs more than it saves).  A positive
    // number packs them, that many at most to a statement (at most the
    // packing allows); 0 runs them one by one.
    void setMaxRows(int rows);

  private:
    // Where a field travels in a packed row: a text's length (blank for
    // NULL), then the value, blank-padded to the slot's width.
    struct Slot {
        enum Kind { Text, Number, Double } kind = Text;
        int offset = 0;       // of the length, or of the value when there is none
        int lengthDigits = 0; // texts only
        int width = 0;
    };
    enum class Packing { Whole, Marked, Impossible };

    void describeSlots();
    QString blockText() const;
    QString takeField(const Field &field, const Slot &slot, bool whole) const;
    bool packRow(const QVariantList &values);
    Packing packValue(char *at, const Slot &slot, const QVariant &value) const;
    std::vector<RowResult> unpack(const QByteArray &out) const;
    std::vector<RowResult> runOneByOne();

    Query query_;  // the EXECUTE BLOCK
    Query single_; // the statement alone
    std::vector<int> fieldOfParam_;
    std::vector<Field> fields_, returned_;
    QString statement_;
    std::vector<Slot> slots_; // described at the first packed row
    int rowWidth_ = -1;       // of a packed row: -1 before the description, 0 if impossible
    std::vector<QVariantList> rows_;
    QByteArray packed_[2];
    QByteArray row_;
    bool packedMode_;
    bool oneByOne_ = false; // a row of the batch cannot be packed
    int maxRows_;
    int packedLimit_ = 1 << 30; // rows whose returned values fit the answer
};

} // namespace fb
