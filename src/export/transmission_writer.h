#pragma once
#include "platform/files/staged_file.h"
#include "transmission/export_counters.h"
#include "transmission/transmission_layout.h"

#include <QString>

namespace zem {

// The header fields that do not depend on the lines (S_CTR and version).
struct TransmissionHeader {
    QByteArray competence, name, acronym, cgc, destination, managerType, version;
};

// One transmission file written in a single pass over its lines: the
// header goes first with blank counts and is rewritten with the final
// counts when the lines are done.  Lines are buffered and written in large
// chunks.  Throws FileError.
class TransmissionWriter {
  public:
    TransmissionWriter(const QString &path, const TransmissionHeader &header);

    const QString &path() const { return file_.finalPath(); }
    // The finished file's SHA-256 (lower-case hexadecimal).
    const QByteArray &sha256() const { return file_.sha256(); }
    void open();
    // One line record; the counters take origin, establishment, competence,
    // sheet, quantity and procedure from the same values.
    void add(const transmission::LineValues &line, QByteArrayView origin, qint64 quantity);
    // Header with the final counts, then everything on disk.
    void finish();
    void publish() { file_.publish(); }
    const ExportCounters &counters() const { return counters_; }

  private:
    QByteArray headerRecord() const;
    void flushBuffer();

    StagedFile file_;
    TransmissionHeader header_;
    ExportCounters counters_;
    QByteArray buffer_;
    qint64 headerLength_ = 0;
};

} // namespace zem
