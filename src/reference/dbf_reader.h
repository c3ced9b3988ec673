#pragma once
#include "platform/error.h"
#include <QByteArray>
#include <QFile>
#include <QString>
#include <vector>

namespace zem {

// A failure of the DBF reader: the file is missing, unreadable, damaged or
// used in the wrong order.  text() is the message shown to the user; the
// caller stops its work and keeps nothing of it.
class DbfError : public Error {
  public:
    explicit DbfError(const QString &text) : Error(Kind::Format, text) {}
};

// One field descriptor of a dBASE III table.
struct DbfFieldDescriptor {
    QByteArray name; // as stored in the file, up to the first NUL
    char type = 'C';
    quint8 length = 0; // length in bytes
    quint8 decimals = 0;
    quint16 offset = 0; // offset inside the record (the deletion mark is byte 0)
};

// TabelaDBF, the read-only reader of dBASE III tables (.DBF): opens one file, positions on
// a record by number and hands out the raw bytes of its fields.  Records
// are read in blocks of as many whole records as fit in 8001 bytes, so a
// sequential scan costs one file read per block.  Deleted records are
// returned like any other.  Every failure raises DbfError.
class DbfTable {
  public:
    static constexpr int kBlockSize = 8001;

    DbfTable() = default;
    DbfTable(const DbfTable &) = delete;
    DbfTable &operator=(const DbfTable &) = delete;

    // Opens the file (closing the one open), reading its header and fields.
    void Abre(const QString &path);
    // Makes record n (from 1) the current record.
    void Le_Registro(qint64 n);
    // 1-based position of the field (the last one of that name); 0 when absent.
    int Indice_Campo(const QString &name) const;
    // The current record's bytes of field i, exactly the field's length; an
    // empty text for position 0 or when no record is current.
    QByteArray Le_Campo(int i) const;
    // Closes the file.
    void Fecha();

    bool isOpen() const { return mode_ == 1; }
    quint32 recordCount() const { return recordCount_; }
    const QString &path() const { return path_; }
    bool memo() const { return memo_; }
    const QString &lastUpdate() const { return lastUpdate_; } // AAAAMMDD
    quint16 headerLength() const { return headerLength_; }
    quint16 recordLength() const { return recordLength_; }
    quint8 languageByte() const { return languageByte_; }
    const std::vector<DbfFieldDescriptor> &fields() const { return fields_; }

  private:
    [[noreturn]] void fail(const QString &text);
    [[noreturn]] void failToOpen(const QString &text); // leaves the table closed

    QString path_;
    QFile file_;
    int mode_ = 0;
    bool memo_ = false;
    QString lastUpdate_;
    quint32 recordCount_ = 0;
    quint16 headerLength_ = 0;
    quint16 recordLength_ = 0;
    quint8 languageByte_ = 0;
    std::vector<DbfFieldDescriptor> fields_;

    QByteArray buffer_;
    qint64 currentBlock_ = -1;
    qint64 bytesInBlock_ = 0;
    qint64 currentRecord_ = 0;
    const char *record_ = nullptr; // current record inside buffer_
};

} // namespace zem
