#pragma once
// What the database must hold after a stress run, and the comparison with
// what it does hold: the starting production, every sheet save a process
// saw committed (its journal) and every line of the remittance.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

namespace zem {
class Session;
}

namespace zem::bench {

// The identity of a production line: origin, unit, competence, sheet and
// line, plus the professional (NHI and CBO) for individualised lines.
// Values are compared trimmed.
QString lineKey(const QString &org, const QString &uid, const QString &cmp, const QString &nhimed,
                const QString &cbo, const QString &flh, const QString &seq);

// The content a line is expected to carry.
struct LineContent {
    QString procedure;
    qint64 quantity = 0;
    bool operator==(const LineContent &o) const {
        return procedure == o.procedure && quantity == o.quantity;
    }
};

// One committed save of a consolidated sheet, as the saving process
// journals it: the moment its commit started (a clock all processes share)
// and the lines it left on the sheet (seq -> content; a line not listed was
// left empty, so it holds no record).
struct JournalEntry {
    qint64 commitStartNs = 0;
    QString uid, cmp, flh;
    std::vector<std::pair<QString, LineContent>> lines;
};

QByteArray journalLine(const JournalEntry &e);
// Reads a journal file; false with the reason in *error when a line is malformed.
bool readJournal(const QString &path, std::vector<JournalEntry> *out, QString *error);

// Every line of S_PRD by key; a key stored more than once keeps every copy.
QHash<QString, std::vector<LineContent>> productionLines(Session &session);

// The line records of a transmission file or remittance, by key (the header
// skipped); *records counts them.
QHash<QString, std::vector<LineContent>> transmissionLines(const QString &path, qint64 *records);

// What must be stored: built from the starting state, then the journals
// (each sheet ends as its last committed save left it) and the remittance.
class Ledger {
  public:
    explicit Ledger(const QHash<QString, std::vector<LineContent>> &start);

    // Applies the saves of every journal in the order their commits started.
    void applySaves(std::vector<JournalEntry> saves);
    // Adds the lines an import brought in: every line of the file whose key
    // was not stored already (a re-sent line is held back as a duplicate).
    // Gives the number of lines that must have been imported.
    qint64 addImported(const QHash<QString, std::vector<LineContent>> &remittance);

    qint64 size() const { return qint64(expected_.size()); }

    struct Outcome {
        qint64 lost = 0;     // expected and missing
        qint64 doubled = 0;  // stored more than once
        qint64 changed = 0;  // stored once with other content than expected
        qint64 extra = 0;    // stored and never expected
        QStringList samples; // a few keys of each fault, for the report
        bool clean() const { return lost + doubled + changed + extra == 0; }
    };
    Outcome compare(const QHash<QString, std::vector<LineContent>> &stored) const;

  private:
    QHash<QString, LineContent> expected_;
};

} // namespace zem::bench
