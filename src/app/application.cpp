#include "application.h"
#include "core/app_state.h"
#include "core/prompter.h"
#include "platform/error.h"
#include <QMessageBox>

namespace zem {

Application::Application(int &argc, char **argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("ZEMREG"));
    // No display name: the toolkit would append it to every window title,
    // and each screen's caption is shown exactly as the screen sets it.
    setApplicationVersion(QString::fromLatin1(kProgramVersion));
}

bool Application::notify(QObject *receiver, QEvent *event) {
    QString text;
    try {
        return QApplication::notify(receiver, event);
    } catch (const Error &e) {
        text = e.text();
    } catch (const std::exception &e) {
        text = QString::fromLocal8Bit(e.what());
    }
    if (prompter_)
        prompter_->error(text);
    else
        QMessageBox::critical(nullptr, QStringLiteral("Erro"), text);
    return false;
}

} // namespace zem
