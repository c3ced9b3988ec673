#include "remittance_import.h"
#include "core/session.h"
#include "duplicate_marks.h"
#include "duplicate_review.h"
#include "error_report.h"
#include "platform/files/staged_file.h"
#include "remittance_file.h"
#include "remittance_survey.h"
#include "rules/text_helpers.h"
#include "staging_lock.h"
#include <algorithm>

namespace zem {

namespace tr = transmission;

namespace {

void notify(const ImportHooks &hooks, BoxKind kind, const QString &text) {
    if (hooks.notify)
        hooks.notify(kind, text);
}

// Whether a remittance whose header disagrees with its body is imported.
bool acceptMismatch(const ImportHooks &hooks, const ControlCheck &check, ImportResult &result) {
    switch (hooks.controlMismatch) {
    case ControlMismatch::Ask:
        return hooks.confirmMismatch &&
               hooks.confirmMismatch(check.message + QStringLiteral("\rImportar assim mesmo?"));
    case ControlMismatch::Ignore:
        notify(hooks, BoxKind::Warning,
               check.message + QStringLiteral("\rA importação continua assim mesmo."));
        return true;
    case ControlMismatch::Refuse:
        break;
    }
    result.end(Outcome::Refused, BoxKind::Error,
               check.message + QStringLiteral("\rImportação Cancelada"));
    return false;
}

bool readFailed(ImportResult &result) {
    result.end(Outcome::Failed, BoxKind::Error, QStringLiteral("Erro ao ler o arquivo!"));
    return false;
}

// Reads the header and stages the lines; the caller commits or rolls back.
// False, with the result told, when the reading was refused or failed.
bool readIntoStaging(Session &session, RemittanceFile &file, const QString &currentCompetence,
                     const ImportHooks &hooks, ErrorReport &errors, ImportResult &result,
                     MarkedLines &marked) {
    QByteArray record;
    if (!file.next(&record))
        return true; // an empty file stages nothing
    const QByteArray headerRecord = record;
    const HeaderCheck header = checkHeader(record, currentCompetence);
    if (header.verdict != HeaderVerdict::Accepted) {
        result.end(Outcome::Refused, BoxKind::Information, header.message);
        return false;
    }
    const QByteArray latest = header.competence.toLatin1();
    const QByteArray earliest = Soma_Meses_CMP(currentCompetence, -4).toLatin1();
    StagingWriter writer(session, header.competence);

    // A first reading finds the kinds that need no staging; the last one
    // writes the lines.  The file must read the same every time.
    RemittanceSurvey survey = surveyLines(file, earliest, latest);
    const quint64 fingerprint = file.fingerprint();
    if (file.failed())
        return readFailed(result);
    result.control = checkControl(headerRecord, survey.tally);
    if (!result.control.matches && !acceptMismatch(hooks, result.control, result)) {
        result.outcome = Outcome::Refused; // a question answered No says nothing more
        return false;
    }
    std::array<bool, 2> direct{};
    StoredKeys stored;
    if (file.failed() || !chooseDirectKinds(session, file, survey, fingerprint, &direct, &stored) ||
        !file.rewind() || !file.next(&record))
        return readFailed(result);
    DuplicateMarker marker(session, survey, std::move(stored));
    writer.markWith(&marker);
    for (BulletinKind kind : {BulletinKind::Consolidated, BulletinKind::Individualised}) {
        if (direct[size_t(kind)]) {
            writer.writeDirect(kind);
            result.direct.push_back(kind);
        }
    }
    const qint64 total = file.lineCount() - 1;
    while (file.next(&record)) {
        ++result.lines;
        const tr::LineValues line = tr::readLine(record);
        const QByteArray &cmp = line[tr::LCompetence];
        if (cmp > latest || cmp < earliest) {
            ++result.rejected;
            errors.add(ErrorReport::lineText(cmp, line[tr::LUid], line[tr::LSheet],
                                             line[tr::LNhiProfessional], line[tr::LCbo]));
        } else if (writer.stage(line, result.lines)) {
            ++result.staged;
        } else {
            ++result.failed;
            notify(hooks, BoxKind::Error,
                   QStringLiteral("Erro ao incluir dados na tabela: S_PRD_TEMP"));
        }
        if (hooks.progress)
            hooks.progress(result.lines, total);
    }
    if (file.failed() || file.fingerprint() != fingerprint)
        return readFailed(result);
    const qint64 refused = writer.finish();
    result.staged -= refused;
    result.failed += refused;
    for (qint64 i = 0; i < refused; ++i)
        notify(hooks, BoxKind::Error,
               QStringLiteral("Erro ao incluir dados na tabela: S_PRD_TEMP"));
    marked = writer.marked();
    return true;
}

// Lines of an earlier remittance still staged wait for their review: the
// new import empties the staging table only when the user agrees (the
// screen's question, No preselected; the batch tool's --discard-held).
// False, with the result told, when the import is not to go on.
bool mayDiscardHeldLines(Session &session, const ImportHooks &hooks, ImportResult &result) {
    const bool pending = session.inTransaction();
    const qint64 held = stagedLineCount(session);
    result.heldLines = held;
    if (held == 0 ||
        (hooks.confirmDiscardHeld && hooks.confirmDiscardHeld(heldLinesQuestion(held))))
        return true;
    if (hooks.confirmDiscardHeld)
        result.outcome = Outcome::Cancelled;
    else
        result.end(Outcome::Refused, BoxKind::Warning, heldLinesRefusal(held));
    // A transaction begun for the count alone is not left open.
    if (!pending)
        session.rollback();
    return false;
}

} // namespace

QString heldLinesQuestion(qint64 lines) {
    return QStringLiteral("Uma remessa importada aguarda a revisão das duplicadas (%1 linhas).\r"
                          "A nova importação descarta essas linhas. Deseja continuar?")
        .arg(lines);
}

QString heldLinesRefusal(qint64 lines) {
    return QStringLiteral("Uma remessa importada aguarda a revisão das duplicadas (%1 linhas): "
                          "grave a revisão (Importação > Produção Duplicada ZEM/ZEI) antes de "
                          "importar outra remessa.")
        .arg(lines);
}

ImportResult importRemittance(Session &session, const QString &path,
                              const QString &currentCompetence, const ImportHooks &hooks) {
    ImportResult result;
    ErrorReport errors;
    if (hooks.confirmStart && !hooks.confirmStart(QStringLiteral(
                                  "Atenção, deseja realmente fazer importações dos dados!"))) {
        result.outcome = Outcome::Cancelled;
        return result;
    }
    // Held through the reading and the moves, and let go before a review
    // opens: the review's save takes it again for its own transaction.
    StagingLock lock(session);
    if (!lock.held()) {
        result.end(Outcome::Busy, BoxKind::Warning, lock.refusal());
        return result;
    }
    if (!mayDiscardHeldLines(session, hooks, result))
        return result;
    RemittanceFile file(path);
    if (!file.open()) {
        result.end(Outcome::Failed, BoxKind::Error, QStringLiteral("Erro ao abrir o arquivo!"));
        return result;
    }

    // The lines a previous import left waiting for the duplicate review go
    // in the same transaction as the new reading: a cancelled, refused or
    // failed import keeps them.
    session.startTransaction();
    MarkedLines marked;
    bool read = false;
    try {
        clearStaging(session);
        read = readIntoStaging(session, file, currentCompetence, hooks, errors, result, marked);
    } catch (...) {
        session.rollback();
        throw;
    }
    if (!read) {
        session.rollback();
        return result;
    }
    if (errors.hasErrors()) {
        session.rollback();
        result.errorReportPath = ErrorReport::pathFor(path);
        try {
            errors.save(result.errorReportPath);
            result.end(Outcome::Refused, BoxKind::Error,
                       QStringLiteral(
                           "Não foi possivel importar o arquivo!\rrelatorio gerado no arquivo : ") +
                           ErrorReport::messageName(path) + QStringLiteral(" !"));
        } catch (const FileError &e) {
            // Saying the report was written when it was not would send the
            // user looking for a file that does not exist.
            result.end(Outcome::Failed, BoxKind::Error,
                       QStringLiteral(
                           "Não foi possivel importar o arquivo!\rErro ao gravar o relatorio ") +
                           result.errorReportPath + QStringLiteral(" : ") + e.reason());
        }
        return result;
    }
    // The lines were staged with their duplicate marks: this commit ends
    // the reading and the marking at once.
    session.commit();

    std::vector<BulletinKind> toReview;
    for (BulletinKind kind : {BulletinKind::Consolidated, BulletinKind::Individualised}) {
        if (std::find(result.direct.begin(), result.direct.end(), kind) != result.direct.end()) {
            // Written straight into S_PRD by the reading, committed with it.
            result.moved = true;
            continue;
        }
        // A kind without marks has no duplicate group.
        if (marked.of(kind) > 0 && hasDuplicates(session, kind)) {
            toReview.push_back(kind);
        } else {
            moveKind(session, kind);
            result.moved = true;
        }
    }
    // Whatever a review left pending ends with the import.
    session.commit();
    // The review waits for the user as long as he likes: no other
    // workstation is kept from importing meanwhile (a new import asks
    // before it empties the lines held back).
    lock.release();
    for (BulletinKind kind : toReview) {
        // Looked at again, since the first review may have saved every
        // staged line of both kinds: this kind's lines reached S_PRD then.
        if (kind != toReview.front() && !hasDuplicates(session, kind)) {
            result.moved = true;
            continue;
        }
        result.heldBack.push_back(kind);
        if (hooks.review)
            hooks.review(kind);
    }
    if (result.moved)
        result.message = importSuccessMessage();
    // Lines that could not be inserted leave the import incomplete,
    // whatever came in.
    if (result.failed > 0)
        result.outcome = Outcome::Partial;
    return result;
}

} // namespace zem
