#pragma once
#include <QByteArray>
#include <QFile>
#include <QString>

namespace zem {

// A remittance read as a stream of records: the header first, then the
// line records, each without its line end.  A record ends at CR LF, at LF
// alone or at CR alone (files that passed through old tools keep any of
// them); a last record without an end counts too.  Only a buffer of the
// file is held at a time, whatever its size.
class RemittanceFile {
  public:
    explicit RemittanceFile(const QString &path) : file_(path) {}

    // Opens the file after counting its lines (the scale of the progress
    // bar); false when it cannot be opened or read.
    bool open();
    qint64 lineCount() const { return lines_; }

    // The next record; false at the end of the file or on a read error
    // (see failed()).
    bool next(QByteArray *record);
    bool failed() const { return failed_; }

    // Back to the first record, for a second reading.
    bool rewind();
    // A hash of every record returned since opening or the last rewind:
    // equal after two readings when the file did not change in between.
    quint64 fingerprint() const { return fingerprint_; }

  private:
    // Makes at least one byte past pos_ available unless the file ends;
    // false at the end or on a read error.
    bool fill();

    QFile file_;
    QByteArray buffer_;
    qsizetype pos_ = 0;
    qint64 lines_ = 0;
    bool failed_ = false;
    quint64 fingerprint_ = 0;
};

// The verdict on the header record against the current competence.
enum class HeaderVerdict { Accepted, OtherSystem, Corrupted, OtherCompetence };

struct HeaderCheck {
    HeaderVerdict verdict;
    QString message;    // the information box's text; empty when accepted
    QString competence; // characters 6-11 of the header
};

HeaderCheck checkHeader(const QByteArray &header, const QString &currentCompetence);

} // namespace zem
