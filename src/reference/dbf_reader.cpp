/*
 * Reads a dBASE III table one record at a time. Abre reads the 32-byte fixed header and the field
 * descriptors, works out each field's offset inside the record and checks that a record fits the
 * block buffer. Le_Registro maps a record number to a block of whole records and reads the file
 * only when that block differs from the cached one. Le_Campo then copies a field's bytes out of
 * the current record. The call order is Abre, then Le_Registro, then Le_Campo; mode_ is 1 while
 * open and 0 otherwise.
 */
#include "dbf_reader.h"
#include <QFileInfo>
#include <QtEndian>

namespace zem {

namespace {

constexpr int kFixedHeaderLength = 32;
constexpr int kDescriptorLength = 32;

QString headerDate(quint8 year, quint8 month, quint8 day) {
    // A year byte of 50 falls in the 2000s and 51 in the 1900s.
    const int century = year <= 50 ? 2000 : 1900;
    return QStringLiteral("%1%2%3")
        .arg(century + year, 4, 10, QLatin1Char('0'))
        .arg(month, 2, 10, QLatin1Char('0'))
        .arg(day, 2, 10, QLatin1Char('0'));
}

// Field count from the header length; files of version 0x30 carry 263 more
// header bytes after the descriptors.
int fieldCount(quint8 version, quint16 headerLength) {
    if (headerLength == 0)
        return 255;
    const int h = headerLength;
    // For version 0x03, a header length of 97 (32 fixed bytes, two descriptors of 32, one
    // terminator byte) gives 96 / 32 - 1 = 2 fields. For version 0x30, 360 gives (360 - 264) / 32
    // - 1 = 2.
    const int n = version == 0x30 ? (h - 264) / 32 - 1 : (h - 1) / 32 - 1;
    return n < 0 ? 0 : n;
}

} // namespace

// Unlike failToOpen, it changes no state, so an open table stays open.
void DbfTable::fail(const QString &text) {
    throw DbfError(text);
}

void DbfTable::failToOpen(const QString &text) {
    if (file_.isOpen())
        file_.close();
    mode_ = 0;
    fields_.clear();
    buffer_.clear();
    record_ = nullptr;
    throw DbfError(text);
}

void DbfTable::Abre(const QString &path) {
    // Fecha throws on a closed table, so it is called only when one is open.
    if (mode_ == 1)
        Fecha();
    path_ = path;
    if (!QFileInfo(path).isFile())
        failToOpen(QStringLiteral("OPEN:Arquivo ") + path +
                   QStringLiteral(" não encontrado! O sistema será encerrado!"));
    file_.setFileName(path);
    if (!file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        failToOpen(
            QStringLiteral("OPEN:Arquivo ") + path +
            QStringLiteral(" com acesso negado! (somente leitura?), O sistema será encerrado!"));

    const QString truncated =
        QStringLiteral("OPEN:Arquivo ") + path +
        QStringLiteral(" incompleto ou danificado: o cabeçalho é menor que o anunciado!");
    const QByteArray header = file_.read(kFixedHeaderLength);
    if (header.size() < kFixedHeaderLength)
        failToOpen(truncated);
    const auto *h = reinterpret_cast<const uchar *>(header.constData());
    const quint8 version = h[0];
    // Version 0x83 is the only one marked as having memo.
    memo_ = version == 0x83;
    lastUpdate_ = headerDate(h[1], h[2], h[3]);
    // Multi-byte header values are little-endian: the record count at byte 4 (32 bits), the header
    // length at 8 and the record length at 10.
    recordCount_ = qFromLittleEndian<quint32>(h + 4);
    headerLength_ = qFromLittleEndian<quint16>(h + 8);
    recordLength_ = qFromLittleEndian<quint16>(h + 10);
    languageByte_ = h[29];
    // The table counts as open from here; any later failure goes through failToOpen, which resets
    // it.
    mode_ = 1;

    const int n = fieldCount(version, headerLength_);
    const QByteArray descriptors = file_.read(qint64(n) * kDescriptorLength);
    if (descriptors.size() < n * kDescriptorLength)
        failToOpen(truncated);
    fields_.clear();
    fields_.reserve(n);
    // Offsets start at 1 because byte 0 holds the deletion mark. Two fields of length 6 and 9 get
    // offsets 1 and 7, which leaves offset at 16, so the record length must be at least 16.
    int offset = 1;
    for (int i = 0; i < n; ++i) {
        const char *d = descriptors.constData() + i * kDescriptorLength;
        DbfFieldDescriptor c;
        // The name ends at the first NUL within the first 10 bytes; the type is byte 11, the
        // length byte 16 and the decimals byte 17.
        c.name = QByteArray(d, int(qstrnlen(d, 10)));
        c.type = d[11];
        c.length = quint8(d[16]);
        c.decimals = quint8(d[17]);
        c.offset = quint16(offset);
        offset += c.length;
        fields_.push_back(c);
    }

    // One record must fit the block buffer, and the fields must fit the
    // record: otherwise reading a field would go past the bytes read.
    if (recordLength_ == 0 || recordLength_ > kBlockSize || offset > recordLength_)
        failToOpen(QStringLiteral("OPEN:Arquivo ") + path +
                   QStringLiteral(
                       " com estrutura inválida: tamanho de registro %1 para campos de %2 bytes!")
                       .arg(recordLength_)
                       .arg(offset));

    buffer_ = QByteArray(kBlockSize, '\0');
    // -1 matches no block, so the first Le_Registro always reads.
    currentBlock_ = -1;
    bytesInBlock_ = 0;
    currentRecord_ = 0;
    record_ = nullptr;
}

void DbfTable::Le_Registro(qint64 n) {
    if (mode_ != 1)
        fail(QStringLiteral("Read:Arquivo ") + path_ +
             QStringLiteral(" não Aberto! O sistema será encerrado!"));
    if (n <= 0 || n > qint64(recordCount_))
        fail(QStringLiteral("Read:Arquivo ") + path_ + QStringLiteral(" número de reg.inválido ") +
             QString::number(n) + QStringLiteral("! O sistema será encerrado!"));

    // With a record length of 100, a block holds 80 records (8000 bytes). Record 161 is then in
    // block 2, which starts at the header length plus 16000, at position (160 % 80) * 100 = 0.
    const qint64 perBlock = kBlockSize / recordLength_;
    const qint64 block = (n - 1) / perBlock;
    if (block != currentBlock_) {
        currentBlock_ = -1;
        const qint64 start = headerLength_ + block * perBlock * recordLength_;
        // A failed seek leaves no bytes, so every record of that block fails the check below.
        if (!file_.seek(start))
            bytesInBlock_ = 0;
        else
            bytesInBlock_ = qMax<qint64>(0, file_.read(buffer_.data(), perBlock * recordLength_));
        currentBlock_ = block;
    }
    // A short read at the end of the file is fine as long as the record
    // asked for is wholly inside it.
    const qint64 position = ((n - 1) % perBlock) * recordLength_;
    if (position + recordLength_ > bytesInBlock_)
        fail(QStringLiteral("Read:Arquivo ") + path_ +
             QStringLiteral(
                 " incompleto: o registro %1 não está no arquivo (o cabeçalho anuncia %2)!")
                 .arg(n)
                 .arg(recordCount_));
    // Stays valid until another block is read or the table is closed.
    record_ = buffer_.constData() + position;
    currentRecord_ = n;
}

int DbfTable::Indice_Campo(const QString &name) const {
    // The upper-cased name is compared exactly with the stored name, and the loop does not stop at
    // a match, so a duplicate name gives its last position.
    const QByteArray wanted = name.toUpper().toLatin1();
    int found = 0;
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].name == wanted)
            found = int(i) + 1;
    return found;
}

QByteArray DbfTable::Le_Campo(int i) const {
    if (i <= 0 || i > int(fields_.size()) || record_ == nullptr)
        return QByteArray();
    const DbfFieldDescriptor &c = fields_[size_t(i) - 1];
    return QByteArray(record_ + c.offset, c.length);
}

void DbfTable::Fecha() {
    // Closing a closed table is an error, not a no-op.
    if (mode_ != 1)
        fail(QStringLiteral("CLOSE:Arquivo ") + path_ +
             QStringLiteral(" não aberto! O sistema será encerrado!"));
    file_.close();
    fields_.clear();
    buffer_.clear();
    currentBlock_ = -1;
    record_ = nullptr;
    currentRecord_ = 0;
    mode_ = 0;
}

} // namespace zem
