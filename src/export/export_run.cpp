#include "export/export_run.h"

#include "core/app_state.h"
#include "core/clock.h"
#include "core/production_table.h"
#include "core/production_writer.h"
#include "core/prompter.h"
#include "core/session.h"
#include "export/export_record.h"
#include "export/procedure_groups.h"
#include "export/transmission_writer.h"
#include "rules/text_helpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>
#include <memory>
#include <stdexcept>
#include <vector>

namespace zem {

using namespace transmission;

namespace {

// Procedure groups of the two-file export, as the dialog detects them: the
// PAB group is financing '07' or complexity '1'; the MAC/FAEC group is
// neither.  A procedure without a row in S_PA belongs to no group.  The
// export itself classifies with groupOf(), which judges the same way.
const QString kPabCondition = QStringLiteral("A.PA_CTF = :p01 OR A.PA_CPX = :p02");
const QString kMacCondition = QStringLiteral("A.PA_CTF <> :p01 AND A.PA_CPX <> :p02");
const QString kProcedureJoin =
    QStringLiteral("S_PA A ON A.PA_ID = SUBSTRING(P.PRD_PA FROM 1 FOR 9)");

void bindGroupCodes(fb::Query &q) {
    q.bind(QStringLiteral("p01"), QStringLiteral("07"));
    q.bind(QStringLiteral("p02"), QStringLiteral("1"));
}

QString text(fb::Query &q, const char *column) {
    return q.text(QString::fromLatin1(column));
}

bool hasProduction(Session &session) {
    return session.exists(QStringLiteral("SELECT FIRST 1 1 FROM S_PRD"));
}

bool groupPresent(Session &session, const QString &condition) {
    fb::Query &q = session.query();
    q.close();
    q.setSql(QStringLiteral("SELECT FIRST 1 1 FROM S_PRD P JOIN %1 WHERE %2")
                 .arg(kProcedureJoin, condition));
    bindGroupCodes(q);
    const bool found = q.first();
    q.close();
    return found;
}

// The columns a line of the file carries (production_table.h) and the
// field each fills, in the order the selection reads them.
struct SelectedColumn {
    const char *name;
    LineField field;
};

const std::vector<SelectedColumn> &selectedColumns() {
    static const std::vector<SelectedColumn> columns = [] {
        std::vector<SelectedColumn> list;
        for (const char *c : transmittedColumns())
            list.push_back({c, lineFieldOfColumn(c)});
        return list;
    }();
    return columns;
}

// The position in the selection of the column that fills the field.
int selectedColumnOf(LineField field) {
    const std::vector<SelectedColumn> &columns = selectedColumns();
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].field == field)
            return int(i);
    throw std::logic_error("no column of S_PRD fills the field");
}

// The selection of the error-free records, in file order.  The age flag is
// not consulted; a null flag never equals '0'.
QString selection() {
    QStringList columns;
    for (const SelectedColumn &c : selectedColumns())
        columns << QLatin1String(c.name);
    return QStringLiteral("SELECT %1 FROM S_PRD WHERE ").arg(columns.join(QStringLiteral(", "))) +
           eachFlag(QStringLiteral("%1 = '0'"), QStringLiteral(" AND "), true) +
           QStringLiteral(" ORDER BY PRD_ORG, PRD_UID, PRD_CMP, PRD_FLH");
}

// One file of the run: its writer and what its report needs.
struct OutputFile {
    ReportVariant variant;
    QString stem;
    std::unique_ptr<TransmissionWriter> writer;
    std::unique_ptr<StagedFile> report;
    QString reportPath;
};

// The line record of the row at which the selection stands; its origin and
// its quantity as the counters take them (0 when not a whole number).
LineValues lineOf(fb::Query &q, QByteArray *origin, qint64 *quantity) {
    LineValues v;
    const std::vector<SelectedColumn> &columns = selectedColumns();
    for (int i = 0; i < int(columns.size()); ++i) {
        switch (columns[size_t(i)].field) {
        case LQuantity: {
            *quantity = 0;
            const bool whole = !q.isNull(i) && quantityAsInteger(q.toDouble(i), quantity);
            if (!whole)
                *quantity = 0;
            v[LQuantity] = whole ? QByteArray::number(*quantity) : QByteArray();
            break;
        }
        case LBulletinKind:
            *origin = q.raw(i);
            v[LBulletinKind] = QByteArray(1, bulletinKindLetter(*origin));
            break;
        default:
            v[columns[size_t(i)].field] = q.raw(i);
        }
    }
    return v;
}

// One pass over the selection writes every file.  In a split export each
// record goes to the file of its procedure's group, taken from S_PA read
// beforehand (as a left join would: once per S_PA row of the procedure,
// nowhere when it has none or its row fits no group).
void writeLines(Session &session, std::vector<OutputFile> &outputs, qint64 total,
                const BatchProgress &progress) {
    const bool single = outputs.size() == 1;
    std::optional<ProcedureGroups> groups;
    if (!single)
        groups = ProcedureGroups::load(session);
    const int procedure = selectedColumnOf(LProcedure);
    auto writersOf = [&](fb::Query &q) {
        std::vector<TransmissionWriter *> to;
        if (single)
            to.push_back(outputs[0].writer.get());
        else if (!q.isNull(procedure)) {
            for (ProcedureGroup g : groups->of(q.raw(procedure))) {
                if (g != ProcedureGroup::None)
                    to.push_back(outputs[g == ProcedureGroup::Pab ? 0 : 1].writer.get());
            }
        }
        return to;
    };

    fb::Query &q = session.consistQuery();
    q.close();
    q.setSql(selection());
    q.open();
    qint64 done = 0;
    while (q.next()) {
        const std::vector<TransmissionWriter *> to = writersOf(q);
        if (!to.empty()) {
            QByteArray origin;
            qint64 quantity = 0;
            const LineValues v = lineOf(q, &origin, &quantity);
            for (TransmissionWriter *w : to)
                w->add(v, origin, quantity);
        }
        ++done;
        if (progress)
            progress(done, std::max(total, done));
    }
    q.close();
}

// The control report of a finished transmission file, on disk under its
// temporary name.
void writeReport(OutputFile &o, ControlReportData d) {
    d.variant = o.variant;
    d.stem = o.stem;
    d.recordCount = o.writer->counters().recordCount();
    d.bulletinCount = o.writer->counters().bulletins();
    d.controlField = o.writer->counters().controlField();
    o.report = std::make_unique<StagedFile>(o.reportPath);
    o.report->open();
    o.report->write(controlReportText(d));
    o.report->finish();
}

const QString kIncompleteSuffix = QStringLiteral(".INCOMPLETO");

// The published files of a run that did not complete are taken out of the
// way: removed, or else renamed so that the name no longer passes for a
// transmission file or report.  Gives the sentences saying what became of
// each.
QString withdrawFiles(const QStringList &paths) {
    QStringList removed, others;
    for (const QString &path : paths) {
        const QString name = QFileInfo(path).fileName();
        if (QFile::remove(path)) {
            removed << name;
            continue;
        }
        const QString aside = path + kIncompleteSuffix;
        QFile::remove(aside);
        if (QFile::rename(path, aside))
            others << QStringLiteral("O arquivo %1 não pôde ser apagado e foi renomeado para %2.")
                          .arg(name, QFileInfo(aside).fileName());
        else
            others << QStringLiteral("O arquivo %1 não pôde ser apagado nem renomeado: apague-o, "
                                     "ele NÃO é de uma exportação concluída.")
                          .arg(name);
    }
    if (!removed.isEmpty())
        others.prepend(QStringLiteral("Os arquivos gerados foram apagados: ") +
                       removed.join(QStringLiteral(", ")) + u'.');
    return QStringLiteral("\r\r") + others.join(u'\r') + QStringLiteral("\r\rRepita a exportação.");
}

// The export's record: its number, what it sent and from where.  The
// server stamps the moment as it writes the row.
ExportRecord recordOf(Session &session, const std::vector<OutputFile> &outputs,
                      const QString &competence, const QString &folder, const QString &user) {
    ExportRecord r;
    r.id = newExportId(session);
    r.competence = competence;
    r.user = user;
    r.workstation = QSysInfo::machineHostName();
    r.folder = QDir(folder).absolutePath();
    for (const OutputFile &o : outputs) {
        const ExportCounters &c = o.writer->counters();
        ExportedFile f;
        f.group = o.variant == ReportVariant::PabGroup       ? ExportedFile::Group::Pab
                  : o.variant == ReportVariant::MacFaecGroup ? ExportedFile::Group::MacFaec
                                                             : ExportedFile::Group::All;
        f.lines = c.lines();
        f.records = c.recordCount();
        f.bulletins = c.bulletins();
        f.controlField = c.controlField();
        f.name = QFileInfo(o.writer->path()).fileName();
        f.sha256 = o.writer->sha256();
        r.files.push_back(f);
        f.kind = ExportedFile::Kind::Report;
        f.name = QFileInfo(o.reportPath).fileName();
        f.sha256 = o.report->sha256();
        r.files.push_back(f);
        r.lines += c.lines();
        r.bulletins += c.bulletins();
    }
    return r;
}

// The message of a file written, naming the transmission file where it
// lies as well as its control report.
QString completionMessage(const OutputFile &o) {
    const QString report = controlReportFileName(o.variant, o.stem);
    const QString file = QStringLiteral("\rArquivo de transmissão ") +
                         QDir::toNativeSeparators(o.writer->path()) + QStringLiteral(" gerado!");
    switch (o.variant) {
    case ReportVariant::PabGroup:
        return QStringLiteral("Exportação PAB Concluida!\r\rArquivo ") + report +
               QStringLiteral(" gerado!") + file;
    case ReportVariant::MacFaecGroup:
        return QStringLiteral("Exportação MAC/FAEC Concluida!\r\rArquivo ") + report +
               QStringLiteral(" gerado!") + file;
    case ReportVariant::Single:
        break;
    }
    return QStringLiteral("Exportação Concluida!\r\rArquivo RELEXP.PRN gerado!") + file;
}

} // namespace

namespace export_text {
QString backupRequired() {
    return QStringLiteral(
        "Atenção : O Backup é obrigatório!, a exportação será efetuada após a rotina de backup!");
}
QString backupCancelled() {
    return QStringLiteral("Backup cancelado pelo usuario!\r\rexportação cancelada");
}
QString invalidName(const QString &stem) {
    return QStringLiteral("Nome de arquivo inválido: ") + stem;
}
QString changedElsewhere(const QString &serverText) {
    return QStringLiteral("A produção foi alterada por outro usuário durante a exportação (uma "
                          "folha aberta, gravada ou excluída em outra estação).\r\rNenhum arquivo "
                          "foi gerado e nada foi alterado; repita a exportação quando a outra "
                          "estação terminar.\r") +
           serverText;
}
QString notCompleted(const QString &detail) {
    return QStringLiteral("A exportação NÃO foi concluída:\r") + detail;
}
QString replaceQuestion(const QStringList &names, const QString &folder) {
    const QString where = QDir::toNativeSeparators(folder);
    if (names.size() == 1)
        return QStringLiteral("O arquivo %1 já existe na pasta %2.\r\rDeseja substituí-lo?")
            .arg(names.front(), where);
    return QStringLiteral("Os arquivos %1 já existem na pasta %2.\r\rDeseja substituí-los?")
        .arg(names.join(QStringLiteral(", ")), where);
}
QString notReplaced(const QStringList &names, const QString &folder) {
    const QString where = QDir::toNativeSeparators(folder);
    if (names.size() == 1)
        return QStringLiteral("O arquivo %1 já existe na pasta %2 e não será substituído.\r\r"
                              "Exportação cancelada.")
            .arg(names.front(), where);
    return QStringLiteral("Os arquivos %1 já existem na pasta %2 e não serão substituídos.\r\r"
                          "Exportação cancelada.")
        .arg(names.join(QStringLiteral(", ")), where);
}
QString completedDespiteLostLink() {
    return QStringLiteral("A conexão com o servidor foi perdida ao final da exportação, mas o "
                          "banco de dados confirma que ela foi concluída: os arquivos gerados "
                          "valem e a produção exportada saiu do banco.");
}
QString outcomeUnknown(const QStringList &names) {
    return QStringLiteral("A conexão com o servidor foi perdida ao final da exportação e não foi "
                          "possível saber se ela foi concluída.\r\rOs arquivos gerados foram "
                          "mantidos: ") +
           names.join(QStringLiteral(", ")) +
           QStringLiteral(".\rNão os envie antes de abrir o programa novamente: ao iniciar, ele "
                          "verifica a exportação e, se ela não tiver sido concluída, renomeia os "
                          "arquivos para *.INCOMPLETO.");
}
} // namespace export_text

ExportPreparation prepareExport(Session &session) {
    ExportPreparation p;
    fb::Query &q = session.query();
    q.close();
    q.setSql(QStringLiteral("SELECT * FROM S_CTR"));
    if (!q.first()) {
        q.close();
        p.refusal = QStringLiteral("Informe a Competencia e o Gestor, antes de Exportação");
        return p;
    }
    ControlRow c;
    c.mvm = text(q, "CTR_MVM");
    c.nome = text(q, "CTR_NOME");
    c.sigl = text(q, "CTR_SIGL");
    c.cgc = text(q, "CTR_CGC");
    c.nmss = text(q, "CTR_NMSS");
    c.tipo = text(q, "CTR_TIPO");
    q.close();
    for (const QString *v : {&c.nome, &c.sigl, &c.cgc, &c.tipo, &c.nmss}) {
        if (v->trimmed().isEmpty()) {
            p.refusal = QStringLiteral("Informe o Gestor, antes de Exportação");
            return p;
        }
    }
    p.control = c;
    return p;
}

ExportGroups detectGroups(Session &session) {
    ExportGroups g;
    g.pab = groupPresent(session, kPabCondition);
    g.macFaec = groupPresent(session, kMacCondition);
    return g;
}

QString defaultExportFolder(const QString &dataFolder) {
    const QString folder = QDir(dataFolder).filePath(QStringLiteral("EXPORTA"));
    return QDir().mkpath(folder) ? folder : dataFolder;
}

bool isValidStem(const QString &stem) {
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_-]{1,6}$"));
    return allowed.match(stem).hasMatch();
}

namespace {

// The three name fields as the checks read them: trimmed.
struct Names {
    QString stem, pab, mac;
};

Names namesOf(const ExportRequest &r) {
    return {r.stem.trimmed(), r.pabStem.trimmed(), r.macFaecStem.trimmed()};
}

struct Refusal {
    BoxKind kind;
    QString message;
};

// The checks of the OK button, before anything changes: the S_CTR row, the
// stored production and the names of the files.
std::optional<Refusal> check(Session &session, const Names &n) {
    const ExportPreparation prep = prepareExport(session);
    if (!prep.refusal.isEmpty())
        return Refusal{BoxKind::Error, prep.refusal};
    if (!hasProduction(session))
        return Refusal{BoxKind::Error, QStringLiteral("NÃO FOI ENCONTRADA PRODUÇÃO!\r\rdigite "
                                                      "uma produção ou retorne o BACKUP!")};
    const QString complete = QStringLiteral("Complemente o(s) nome(s) do(s) arquivo(s)!");
    if ((n.stem + n.pab + n.mac).isEmpty())
        return Refusal{BoxKind::Information, complete};
    const bool single = !n.stem.isEmpty();
    if (!single) {
        if (n.pab == n.mac)
            return Refusal{BoxKind::Information,
                           QStringLiteral("Os arquivos separados devem possuir nomes diferentes!")};
        if (n.pab.isEmpty() || n.mac.isEmpty())
            return Refusal{BoxKind::Information, complete};
        // The dialog offers the two files only when both groups have production.
        if (!detectGroups(session).both())
            return Refusal{BoxKind::Information,
                           QStringLiteral("NÃO EXISTE PROCEDIMENTOS PAB E/OU MAC/FAEC")};
    }
    for (const QString &s : single ? QStringList{n.stem} : QStringList{n.pab, n.mac}) {
        if (!isValidStem(s))
            return Refusal{BoxKind::Information, export_text::invalidName(s)};
    }
    return std::nullopt;
}

} // namespace

ExportRun::ExportRun(Session &session, const AppState &state, const Clock &clock)
    : session_(session), state_(state), clock_(clock) {}

ExportResult ExportRun::run(const ExportRequest &request, const ExportHooks &hooks) {
    ExportResult result;
    std::vector<OutputFile> outputs;
    QStringList published; // files of the run already under their final names
    std::optional<PublicationNote> note;
    qint64 exportId = 0;
    auto notify = [&](const QString &text) {
        if (hooks.notify)
            hooks.notify(BoxKind::Information, text);
    };
    auto refuse = [&](BoxKind kind, const QString &message) {
        result.end(BatchResult::Ending::Refused, kind, message);
        result.outcome = ExportOutcome::Refused;
        return result;
    };
    // The session's work is given up, whatever state its attachment is in.
    auto abandonTransaction = [&] {
        try {
            for (fb::Query *q : {&session_.query(), &session_.consistQuery()})
                q->close();
            if (session_.inTransaction())
                session_.rollback();
        } catch (const fb::DbError &) {
        }
    };
    auto fail = [&](const QString &message) {
        // Nothing of the run stays pending; the failure shown is the first one.
        abandonTransaction();
        // A file under its final name must mean a completed export.
        const QString shown = published.isEmpty()
                                  ? message
                                  : export_text::notCompleted(message) + withdrawFiles(published);
        if (note)
            note->clear();
        result.end(BatchResult::Ending::Failed, BoxKind::Error, shown);
        result.outcome = ExportOutcome::Failed;
        result.files.clear();
        result.reports.clear();
        return result;
    };
    auto complete = [&] {
        result.outcome = ExportOutcome::Completed;
        result.ending = BatchResult::Ending::Done;
        result.exportId = exportId;
        for (const OutputFile &o : outputs) {
            result.files << o.writer->path();
            result.reports << o.reportPath;
            result.linesWritten += o.writer->counters().lines();
        }
        for (const OutputFile &o : outputs) {
            if (hooks.showReport)
                hooks.showReport(o.reportPath);
            notify(completionMessage(o));
        }
        return result;
    };
    // The link dropped after the files took their names: the record, read
    // on a fresh attachment, says whether the emptying was committed.
    auto settleLostLink = [&](const fb::DbError &e) {
        abandonTransaction();
        switch (checkExportRecorded(session_, exportId)) {
        case RecordCheck::Recorded:
            note->clear();
            published.clear();
            notify(export_text::completedDespiteLostLink());
            return complete();
        case RecordCheck::NotRecorded:
            return fail(e.text());
        case RecordCheck::Unknown:
            break;
        }
        // Neither: the files and their note stay for the next start-up.
        note.reset();
        QStringList names;
        for (const QString &path : published)
            names << QFileInfo(path).fileName();
        result.end(BatchResult::Ending::Failed, BoxKind::Error,
                   export_text::outcomeUnknown(names) + QStringLiteral("\r") + e.text());
        result.outcome = ExportOutcome::Failed;
        return result;
    };

    try {
        // The checks; nothing changes when one refuses.
        const Names names = namesOf(request);
        if (const std::optional<Refusal> r = check(session_, names))
            return refuse(r->kind, r->message);
        const bool single = !names.stem.isEmpty();

        // Files an earlier run left in the folder without completing are
        // put aside first, so that they are neither taken for this run's
        // nor replaced by it.
        const QString left = settleUnfinishedExports(session_, request.folder);
        if (!left.isEmpty() && hooks.notify)
            hooks.notify(BoxKind::Warning, left);

        // A transmission file of the same name is replaced only when the
        // request or the user allows it.  (The control reports keep the
        // names the format fixes, replaced by every export into the folder.)
        const QDir folder(request.folder);
        const ExportPreparation planned = prepareExport(session_);
        if (!planned.control)
            return refuse(BoxKind::Error, planned.refusal);
        const QString plannedSuffix = monthAbbreviation(planned.control->mvm);
        QStringList existing, mayReplace;
        for (const QString &stem :
             single ? QStringList{names.stem} : QStringList{names.pab, names.mac}) {
            const QString name = transmissionFileName(stem, plannedSuffix);
            if (QFileInfo(folder.filePath(name)).isFile())
                existing << name;
        }
        if (!existing.isEmpty() && !request.overwrite) {
            if (!hooks.confirmOverwrite)
                return refuse(BoxKind::Information,
                              export_text::notReplaced(existing, request.folder));
            if (!hooks.confirmOverwrite(existing)) {
                result.ending = BatchResult::Ending::Cancelled;
                return result;
            }
        }
        for (const QString &name : existing)
            mayReplace << folder.filePath(name);

        if (hooks.confirmStart && !hooks.confirmStart()) {
            result.ending = BatchResult::Ending::Cancelled;
            return result;
        }

        // From here to the emptying of S_PRD the run is one snapshot
        // transaction: the consistency judges, the selection reads and the
        // DELETE removes the very rows that were committed when it began,
        // whatever other workstations commit meanwhile.  A line they add
        // is not seen and stays for the next export; a line they change or
        // remove that the run has seen, or holds in a sheet open, makes the
        // run's own change of it fail (update or lock conflict, at once),
        // and the whole run is undone, consistency included.  Writers are
        // not held off, so a long export does not stop the typing of new
        // sheets.
        if (session_.inTransaction())
            session_.commit();
        session_.startTransaction(fb::Isolation::Snapshot);

        notify(QStringLiteral("A Consistência é Obrigatória!"));
        const ConsistencyResult consistency =
            judgeProduction(session_, state_.competence, hooks.consistencyProgress);
        notify(consistency_text::done());

        // Then a backup must succeed, or the export stops here with the
        // consistency's work made permanent.
        notify(export_text::backupRequired());
        if (!hooks.backup || !hooks.backup()) {
            session_.commit();
            result.end(BatchResult::Ending::Cancelled, BoxKind::Information,
                       export_text::backupCancelled());
            result.outcome = ExportOutcome::BackupCancelled;
            return result;
        }

        // The transmission files and their control reports, from the S_CTR
        // row as it stands now.
        const ExportPreparation now = prepareExport(session_);
        if (!now.control)
            return fail(now.refusal);
        const ControlRow &ctr = *now.control;
        const QString monthSuffix = monthAbbreviation(ctr.mvm);
        const TransmissionHeader header{ctr.mvm.toLatin1(),
                                        ctr.nome.toLatin1(),
                                        ctr.sigl.toLatin1(),
                                        ctr.cgc.toLatin1(),
                                        ctr.nmss.toLatin1(),
                                        ctr.tipo.toLatin1(),
                                        state_.programVersion.toLatin1()};

        auto addOutput = [&](ReportVariant variant, const QString &s) {
            OutputFile o;
            o.variant = variant;
            o.stem = s;
            o.writer = std::make_unique<TransmissionWriter>(
                folder.filePath(transmissionFileName(s, monthSuffix)), header);
            o.reportPath = folder.filePath(controlReportFileName(variant, s));
            outputs.push_back(std::move(o));
        };
        if (single) {
            addOutput(ReportVariant::Single, names.stem);
        } else {
            addOutput(ReportVariant::PabGroup, names.pab);
            addOutput(ReportVariant::MacFaecGroup, names.mac);
        }
        for (OutputFile &o : outputs)
            o.writer->open();

        writeLines(session_, outputs, consistency.errorFree, hooks.writeProgress);

        // The control reports, each beside its file.
        ControlReportData common;
        common.programVersion = state_.programVersion;
        common.today = clock_.today();
        common.competenceText = state_.competenceDisplay;
        common.kitVersion = state_.kitVersion;
        common.name = ctr.nome;
        common.acronym = ctr.sigl;
        common.cgc = ctr.cgc;
        common.destination = ctr.nmss;
        common.managerType = ctr.tipo;
        common.monthSuffix = monthSuffix;
        for (OutputFile &o : outputs) {
            o.writer->finish();
            writeReport(o, common);
        }

        // A final name taken by a folder would only fail at the rename; a
        // transmission file that appeared since the question is not replaced.
        for (const OutputFile &o : outputs) {
            for (const QString &path : {o.writer->path(), o.reportPath}) {
                if (QFileInfo(path).isDir())
                    throw FileError(path, QStringLiteral("uma pasta tem este nome"));
            }
            if (QFileInfo(o.writer->path()).isFile() && !mayReplace.contains(o.writer->path()))
                throw FileError(o.writer->path(), QStringLiteral("o arquivo já existe"));
        }

        // Every file is complete on disk: S_PRD is emptied of what the run
        // saw (one set-based statement), the totals drop what it saw, the
        // export's record is written, the files take their names beside a
        // note naming them, and only then is it all made permanent.  Should
        // anything fail from here on, fail() takes the files back.
        ProductionWriter(session_).emptyProduction(earliestKeptCompetence(state_.competence));
        const ExportRecord record =
            recordOf(session_, outputs, ctr.mvm, request.folder, state_.user);
        exportId = record.id;
        writeExportRecord(session_, record);
        note.emplace(request.folder, exportId);
        note->write(record.files);
        for (OutputFile &o : outputs) {
            o.writer->publish();
            published << o.writer->path();
            o.report->publish();
            published << o.reportPath;
        }
        if (hooks.afterPublish)
            hooks.afterPublish();
        session_.commit();
        if (hooks.afterCommit)
            hooks.afterCommit();
        note->clear();
        published.clear();
        return complete();
    } catch (const FileError &e) {
        return fail(e.text());
    } catch (const fb::DbError &e) {
        if (!published.isEmpty() && e.isConnectionLost())
            return settleLostLink(e);
        const bool changedElsewhere = published.isEmpty() && e.isLockConflict();
        return fail(changedElsewhere ? export_text::changedElsewhere(e.text()) : e.text());
    }
}

} // namespace zem
