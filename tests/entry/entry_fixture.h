#pragma once
// Rows the entry tests write into their fixture kits and lines they enter,
// shared by the core tests and the screen tests.
#include "entry/individualised_line.h"
#include "kit_tables.h"

namespace zem::test {

// A procedure of the consolidated sheet (PA_DOC "0") and nothing else set.
ProcedureRow consolidatedProcedure(const char *id);

// A consolidated procedure whose age is asked: at least 5, no maximum.
ProcedureRow ageAskedProcedure(const char *id);

// A line the line checks accept: Maria da Silva of São Paulo, seen on
// 10/10/2008 for the procedure `pa9` (its check digit added).
IndividualisedLine soundLine(const QString &patientNhi, const char *pa9);

} // namespace zem::test
