/*
 * Writes one transmission file through a StagedFile. open() starts the buffer with a header built
 * from the counters as they stand. add() appends each line and feeds the counters from the same
 * values, writing the buffer out once it passes 1 MiB. finish() writes the rest, replaces the
 * header with one built from the final counts, and syncs the file. Publishing is left to the
 * caller.
 */
#include "export/transmission_writer.h"

namespace zem {

using namespace transmission;

namespace {
constexpr qsizetype kChunk = 1 << 20;
}

TransmissionWriter::TransmissionWriter(const QString &path, const TransmissionHeader &header)
    : file_(path), header_(header) {}

QByteArray TransmissionWriter::headerRecord() const {
    HeaderValues h;
    h[HCompetence] = header_.competence;
    h[HRecordCount] = QByteArray::number(counters_.recordCount());
    h[HBulletinCount] = QByteArray::number(counters_.bulletins());
    h[HControlField] = QByteArray::number(counters_.controlField());
    h[HName] = header_.name;
    h[HAcronym] = header_.acronym;
    h[HCgc] = header_.cgc;
    h[HDestination] = header_.destination;
    h[HManagerType] = header_.managerType;
    h[HVersion] = header_.version;
    QByteArray out;
    appendHeader(out, h);
    return out;
}

void TransmissionWriter::open() {
    file_.open();
    buffer_.clear();
    // The buffer is flushed only after it reaches kChunk, so it can pass that size by up to one
    // line. The extra room for two lines keeps it from regrowing.
    buffer_.reserve(kChunk + 2 * kLineLength);
    buffer_.append(headerRecord());
    // The header's first length is kept, because replaceHead() must cut exactly that many bytes
    // from the start of the file.
    headerLength_ = buffer_.size();
}

void TransmissionWriter::add(const LineValues &line, QByteArrayView origin, qint64 quantity) {
    appendLine(buffer_, line);
    counters_.add(origin, line[LUid], line[LCompetence], line[LSheet], quantity, line[LProcedure]);
    if (buffer_.size() >= kChunk)
        flushBuffer();
}

void TransmissionWriter::flushBuffer() {
    file_.write(buffer_);
    buffer_.clear();
}

void TransmissionWriter::finish() {
    flushBuffer();
    // Counts wider than their fields are written in full, which makes the
    // header longer than the placeholder: then the file is rebuilt.
    file_.replaceHead(headerLength_, headerRecord());
    file_.finish();
}

} // namespace zem
