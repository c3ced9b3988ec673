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

// The stems of the run's transmission files: one, or the PAB group's and
// the MAC/FAEC group's.
QStringList stemsOf(const Names &n) {
    return n.stem.isEmpty() ? QStringList{n.pab, n.mac} : QStringList{n.stem};
}

// One export run: the steps of ExportRun::run, in their order, and what
// they hand on to each other.  A step that ends the run says how in
// result_ and returns false.
class ExportPass {
  public:
    ExportPass(Session &session, const AppState &state, const Clock &clock,
               const ExportRequest &request, const ExportHooks &hooks)
        : session_(session), state_(state), clock_(clock), request_(request), hooks_(hooks),
          names_(namesOf(request)), folder_(request.folder) {}

    ExportResult run() {
        try {
            if (!passChecks())
                return result_;
            putAsideUnfinishedExports();
            if (!mayReplaceExisting() || !startConfirmed())
                return result_;
            beginSnapshot();
            const qint64 errorFree = judge();
            if (!backedUp())
                return result_;
            // The transmission files and their control reports, from the
            // S_CTR row as it stands now.
            const ExportPreparation now = prepareExport(session_);
            if (!now.control)
                return fail(now.refusal);
            openOutputs(*now.control);
            writeLines(session_, outputs_, errorFree, hooks_.writeProgress);
            writeReports(*now.control);
            refuseTakenNames();
            publishAndCommit(now.control->mvm);
            return complete();
        } catch (const FileError &e) {
            return fail(e.text());
        } catch (const fb::DbError &e) {
            return failOnDatabase(e);
        }
    }

  private:
    // The checks; nothing changes when one refuses.
    bool passChecks() {
        if (const std::optional<Refusal> r = check(session_, names_))
            return refuse(r->kind, r->message);
        return true;
    }

    // Files an earlier run left in the folder without completing are put
    // aside first, so that they are neither taken for this run's nor
    // replaced by it.
    void putAsideUnfinishedExports() {
        const QString left = settleUnfinishedExports(session_, request_.folder);
        if (!left.isEmpty() && hooks_.notify)
            hooks_.notify(BoxKind::Warning, left);
    }

    // A transmission file of the same name is replaced only when the
    // request or the user allows it.  (The control reports keep the names
    // the format fixes, replaced by every export into the folder.)
    bool mayReplaceExisting() {
        const ExportPreparation planned = prepareExport(session_);
        if (!planned.control)
            return refuse(BoxKind::Error, planned.refusal);
        const QString plannedSuffix = monthAbbreviation(planned.control->mvm);
        QStringList existing;
        for (const QString &stem : stemsOf(names_)) {
            const QString name = transmissionFileName(stem, plannedSuffix);
            if (QFileInfo(folder_.filePath(name)).isFile())
                existing << name;
        }
        if (!existing.isEmpty() && !request_.overwrite) {
            if (!hooks_.confirmOverwrite)
                return refuse(BoxKind::Information,
                              export_text::notReplaced(existing, request_.folder));
            if (!hooks_.confirmOverwrite(existing))
                return cancel();
        }
        for (const QString &name : existing)
            mayReplace_ << folder_.filePath(name);
        return true;
    }

    bool startConfirmed() {
        if (hooks_.confirmStart && !hooks_.confirmStart())
            return cancel();
        return true;
    }

    // From here to the emptying of S_PRD the run is one snapshot
    // transaction: the consistency judges, the selection reads and the
    // DELETE removes the very rows that were committed when it began,
    // whatever other workstations commit meanwhile.  A line they add is not
    // seen and stays for the next export; a line they change or remove
    // that the run has seen, or holds in a sheet open, makes the run's own
    // change of it fail (update or lock conflict, at once), and the whole
    // run is undone, consistency included.  Writers are not held off, so a
    // long export does not stop the typing of new sheets.
    void beginSnapshot() {
        if (session_.inTransaction())
            session_.commit();
        session_.startTransaction(fb::Isolation::Snapshot);
    }

    // The forced consistency pass; gives the lines it found free of errors.
    qint64 judge() {
        notify(QStringLiteral("A Consistência é Obrigatória!"));
        const ConsistencyResult consistency =
            judgeProduction(session_, state_.competence, hooks_.consistencyProgress);
        notify(consistency_text::done());
        return consistency.errorFree;
    }

    // Then a backup must succeed, or the export stops here with the
    // consistency's work made permanent.
    bool backedUp() {
        notify(export_text::backupRequired());
        const Outcome backup = hooks_.backup ? hooks_.backup() : Outcome::Cancelled;
        if (backup == Outcome::Done)
            return true;
        session_.commit();
        result_.end(backup == Outcome::Failed ? Outcome::Failed : Outcome::Cancelled,
                    BoxKind::Information, export_text::backupCancelled());
        return false;
    }

    // The writers of the run's files, open under their temporary names.
    void openOutputs(const ControlRow &ctr) {
        const QString monthSuffix = monthAbbreviation(ctr.mvm);
        const TransmissionHeader header{ctr.mvm.toLatin1(),
                                        ctr.nome.toLatin1(),
                                        ctr.sigl.toLatin1(),
                                        ctr.cgc.toLatin1(),
                                        ctr.nmss.toLatin1(),
                                        ctr.tipo.toLatin1(),
                                        state_.programVersion.toLatin1()};
        const bool single = !names_.stem.isEmpty();
        const std::vector<ReportVariant> variants =
            single ? std::vector{ReportVariant::Single}
                   : std::vector{ReportVariant::PabGroup, ReportVariant::MacFaecGroup};
        const QStringList stems = stemsOf(names_);
        for (size_t i = 0; i < variants.size(); ++i) {
            OutputFile o;
            o.variant = variants[i];
            o.stem = stems[qsizetype(i)];
            o.writer = std::make_unique<TransmissionWriter>(
                folder_.filePath(transmissionFileName(o.stem, monthSuffix)), header);
            o.reportPath = folder_.filePath(controlReportFileName(o.variant, o.stem));
            outputs_.push_back(std::move(o));
        }
        for (OutputFile &o : outputs_)
            o.writer->open();
    }

    // Each file finished, and its control report beside it.
    void writeReports(const ControlRow &ctr) {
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
        common.monthSuffix = monthAbbreviation(ctr.mvm);
        for (OutputFile &o : outputs_) {
            o.writer->finish();
            writeReport(o, common);
        }
    }

    // A final name taken by a folder would only fail at the rename; a
    // transmission file that appeared since the question is not replaced.
    void refuseTakenNames() const {
        for (const OutputFile &o : outputs_) {
            for (const QString &path : {o.writer->path(), o.reportPath}) {
                if (QFileInfo(path).isDir())
                    throw FileError(path, QStringLiteral("uma pasta tem este nome"));
            }
            if (QFileInfo(o.writer->path()).isFile() && !mayReplace_.contains(o.writer->path()))
                throw FileError(o.writer->path(), QStringLiteral("o arquivo já existe"));
        }
    }

    // Every file is complete on disk: S_PRD is emptied of what the run saw
    // (one set-based statement), the totals drop what it saw, the export's
    // record is written, the files take their names beside a note naming
    // them, and only then is it all made permanent.  Should anything fail
    // from here on, fail() takes the files back.
    void publishAndCommit(const QString &competence) {
        ProductionWriter(session_).emptyProduction(earliestKeptCompetence(state_.competence));
        const ExportRecord record =
            recordOf(session_, outputs_, competence, request_.folder, state_.user);
        exportId_ = record.id;
        writeExportRecord(session_, record);
        note_.emplace(request_.folder, exportId_);
        note_->write(record.files);
        for (OutputFile &o : outputs_) {
            o.writer->publish();
            published_ << o.writer->path();
            o.report->publish();
            published_ << o.reportPath;
        }
        if (hooks_.afterPublish)
            hooks_.afterPublish();
        session_.commit();
        if (hooks_.afterCommit)
            hooks_.afterCommit();
        note_->clear();
        published_.clear();
    }

    ExportResult complete() {
        result_.end(Outcome::Done, BoxKind::Information, QString());
        result_.exportId = exportId_;
        for (const OutputFile &o : outputs_) {
            result_.files << o.writer->path();
            result_.reports << o.reportPath;
            result_.linesWritten += o.writer->counters().lines();
        }
        for (const OutputFile &o : outputs_) {
            if (hooks_.showReport)
                hooks_.showReport(o.reportPath);
            notify(completionMessage(o));
        }
        return result_;
    }

    bool refuse(BoxKind kind, const QString &message) {
        result_.end(Outcome::Refused, kind, message);
        return false;
    }

    // A question answered No: nothing changed, nothing to say.
    bool cancel() {
        result_.end(Outcome::Cancelled, BoxKind::Information, QString());
        return false;
    }

    ExportResult fail(const QString &message) {
        // Nothing of the run stays pending; the failure shown is the first one.
        abandonTransaction();
        // A file under its final name must mean a completed export.
        const QString shown = published_.isEmpty()
                                  ? message
                                  : export_text::notCompleted(message) + withdrawFiles(published_);
        if (note_)
            note_->clear();
        result_.end(Outcome::Failed, BoxKind::Error, shown);
        result_.files.clear();
        result_.reports.clear();
        return result_;
    }

    ExportResult failOnDatabase(const fb::DbError &e) {
        if (!published_.isEmpty() && e.isConnectionLost())
            return settleLostLink(e);
        const bool changedElsewhere = published_.isEmpty() && e.isLockConflict();
        return fail(changedElsewhere ? export_text::changedElsewhere(e.text()) : e.text());
    }

    // The link dropped after the files took their names: the record, read
    // on a fresh attachment, says whether the emptying was committed.
    ExportResult settleLostLink(const fb::DbError &e) {
        abandonTransaction();
        switch (checkExportRecorded(session_, exportId_)) {
        case RecordCheck::Recorded:
            note_->clear();
            published_.clear();
            notify(export_text::completedDespiteLostLink());
            return complete();
        case RecordCheck::NotRecorded:
            return fail(e.text());
        case RecordCheck::Unknown:
            break;
        }
        // Neither: the files and their note stay for the next start-up.
        note_.reset();
        QStringList names;
        for (const QString &path : published_)
            names << QFileInfo(path).fileName();
        result_.end(Outcome::Failed, BoxKind::Error,
                    export_text::outcomeUnknown(names) + QStringLiteral("\r") + e.text());
        return result_;
    }

    // The session's work is given up, whatever state its attachment is in.
    void abandonTransaction() {
        try {
            for (fb::Query *q : {&session_.query(), &session_.consistQuery()})
                q->close();
            if (session_.inTransaction())
                session_.rollback();
        } catch (const fb::DbError &) {
        }
    }

    void notify(const QString &text) {
        if (hooks_.notify)
            hooks_.notify(BoxKind::Information, text);
    }

    Session &session_;
    const AppState &state_;
    const Clock &clock_;
    const ExportRequest &request_;
    const ExportHooks &hooks_;
    const Names names_;
    const QDir folder_;
    ExportResult result_;
    QStringList mayReplace_; // files of the run's names the user let it replace
    std::vector<OutputFile> outputs_;
    QStringList published_; // files of the run already under their final names
    std::optional<PublicationNote> note_;
    qint64 exportId_ = 0;
};

} // namespace

ExportRun::ExportRun(Session &session, const AppState &state, const Clock &clock)
    : session_(session), state_(state), clock_(clock) {}

ExportResult ExportRun::run(const ExportRequest &request, const ExportHooks &hooks) {
    return ExportPass(session_, state_, clock_, request, hooks).run();
}

} // namespace zem
