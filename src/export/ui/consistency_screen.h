#pragma once
#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace zem {

class Session;
class Prompter;
struct AppState;

// The consistency screen.
// TFConsiste: re-judges all stored production against the current tables
// (the consistency run) with a progress bar of one step per record.
class TFConsiste : public QDialog {
    Q_OBJECT
  public:
    TFConsiste(Session &session, Prompter &prompter, const AppState &state,
               QWidget *parent = nullptr);

    bool running() const { return running_; }
    // The screen cannot be left while the run goes on.
    void reject() override;

  private:
    void BitBtn2Click(); // runs the consistency run

    Session &session_;
    Prompter &prompter_;
    const AppState &state_;
    bool running_ = false;

    QProgressBar *progress_;
    QPushButton *runButton_;
    QPushButton *exitButton_;
};

} // namespace zem
