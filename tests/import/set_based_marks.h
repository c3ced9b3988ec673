#pragma once
// The duplicate rule over the whole staging table, as set-based updates:
// the oracle the import's line-by-line marking (DuplicateMarker) is held to.
#include "import/staging.h"

namespace zem::test {

// Marks the unmarked staged lines: duplicates inside the remittance
// (consolidated, then individualised), duplicates of S_PRD
// (individualised, then consolidated), and LINHA_DUP; then commits.
MarkedLines markDuplicates(Session &session);

} // namespace zem::test
