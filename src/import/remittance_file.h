#pragma once
#include <QByteArray>
#include <QFile>
#include <QString>

namespace zem {

// A remittance read as a stream of records: the header first, then the
// line records, each without its line end.  Only one record is held at a
// time, whatever the size of the file.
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

private:
    QFile file_;
    qint64 lines_ = 0;
    bool failed_ = false;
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
