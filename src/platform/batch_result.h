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

// How a batch run ended (the kit import, a remittance import, the
// consistency run, the export, a report, a restore).  The engine never
// shows its closing message: it returns it here, and the screen or the
// batch tool shows it in a box of the kind given.  Each engine's result
// adds its own counts and, where callers need them, a finer outcome.
struct BatchResult {
    enum class Ending {
        Done,      // the work is done and kept
        Cancelled, // the user answered a question No; nothing changed
        Refused,   // a check stopped the run; nothing changed
        Failed,    // a file or the database failed; nothing of the run stands
    };

    Ending ending = Ending::Done;
    BoxKind messageKind = BoxKind::Information;
    QString message; // what the user is told as the run ends; empty: nothing

    bool done() const { return ending == Ending::Done; }
    void end(Ending how, BoxKind kind, const QString &text) {
        ending = how;
        messageKind = kind;
        message = text;
    }
};

} // namespace zem
