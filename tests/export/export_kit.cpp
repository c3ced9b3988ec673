/*
 * Builds the small reference kit the export tests judge against, with helpers around it.
 * writeExportKit writes three procedures, one occupation, one ICD-10 code and one municipality
 * through KitTables, then commits. ExportKitDatabase applies the kit to a fresh database and then
 * fills the control row. exportThrough runs an export with its boxes sent to a prompter.
 */
#include "export_kit.h"
#include "support/production_fixture.h"

#include "kit_tables.h"
#include "rules/validators.h"

namespace zem::test {

QString procAnyKind() {
    return Digito_Procedimento(u"030101007");
}
QString procIndividualised() {
    return Digito_Procedimento(u"030102001");
}
QString procNoDate() {
    return Digito_Procedimento(u"030201001");
}
QString procUnknown() {
    return Digito_Procedimento(u"999999999");
}

void writeExportKit(Session &s) {
    KitTables kit(s);
    ProcedureRow zem;
    zem.id = QStringLiteral("030101007");
    zem.doc = QStringLiteral("5"); // any bulletin kind
    zem.idadeMn = 0;
    zem.idadeMx = 120;
    zem.qtdMax = 10.0;
    kit.procedure(zem);
    // Both individualised procedures take bulletin kind 1 and the 0-120 age range, and neither
    // sets a maximum quantity.
    for (const char *id : {"030102001", "030201001"}) {
        ProcedureRow zei;
        zei.id = QString::fromLatin1(id);
        zei.doc = QStringLiteral("1");
        zei.idadeMn = 0;
        zei.idadeMx = 120;
        kit.procedure(zei);
    }
    kit.code(QStringLiteral("50"), QStringLiteral("225125"), QStringLiteral("MEDICO CLINICO"));
    kit.cid(QStringLiteral("A001"), QVariant(), QStringLiteral("S"));
    kit.municipality(QStringLiteral("35"), QStringLiteral("5030"), QStringLiteral("SAO PAULO"));
    s.commit();
}

ExportResult exportThrough(Prompter &prompter, ExportRun run, const ExportRequest &request,
                           ExportHooks hooks) {
    // Any notify hook the caller set is replaced here. The lambda holds the prompter by reference,
    // so the prompter must live as long as the run.
    hooks.notify = [&](BoxKind kind, const QString &text) { prompter.message(kind, text); };
    const ExportResult r = run.run(request, hooks);
    prompter.tell(r);
    return r;
}

ExportKitDatabase::ExportKitDatabase(const QString &competence) {
    writeExportKit(session());
    setControl(session(), competence);
}

} // namespace zem::test
