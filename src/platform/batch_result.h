#pragma once
#include <QString>
#include <functional>

namespace zem {

// The kinds of box a message is shown in.
enum class BoxKind { Error, Information, Warning, Plain };

// How an engine tells the user something while it works (a line that
// could not be read, a step of an upgrade done, a failure): the screen shows
// a box, the batch tool prints, a test records.  An empty one says nothing.
using Notify = std::function<void(BoxKind kind, const QString &text)>;

inline void tell(const Notify &notify, BoxKind kind, const QString &text) {
    if (notify)
        notify(kind, text);
}

// How a job ended.  It is the one answer to "what happened": the screens
// act on it, the batch tool takes its exit status from it, and what else
// a result holds (counts, paths) only describes the run.
enum class Outcome {
    Done,      // the work is done and kept
    Partial,   // the work is kept, but some of it could not be done (lines not stored)
    Cancelled, // the user answered a question No or gave up a step; nothing changed
    Refused,   // a check stopped the run; nothing changed
    Busy,      // another workstation holds what the run needs; nothing changed
    Failed,    // a file or the database failed; nothing of the run stands
};

// How a batch run ended (the kit import, a remittance import, the
// consistency run, the export, a report, a backup, a restore).  The engine
// never shows its closing message: it returns it here, and the screen or
// the batch tool shows it in a box of the kind given.  Each engine's result
// adds its own counts.
struct BatchResult {
    Outcome outcome = Outcome::Done;
    BoxKind messageKind = BoxKind::Information;
    QString message; // what the user is told as the run ends; empty: nothing

    bool done() const { return outcome == Outcome::Done; }
    void end(Outcome how, BoxKind kind, const QString &text) {
        outcome = how;
        messageKind = kind;
        message = text;
    }
};

} // namespace zem
