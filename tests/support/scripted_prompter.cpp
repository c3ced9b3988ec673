/*
 * Records every prompt in calls_ and answers questions and dialogs from a queue of planned
 * answers. Messages take no answer; confirm and the three dialogs go through take, which pops the
 * front answer, so answers must be planned in the order the questions arrive. Unplanned questions
 * and leftover answers are reported with ADD_FAILURE, which marks the test failed without stopping
 * it.
 */
#include "scripted_prompter.h"
#include <QStringList>
#include <gtest/gtest.h>

namespace zem::test {

ScriptedPrompter::~ScriptedPrompter() {
    if (answers_.empty())
        return;
    QStringList left;
    for (const QString &a : answers_)
        left << a;
    ADD_FAILURE() << "planned answers left unused: "
                  << left.join(QStringLiteral(", ")).toStdString();
}

void ScriptedPrompter::message(BoxKind kind, const QString &text) {
    calls_.push_back({Kind::Message, kind, text, QRect(), QString()});
}

QString ScriptedPrompter::take(Kind kind, const QString &text, const QString &folder) {
    calls_.push_back({kind, BoxKind::Plain, text, QRect(), folder});
    // The call is recorded before this check, so an unplanned question still shows up in calls().
    if (answers_.empty()) {
        ADD_FAILURE() << "unplanned question: " << text.toStdString();
        // An empty answer makes a confirm read as No and a dialog return an empty path.
        return {};
    }
    QString a = answers_.front();
    answers_.pop_front();
    return a;
}

bool ScriptedPrompter::confirm(const QString &text) {
    // Any answer other than "yes", including a path planned with planPath, counts as No.
    return take(Kind::Confirm, text) == QStringLiteral("yes");
}
bool ScriptedPrompter::confirmBeside(const QString &text, const QRect &keepClear) {
    const bool yes = confirm(text);
    // confirm has just appended this question's Call, so back() is that entry.
    calls_.back().keepClear = keepClear;
    return yes;
}
QString ScriptedPrompter::openFile(const QString &caption, const QString &folder, const QString &) {
    return take(Kind::OpenFile, caption, folder);
}
QString ScriptedPrompter::saveFile(const QString &caption, const QString &folder, const QString &) {
    return take(Kind::SaveFile, caption, folder);
}
QString ScriptedPrompter::chooseFolder(const QString &caption, const QString &folder) {
    return take(Kind::ChooseFolder, caption, folder);
}

std::vector<QString> ScriptedPrompter::messages() const {
    std::vector<QString> out;
    for (const Call &c : calls_)
        if (c.kind == Kind::Message)
            out.push_back(c.text);
    return out;
}

std::vector<QString> ScriptedPrompter::questions() const {
    std::vector<QString> out;
    for (const Call &c : calls_)
        if (c.kind == Kind::Confirm)
            out.push_back(c.text);
    return out;
}

} // namespace zem::test
