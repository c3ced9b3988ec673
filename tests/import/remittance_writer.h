#pragma once
#include "transmission/export_counters.h"
#include <QByteArray>
#include <QString>
#include <vector>

namespace fb {
class Query;
}

namespace zem::test {

// One production line as a remittance carries it; the defaults make a
// plain consolidated line.
struct RemittanceLine {
    QByteArray uid = "1234560", cmp = "202405", nhimed, cbo = "225125", dtaten, flh = "001",
               seq = "01", pa = "0301010072", nhipac, sexo, ibge, cid, idade = "030", qt = "1",
               caten, naut, nmpac, dtnasc, org = "ZEM", raca, etnia;
};

// An individualised line of the professional nhimed / cbo.
RemittanceLine individualised(const QByteArray &flh, const QByteArray &seq,
                              const QByteArray &nhimed = "100000000000007");

// A remittance as the export writes it: the header of the competence with
// the lines' record count, bulletin count and control field, then one
// record per line, every record ended by CR LF.  The quantity is written
// as given (so a test can put letters in it).
QByteArray remittance(const QByteArray &competence, const std::vector<RemittanceLine> &lines);
QByteArray lineRecord(const RemittanceLine &line);

// The header alone, for writers that count their lines as they go (with
// countLine(), the way the export's counting pass does).
QByteArray headerRecord(const QByteArray &competence, const ExportCounters &counters);
void countLine(ExportCounters &counters, const RemittanceLine &line);
// Appends the current S_PRD row of the query as a line record, the way the
// export writes it.
void appendRowAsLine(QByteArray &out, const fb::Query &q);

// Writes bytes to a file; throws std::runtime_error when it cannot.
void writeFile(const QString &path, const QByteArray &bytes);

} // namespace zem::test
