#pragma once
#include "import/remittance_writer.h"
#include <QString>
#include <vector>

namespace zem::bench {

// Writes a remittance of the competence with `lines` line records as the
// export writes them: half individualised, half consolidated, sheet by
// sheet (20 lines each) in the order of origin, unit, competence and sheet,
// spread over the accepted competences.  Every `duplicateEvery`-th line
// (0: none) repeats the key of the line before it.  The `resent` lines
// follow the generated ones (counted in the header like them), for files
// that send again sheets the receiving database already holds.
//
// A `faultShare` of the generated lines (0 to 1, spread evenly over the
// file) carry one fault each, in turn of some thirty kinds the consistency
// rules judge: procedure check digit, unknown, group or reserved procedure,
// sex, occupation, age, quantity, dates, patient and professional NHI,
// race and ethnicity, municipality, ICD-10 code, character of attendance.
void writeRemittance(const QString &path, const QString &competence, qint64 lines,
                     qint64 duplicateEvery, const std::vector<test::RemittanceLine> &resent = {},
                     double faultShare = 0);

} // namespace zem::bench
