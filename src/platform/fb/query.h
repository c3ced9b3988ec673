#pragma once
#include "database.h"
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace Firebird {
class IStatement;
class IResultSet;
class IMessageMetadata;
} // namespace Firebird

namespace fb {

// A value of any of the toolkit's whole-number types: bound as an integer.
bool isIntegerValue(const QVariant &value);

// A statement with named parameters, prepared once and reused while its
// text stays the same, and its cursor.  Closing the query empties its
// parameters, so a value bound for one statement never reaches the next.
class Query {
  public:
    explicit Query(Database &db);
    ~Query();
    Query(const Query &) = delete;
    Query &operator=(const Query &) = delete;

    Database &database() const { return db_; }

    // Statement text: set whole, or cleared and built line by line.
    void setSql(const QString &sql);
    void clear() { setSql(QString()); }
    void add(const QString &line);
    const QString &sql() const { return sql_; }

    // Parameters, by position (0-based, order of appearance) or by name
    // (every position carrying that name).  QVariant() binds NULL; strings
    // travel as Latin-1 bytes; a QByteArray is taken as already single-byte.
    QStringList paramNames();
    void bind(int pos, const QVariant &value);
    void bind(const QString &name, const QVariant &value);
    // Binds the values to the parameters in order of appearance.
    void bindAll(const QVariantList &values);

    void exec(); // runs the statement; a select is opened and closed at once
    void open(); // opens the cursor (the statement must return rows)
    bool next(); // fetches the next row; false past the last
    bool isOpen() const { return cursor_ != nullptr; }
    void close(); // closes the cursor and empties the parameters
    qint64 rowsAffected();

    // Convenience: open and fetch the first row; true when there is one.
    bool first();

    // Values of the current row.  text() gives CHAR columns blank-padded as
    // the server returns them.
    int fieldCount();
    QString fieldName(int col);
    int fieldIndex(const QString &name); // -1 when absent
    // The column's type as the server describes it (an SQL_* code of
    // ibase.h) and its length in bytes.
    unsigned fieldType(int col);
    unsigned fieldLength(int col);
    bool isNull(int col) const;
    QByteArray raw(int col) const;
    QString text(int col) const;
    double toDouble(int col) const;
    qint64 toInt(int col) const;
    QVariant value(int col) const;
    bool isNull(const QString &name) const { return isNull(need(name)); }
    QByteArray raw(const QString &name) const { return raw(need(name)); }
    QString text(const QString &name) const { return text(need(name)); }
    double toDouble(const QString &name) const { return toDouble(need(name)); }
    qint64 toInt(const QString &name) const { return toInt(need(name)); }
    QVariant value(const QString &name) const { return value(need(name)); }

    // Used by Database when a transaction ends or the attachment goes.
    void closeCursorOnly();
    void releaseStatement();

  private:
    struct Param {
        enum Kind { Null, Text, Double, Int } kind = Null;
        QByteArray text;
        double d = 0;
        qint64 i = 0;
    };
    struct Slot { // layout of one message field
        unsigned type = 0, length = 0, offset = 0, nullOffset = 0;
        int scale = 0;
    };

    void prepare();
    void buildInput();
    void describeOutput();
    int need(const QString &name) const;
    void setParam(int pos, const QVariant &v);

    Database &db_;
    QString sql_;
    QStringList names_;
    QString preparedSql_;
    unsigned preparedGeneration_ = 0;
    Firebird::IStatement *statement_ = nullptr;
    Firebird::IResultSet *cursor_ = nullptr;
    std::vector<Param> params_;

    Firebird::IMessageMetadata *inMeta_ = nullptr;
    std::vector<Slot> inSlots_;
    std::vector<unsigned char> inBuf_;
    std::vector<std::pair<unsigned, unsigned>> inSignature_; // (type, capacity) per parameter

    Firebird::IMessageMetadata *outMeta_ = nullptr;
    std::vector<Slot> outSlots_;
    QStringList outNames_;
    QHash<QString, int> outIndex_;
    std::vector<unsigned char> outBuf_;
    bool hasRow_ = false;
};

} // namespace fb
