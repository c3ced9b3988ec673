#pragma once
#include <QString>
#include <stdexcept>

namespace zem {

// The one family of failures the engines throw.  Every error carries the
// text the user sees, as is (text()), and what a log adds to it: the kind
// and the detail the text leaves out (server codes, a file's path).  The
// screens and the batch tool catch this one type and present text().
class Error : public std::runtime_error {
  public:
    enum class Kind {
        Database, // the server or the embedded engine refused or failed
        File,     // a file could not be opened, read, written or renamed
        Format,   // a file or record that is not what the program expects
        Refused,  // a rule of the program stopped the work
        System,   // a library the program needs failed (not started, out of memory)
    };

    Error(Kind kind, const QString &text, const QString &detail = {});

    Kind kind() const { return kind_; }
    const QString &text() const { return text_; }
    const QString &detail() const { return detail_; }
    // One line for a log: "<kind>: <text>", then " [<detail>]" when there is one.
    QString logText() const;

    static QString kindName(Kind kind);

  private:
    Kind kind_;
    QString text_;
    QString detail_;
};

} // namespace zem
