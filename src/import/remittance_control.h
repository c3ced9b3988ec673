#pragma once
#include "transmission/export_counters.h"
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace zem {

// The body of a remittance counted and summed while it is read, the way
// the export's counting pass does before it writes the header: lines, and
// the control sum of quantities and procedure codes.
class RemittanceTally {
  public:
    void add(QByteArrayView lineRecord);
    // The header counts itself.
    qint64 records() const { return qint64(counters_.lines()) + 1; }
    int controlField() const { return counters_.controlField(); }

  private:
    ExportCounters counters_;
};

// The header's record count and control field.  Counts too wide for their
// fields are written in full by the export, which moves every later field
// of the header to the right; such a header is read back too.
struct DeclaredControl {
    bool readable = false;   // both figures found where the layout puts them
    QByteArray records;      // as written (digits when readable)
    QByteArray controlField; // as written
};
// foundRecords settles the rare header whose widened counts can be cut in
// two ways: the reading that agrees with the body wins.
DeclaredControl declaredControl(QByteArrayView header, qint64 foundRecords);

// The header's figures against the body's.
struct ControlCheck {
    bool matches = true;
    DeclaredControl declared;
    qint64 foundRecords = 0;
    int foundControlField = 0;
    // Names what was declared and what was found; empty when they match.
    QString message;
};
ControlCheck checkControl(QByteArrayView header, const RemittanceTally &tally);

} // namespace zem
