#pragma once
// The small reference kit the consistency and export tests judge against.
#include "core/prompter.h"
#include "core/session.h"
#include "export/export_run.h"
#include "support/test_db.h"

#include <QString>

namespace zem::test {

// Procedures (10 characters, with check digit).
QString procAnyKind();        // 030101007: any bulletin kind, at most 10
QString procIndividualised(); // 030102001: individualised bulletin only, 0-120 years
QString procNoDate();         // 030201001: individualised, may go without attendance date
QString procUnknown();        // 999999999: not in the kit

// Writes the kit (procedures, occupation 225125, ICD-10 A001, municipality
// 355030) and commits.
void writeExportKit(Session &s);

// A new test database holding the kit, with S_CTR filled as setControl()
// fills it, on the competence given.
class ExportKitDatabase : public TempDatabase {
  public:
    explicit ExportKitDatabase(const QString &competence);
};

// The export as its dialog runs it: every box through the prompter.
ExportResult exportThrough(Prompter &prompter, ExportRun run, const ExportRequest &request,
                           ExportHooks hooks);

} // namespace zem::test
