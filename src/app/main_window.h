#pragma once
#include "core/app_state.h"
#include <QMainWindow>
#include <QMap>
#include <functional>

class QAction;
class QLabel;
class QStackedWidget;
class QStatusBar;

namespace zem {

class Session;
class Settings;
class Prompter;
class Clock;
class MonthOverviewPanel;

// The main window TF_GAMENU: the menu from which every screen opens, the
// strip of status labels and the values other screens read.
class TF_GAMENU : public QMainWindow {
    Q_OBJECT
  public:
    TF_GAMENU(Session &session, Settings &settings, Prompter &prompter, const Clock &clock,
              QWidget *parent = nullptr);

    AppState &state() { return state_; }
    Session &session() { return session_; }
    Settings &settings() { return settings_; }
    Prompter &prompter() { return prompter_; }
    const Clock &clock() const { return clock_; }

    // The start-up sequence, run once at the first activation.  Returns
    // true when it reached the end (rights applied).
    bool runStartup();
    bool startupEnded() const { return ended_; } // the program is ending

    // Muda_Label_CMP: reads the labels, caption and competence again from S_CTR.
    void Muda_Label_CMP();
    // The access-right pass for the logged-in user.
    void applyRights();
    // The table-kit version label, also set by the kit import.
    void setKitVersion(const QString &version);
    // The month at a glance that replaces the central panel once a user is
    // logged in; read again after login and after every screen closes.
    MonthOverviewPanel *overview() const { return overview_; }
    void refreshOverview();

    QAction *entry(const QString &name) const { return actions_.value(name); }
    // Screens of other subsystems are plugged in by name of their entry.
    void setScreen(const QString &entry, std::function<void()> open) {
        screens_[entry] = std::move(open);
    }
    // Runs an entry as a click would (tests use it too): opens the entry's
    // screen, then does the entry's after-action of the menu table.
    void trigger(const QString &entry);

    // The modal steps of the start-up, replaceable in tests.  Return true
    // for OK (login done; dialog closed).
    std::function<void()> showFolderDialog;
    std::function<bool()> showLogin;
    // Checks of other subsystems run once the user is in and the database
    // upgraded (the files an unfinished export left), plugged in like the
    // screens.
    std::function<void()> startupChecks;

  signals:
    void labelsChanged();

  protected:
    bool event(QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

  private:
    void buildMenu();
    void buildLabels();
    void refreshLabels();
    void endProgram();
    bool runUpgrades();

    Session &session_;
    Settings &settings_;
    Prompter &prompter_;
    const Clock &clock_;
    AppState state_;
    QMap<QString, QAction *> actions_;
    QMap<QString, std::function<void()>> screens_;
    QMap<QString, QLabel *> labels_;
    QStatusBar *statusBar1_ = nullptr;
    QStackedWidget *centre_ = nullptr;
    MonthOverviewPanel *overview_ = nullptr;
    bool started_ = false;
    bool ended_ = false;
};

} // namespace zem
