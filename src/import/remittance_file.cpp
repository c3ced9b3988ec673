#include "remittance_file.h"
#include "export/transmission_layout.h"
#include <QHash>

namespace zem {

namespace {

// Counts records the way the reader will return them: a last line without
// its line end counts too.
bool countLines(QFile &file, qint64 *count) {
    qint64 n = 0;
    char last = '\n';
    QByteArray chunk;
    while (!(chunk = file.read(1 << 20)).isEmpty()) {
        n += chunk.count('\n');
        last = chunk.back();
    }
    if (file.error() != QFileDevice::NoError)
        return false;
    if (last != '\n')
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
    if (!countLines(file_, &lines_) || !file_.seek(0)) {
        file_.close();
        return false;
    }
    return true;
}

bool RemittanceFile::next(QByteArray *record) {
    if (!file_.isOpen() || file_.atEnd())
        return false;
    *record = file_.readLine();
    if (record->isEmpty() && file_.error() != QFileDevice::NoError) {
        failed_ = true;
        return false;
    }
    if (record->endsWith('\n'))
        record->chop(1);
    if (record->endsWith('\r'))
        record->chop(1);
    fingerprint_ = qHash(*record, size_t(fingerprint_)) ^ (fingerprint_ * 0x100000001b3ULL);
    return true;
}

bool RemittanceFile::rewind() {
    fingerprint_ = 0;
    failed_ = false;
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
