#pragma once
#include "platform/batch_result.h"
#include <QRect>
#include <QString>
#include <QStringList>

namespace zem {

// Every message box, Yes/No question and file or folder dialog goes
// through this interface: the desktop program shows real dialogs, the batch
// tool prints, and tests answer from a script.
class Prompter {
  public:
    virtual ~Prompter() = default;
    virtual void message(BoxKind kind, const QString &text) = 0;
    // Yes/No question with No preselected; true for Yes.
    virtual bool confirm(const QString &text) = 0;
    // The same question about a field: the box stands beside keepClear
    // (the field and what is shown with it, in screen coordinates) rather
    // than over it, so the user still sees what is being asked about.
    virtual bool confirmBeside(const QString &text, const QRect &keepClear) {
        Q_UNUSED(keepClear);
        return confirm(text);
    }
    // File and folder choosers; an empty result means cancelled.
    virtual QString openFile(const QString &caption, const QString &folder,
                             const QString &filter) = 0;
    virtual QString saveFile(const QString &caption, const QString &folder,
                             const QString &filter) = 0;
    virtual QString chooseFolder(const QString &caption, const QString &folder) = 0;

    void error(const QString &t) { message(BoxKind::Error, t); }
    void info(const QString &t) { message(BoxKind::Information, t); }
    void warning(const QString &t) { message(BoxKind::Warning, t); }
    void plain(const QString &t) { message(BoxKind::Plain, t); }
    // The engines' hook for what they tell while they work, shown here.
    Notify notices() {
        return [this](BoxKind kind, const QString &text) { message(kind, text); };
    }
    // The closing message of a batch run, when it has one.
    void tell(const BatchResult &r) {
        if (!r.message.isEmpty())
            message(r.messageKind, r.message);
    }
};

} // namespace zem
