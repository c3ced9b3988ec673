#include "remittance_file.h"
#include "transmission/transmission_layout.h"
#include <QHash>

namespace zem {

namespace {

constexpr qint64 kChunk = 64 * 1024;

// Counts records the way next() returns them: CR LF, LF and CR each end
// one, and a last record without an end counts too.
bool countLines(QFile &file, qint64 *count) {
    qint64 n = 0;
    char last = '\n'; // as if a record had just ended: an empty file holds none
    QByteArray chunk;
    while (!(chunk = file.read(kChunk)).isEmpty()) {
        n += chunk.count('\n') + chunk.count('\r') - chunk.count("\r\n");
        if (last == '\r' && chunk.front() == '\n')
            --n; // a CR LF split between two chunks
        last = chunk.back();
    }
    if (file.error() != QFileDevice::NoError)
        return false;
    if (last != '\n' && last != '\r')
        ++n;
    *count = n;
    return true;
}

QString cancelledBy(const QString &text) {
    return text + QStringLiteral("\" \rImportação Cancelada");
}

} // namespace

bool RemittanceFile::open() {
    if (!file_.open(QIODevice::ReadOnly))
        return false;
    if (!countLines(file_, &lines_) || !rewind()) {
        file_.close();
        return false;
    }
    return true;
}

bool RemittanceFile::fill() {
    if (pos_ < buffer_.size())
        return true;
    buffer_ = file_.read(kChunk);
    pos_ = 0;
    if (buffer_.isEmpty()) {
        failed_ = file_.error() != QFileDevice::NoError;
        return false;
    }
    return true;
}

bool RemittanceFile::next(QByteArray *record) {
    if (!file_.isOpen())
        return false;
    record->clear();
    for (;;) {
        if (!fill()) {
            // The end of the file ends a record that has bytes; nothing
            // is left otherwise.
            if (failed_ || record->isEmpty())
                return false;
            break;
        }
        const char *start = buffer_.constData() + pos_;
        const char *end = buffer_.constData() + buffer_.size();
        const char *p = start;
        while (p < end && *p != '\n' && *p != '\r')
            ++p;
        record->append(start, p - start);
        pos_ += p - start;
        if (p == end)
            continue;
        const bool cr = *p == '\r';
        ++pos_;
        // A CR followed by LF is one line end, also when the LF comes in
        // the next chunk.
        if (cr && fill() && buffer_[pos_] == '\n')
            ++pos_;
        if (failed_)
            return false;
        break;
    }
    fingerprint_ = qHash(*record, size_t(fingerprint_)) ^ (fingerprint_ * 0x100000001b3ULL);
    return true;
}

bool RemittanceFile::rewind() {
    fingerprint_ = 0;
    failed_ = false;
    buffer_.clear();
    pos_ = 0;
    return file_.isOpen() && file_.seek(0);
}

HeaderCheck checkHeader(const QByteArray &header, const QString &currentCompetence) {
    const transmission::HeaderValues h = transmission::readHeader(header);
    HeaderCheck c{HeaderVerdict::Accepted, QString(),
                  QString::fromLatin1(h[transmission::HCompetence])};
    if (h[transmission::HMarker] != transmission::kHeaderMarker) {
        const QByteArray start = header.left(2);
        c.verdict = HeaderVerdict::OtherSystem;
        if (start == "#S") {
            c.message = cancelledBy(
                QStringLiteral("Atenção, Arquivo gerado pelo VORTEL não deve ser importado"));
        } else if (start == "#N") {
            c.message = cancelledBy(
                QStringLiteral("Atenção, Arquivo gerado pelo MIRANDEL não deve ser importado"));
        } else if (start == "#M") {
            c.message = cancelledBy(
                QStringLiteral("Atenção, Arquivo gerado pelo TOLKAS não deve ser importado"));
        } else {
            c.verdict = HeaderVerdict::Corrupted;
            c.message =
                cancelledBy(QStringLiteral("Atenção, O Cabeçalho do arquivo esta corrompido!"));
        }
    } else if (c.competence != currentCompetence) {
        c.verdict = HeaderVerdict::OtherCompetence;
        c.message =
            QStringLiteral("Atenção, A competência do arquivo é diferente da competência atual!\r"
                           "Importação Cancelada");
    }
    return c;
}

} // namespace zem
