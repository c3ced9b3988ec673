#pragma once
#include <QApplication>

namespace zem {

class Prompter;

// The application's single catch point: an error that a screen does not
// handle is shown in an error box with its text, and the program goes on.
class Application : public QApplication {
  public:
    Application(int &argc, char **argv);
    void setPrompter(Prompter *p) { prompter_ = p; }
    bool notify(QObject *receiver, QEvent *event) override;

  private:
    Prompter *prompter_ = nullptr;
};

} // namespace zem
