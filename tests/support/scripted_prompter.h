#pragma once
#include "core/prompter.h"
#include <QString>
#include <deque>
#include <vector>

namespace zem::test {

// A prompter for tests: records every box and question, answers questions
// and file dialogs from a queue of planned answers, and fails the running
// test when a question arrives that was not planned, or when it is
// destroyed with planned answers left unused.
class ScriptedPrompter : public Prompter {
  public:
    ScriptedPrompter() = default;
    ScriptedPrompter(const ScriptedPrompter &) = delete;
    ScriptedPrompter &operator=(const ScriptedPrompter &) = delete;
    ~ScriptedPrompter() override;

    enum class Kind { Message, Confirm, OpenFile, SaveFile, ChooseFolder };
    struct Call {
        Kind kind;
        BoxKind box; // for messages
        QString text;
        QRect keepClear; // for a question about a field (confirmBeside)
        QString folder;  // for file and folder dialogs: where they open
    };

    void message(BoxKind kind, const QString &text) override;
    bool confirm(const QString &text) override;
    bool confirmBeside(const QString &text, const QRect &keepClear) override;
    QString openFile(const QString &caption, const QString &folder, const QString &filter) override;
    QString saveFile(const QString &caption, const QString &folder, const QString &filter) override;
    QString chooseFolder(const QString &caption, const QString &folder) override;

    // Planned answers, taken in order.
    void planConfirm(bool yes) {
        answers_.push_back(yes ? QStringLiteral("yes") : QStringLiteral("no"));
    }
    void planPath(const QString &path) { answers_.push_back(path); }
    bool allAnswersUsed() const { return answers_.empty(); }

    const std::vector<Call> &calls() const { return calls_; }
    // Texts of the message boxes, in order.
    std::vector<QString> messages() const;
    std::vector<QString> questions() const;
    void clear() { calls_.clear(); }

  private:
    QString take(Kind kind, const QString &text, const QString &folder = {});
    std::vector<Call> calls_;
    std::deque<QString> answers_;
};

// A prompter that accepts everything silently (No to every question).
class SilentPrompter : public Prompter {
  public:
    void message(BoxKind, const QString &text) override { texts.push_back(text); }
    bool confirm(const QString &) override { return false; }
    QString openFile(const QString &, const QString &, const QString &) override { return {}; }
    QString saveFile(const QString &, const QString &, const QString &) override { return {}; }
    QString chooseFolder(const QString &, const QString &) override { return {}; }
    std::vector<QString> texts;
};

} // namespace zem::test
