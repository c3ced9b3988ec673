#pragma once
#include "platform/batch_result.h"
#include "remittance_control.h"
#include "staging.h"
#include <QString>
#include <functional>
#include <vector>

namespace zem {

class Session;

// How an import ends, with the closing message (the success, or why
// nothing was imported):
// - Done: read and marked; each kind moved or held back for review;
// - Partial: as Done, but some lines could not be inserted (failed);
// - Cancelled: the start question, or the one about the lines held for the
//   review, was answered No;
// - Refused: another system's file or a corrupted header, a header whose
//   competence is not the current one, a header whose line count or
//   control field disagrees with the body (control), lines outside the
//   competence window (rolled back, the error report written), or lines of
//   an earlier remittance waiting for the review that may not be discarded;
// - Busy: another workstation is importing or saving the review;
// - Failed: the file could not be opened or broke off while read (nothing
//   staged), or the error report of lines outside the window could not be
//   written.
struct ImportResult : BatchResult {
    qint64 lines = 0;                   // line records after the header
    qint64 staged = 0;                  // lines stored: staged, or written straight into S_PRD
    qint64 failed = 0;                  // lines that could not be inserted
    qint64 rejected = 0;                // lines outside the competence window
    qint64 heldLines = 0;               // lines of an earlier remittance found waiting for review
    QString errorReportPath;            // where the lines outside the window are reported
    bool moved = false;                 // a kind reached S_PRD: the message is the success
    std::vector<BulletinKind> heldBack; // kinds left staged for the review
    std::vector<BulletinKind> direct;   // kinds written straight into S_PRD (no staging needed)
    ControlCheck control;               // the header's figures against the body's
};

// What happens when the header's line count or control field disagrees
// with the body (a file cut short, a line lost or altered, or an
// installation that writes the figures otherwise).  The check runs on the
// first reading, before any line is kept.
enum class ControlMismatch {
    Refuse, // error naming both figures; nothing imported
    Ask,    // the hooks' Yes/No question, No preselected: Yes imports
    Ignore, // a warning naming both figures, then the import goes on
};

// What the screen (or the batch tool) does at the points where the import
// hands over.  Every hook may be left empty.
struct ImportHooks {
    // The start question "Atenção, deseja realmente fazer importações dos
    // dados!" (OK / Cancel); true goes on.  Empty: go on.
    std::function<bool(const QString &question)> confirmStart;
    // After each line that follows the header: lines done and the file's
    // line count.  The screen repaints here.
    std::function<void(qint64 done, qint64 total)> progress;
    // Lines of an earlier remittance still wait for the review: the
    // question (No preselected) whether the import is to discard them; true
    // goes on.  Empty: the import is refused.
    std::function<bool(const QString &question)> confirmDiscardHeld;
    // A kind whose duplicates hold it back: the review opens here (it may
    // save every staged line of both kinds), once the import has moved
    // every other kind and let go of the staging lock.
    std::function<void(BulletinKind kind)> review;
    ControlMismatch controlMismatch = ControlMismatch::Refuse;
    // The question of ControlMismatch::Ask; true imports.  Empty: No.
    std::function<bool(const QString &question)> confirmMismatch;
    // A box shown while the file is read, the reading going on after it:
    // a line that could not be inserted, the warning of
    // ControlMismatch::Ignore.
    Notify notify;
};

// The question and the refusal when an earlier remittance's lines wait for
// the review.
QString heldLinesQuestion(qint64 lines);
QString heldLinesRefusal(qint64 lines);

// The remittance import: empties the staging table, reads the file into
// it in one transaction (committed only when no line lies outside the
// competence window), marks duplicates, and moves each kind without
// duplicates into S_PRD.  Messages carry the screen's texts: those of the
// reading go to the hooks, the closing one is returned.  Database failures
// other than a line's insert are thrown (fb::DbError) with nothing of the
// reading left pending; so is a staging lock that cannot be taken.
ImportResult importRemittance(Session &session, const QString &path,
                              const QString &currentCompetence, const ImportHooks &hooks = {});

} // namespace zem
