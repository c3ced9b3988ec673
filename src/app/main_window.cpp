/*
 * Runs the fixed-size main window: a menu bar built from menuTable, a central stack that swaps the
 * welcome panel for the month overview, and a strip of labels showing state_. Startup runs once,
 * queued from the first showEvent. It connects from the settings or through the folder dialog,
 * reads state, asks for login, applies upgrades and access rights, runs the optional
 * startupChecks, and shows the overview. Each menu action goes through trigger, which runs the
 * screen plugged under the entry's name and then the entry's AfterAction. endProgram sets ended_,
 * which stops any further overview refresh.
 */
#include "main_window.h"
#include "core/access_rights.h"
#include "core/clock.h"
#include "core/database_setup.h"
#include "core/menu_table.h"
#include "core/prompter.h"
#include "core/session.h"
#include "core/settings.h"
#include "core/ui/about_box.h"
#include "core/ui/database_folder_dialog.h"
#include "core/ui/login_window.h"
#include "core/ui/readme_viewer.h"
#include "core/upgrades.h"
#include "month_overview_panel.h"
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace zem {

// Only builds the window and sets the default hooks; nothing touches the database until
// runStartup.
TF_GAMENU::TF_GAMENU(Session &session, Settings &settings, Prompter &prompter, const Clock &clock,
                     QWidget *parent)
    : QMainWindow(parent), session_(session), settings_(settings), prompter_(prompter),
      clock_(clock) {
    setObjectName(QStringLiteral("F_GAMENU"));
    setWindowTitle(state_.caption);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    buildMenu();
    buildLabels();
    // Adds the menu bar's height so the area below it stays 790×546 whatever font or style sets
    // that height.
    setFixedSize(790, 546 + menuBar()->sizeHint().height());
    // Centres the window on the primary screen's available area; with no screen, the window keeps
    // its default position.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // The default shows the database-folder dialog; OPEBCO uses it, and so does runStartup when
    // the settings do not connect.
    showFolderDialog = [this] {
        TDir_param dialog(session_, settings_, prompter_, clock_, this);
        dialog.exec();
    };
    // The screens of the core itself; other subsystems plug theirs in.
    setScreen(QStringLiteral("OPEBCO"), [this] {
        if (showFolderDialog)
            showFolderDialog();
    });
    setScreen(QStringLiteral("SobreoSistema1"), [this] {
        TF_CeAbout about(state_.programVersion, this);
        about.exec();
    });
    setScreen(QStringLiteral("LEIAME1"), [this] {
        TFRM_LEIAME readme(settings_.shareFolder(), prompter_, this);
        readme.exec();
    });

    // The callback records the logged-in user in state_ and refreshes the labels at once; the hook
    // returns true only when the login dialog is accepted.
    showLogin = [this] {
        TFrmSplash login(
            session_, state_.programVersion,
            [this](const QString &user) {
                state_.user = user;
                refreshLabels();
            },
            this);
        return login.exec() == QDialog::Accepted;
    };
}

namespace {
// For example, "Arquivo" becomes "&Arquivo"; a caption that already has '&' is kept as it is.
QString withMnemonic(const QString &caption) {
    return caption.contains(u'&') ? caption : u'&' + caption;
}
} // namespace

// Each sub-entry must come after its parent in menuTable, because the parent's menu is looked up
// by name when the child is reached.
void TF_GAMENU::buildMenu() {
    QMap<QString, QMenu *> menus;
    for (const MenuEntry &e : menuTable()) {
        const QString name = QString::fromLatin1(e.name);
        QAction *action = nullptr;
        if (!e.parent) {
            // A top-level entry with sub-entries is a menu; "&Sair" is a plain action.
            bool hasChildren = false;
            for (const MenuEntry &c : menuTable())
                if (c.parent && name == QString::fromLatin1(c.parent))
                    hasChildren = true;
            if (hasChildren) {
                // Alt and the first letter opens it: the menus are reached
                // without the mouse, as "&Sair" is.
                QMenu *menu = menuBar()->addMenu(withMnemonic(QString::fromUtf8(e.caption)));
                menu->setObjectName(name + QStringLiteral("_Menu"));
                menu->setToolTipsVisible(true);
                menus[name] = menu;
                action = menu->menuAction();
            } else {
                action = menuBar()->addAction(QString::fromUtf8(e.caption));
            }
        } else {
            action = menus[QString::fromLatin1(e.parent)]->addAction(QString::fromUtf8(e.caption));
        }
        action->setObjectName(name);
        action->setEnabled(e.enabled);
        action->setVisible(e.visible);
        // The entry's tag is stored on the action; the menu texts keep UTF-8 while the names are
        // Latin-1.
        action->setData(e.tag);
        if (*e.hint)
            action->setStatusTip(QString::fromUtf8(e.hint));
        actions_[name] = action;
        // A menu's own action opens the menu, so only leaf entries and plain top-level actions
        // call trigger with their name.
        if (!menus.contains(name))
            connect(action, &QAction::triggered, this, [this, name] { trigger(name); });
    }
}

void TF_GAMENU::buildLabels() {
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *panel1 = new QFrame(central);
    panel1->setObjectName(QStringLiteral("Panel1"));
    panel1->setFrameShape(QFrame::StyledPanel);
    panel1->setFixedSize(520, 300);
    auto *inner = new QFrame(panel1);
    inner->setObjectName(QStringLiteral("Panel2"));
    inner->setFrameShape(QFrame::Panel);
    inner->setFrameShadow(QFrame::Sunken);
    auto *innerLayout = new QVBoxLayout(panel1);
    innerLayout->addWidget(inner);
    auto *innerText = new QVBoxLayout(inner);
    auto *title = new QLabel(QStringLiteral("ZEMREG"), inner);
    QFont big = title->font();
    big.setPointSize(40);
    big.setBold(true);
    title->setFont(big);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("color: #0b3d91"));
    auto *subtitle = new QLabel(QStringLiteral("Registro da Produção Ambulatorial"), inner);
    subtitle->setAlignment(Qt::AlignCenter);
    innerText->addStretch();
    innerText->addWidget(title);
    innerText->addWidget(subtitle);
    innerText->addStretch();
    // Before login the central panel; afterwards the month at a glance.
    centre_ = new QStackedWidget(central);
    auto *welcome = new QWidget(centre_);
    auto *welcomeLayout = new QVBoxLayout(welcome);
    welcomeLayout->addWidget(panel1, 0, Qt::AlignCenter);
    centre_->addWidget(welcome);
    overview_ = new MonthOverviewPanel(centre_);
    centre_->addWidget(overview_);
    layout->addWidget(centre_, 1);

    statusBar1_ = new QStatusBar(central);
    statusBar1_->setObjectName(QStringLiteral("StatusBar1"));
    statusBar1_->setSizeGripEnabled(false);
    layout->addWidget(statusBar1_);

    auto *strip = new QWidget(central);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);
    struct Spec {
        const char *name, *hint, *color;
        int stretch;
    } specs[] = {{"Sigla_Label", "Versão do KIT de tabelas DBF importada.", "blue", 2},
                 {"Condic_Label", "Gestão", "green", 1},
                 {"AnoMes_Label", "Competencia", "green", 1},
                 {"Estado_Sistema_Label", "Estado do Sistema", "green", 1},
                 {"RAINHA_LABEL", "", "green", 3},
                 {"LM_USERNAME", "Usuário", "blue", 1},
                 {"Versao_Label", "Versão", "blue", 1}};
    // Each label is stored under its object name; refreshLabels finds the labels by these same
    // names.
    for (const Spec &s : specs) {
        auto *label = new QLabel(strip);
        label->setObjectName(QString::fromLatin1(s.name));
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(QStringLiteral("color: %1").arg(QString::fromLatin1(s.color)));
        if (*s.hint) {
            label->setToolTip(QString::fromUtf8(s.hint));
            label->setStatusTip(QString::fromUtf8(s.hint));
        }
        row->addWidget(label, s.stretch);
        labels_[QString::fromLatin1(s.name)] = label;
    }
    // This label's text is set once here and refreshLabels never changes it.
    labels_[QStringLiteral("RAINHA_LABEL")]->setText(QStringLiteral("Secretaria de Saúde - KEP"));
    layout->addWidget(strip);
    setCentralWidget(central);
    refreshLabels();
}

// Copies state_ into the labels and the window caption, then emits labelsChanged for anyone
// watching.
void TF_GAMENU::refreshLabels() {
    labels_[QStringLiteral("Sigla_Label")]->setText(state_.kitVersion);
    labels_[QStringLiteral("Condic_Label")]->setText(state_.managerType);
    labels_[QStringLiteral("AnoMes_Label")]->setText(state_.competenceDisplay);
    labels_[QStringLiteral("Estado_Sistema_Label")]->setText(state_.schemaState);
    labels_[QStringLiteral("LM_USERNAME")]->setText(state_.user);
    labels_[QStringLiteral("Versao_Label")]->setText(state_.programVersion);
    setWindowTitle(state_.caption);
    emit labelsChanged();
}

void TF_GAMENU::setKitVersion(const QString &version) {
    state_.kitVersion = version;
    refreshLabels();
}

// Returning true consumes the tip, so it appears in statusBar1_ inside the central widget and does
// not reach QMainWindow's own status bar.
bool TF_GAMENU::event(QEvent *e) {
    // Menu hints go to the status bar of the label strip.
    if (e->type() == QEvent::StatusTip) {
        statusBar1_->showMessage(static_cast<QStatusTipEvent *>(e)->tip());
        return true;
    }
    return QMainWindow::event(e);
}

// started_ keeps later shows from running startup again; the zero timer lets the window appear
// before the startup dialogs open.
void TF_GAMENU::showEvent(QShowEvent *e) {
    QMainWindow::showEvent(e);
    if (!started_) {
        started_ = true;
        QTimer::singleShot(0, this, [this] { runStartup(); });
    }
}

// ended_ stops refreshOverview from querying a session that is closing while the event loop winds
// down with code 0.
void TF_GAMENU::endProgram() {
    ended_ = true;
    QTimer::singleShot(0, this, &QWidget::close);
    QCoreApplication::exit(0);
}

// Returns true only when every step finishes. After a false result from runUpgrades the program is
// already ending, so nothing more is done.
bool TF_GAMENU::runStartup() {
    started_ = true;
    state_.programVersion = QString::fromLatin1(kProgramVersion);
    refreshLabels();
    bool connected = connectFromSettings(session_, settings_);
    if (!connected) {
        if (showFolderDialog)
            showFolderDialog();
        connected = session_.Conecta_Banco();
    }
    // The settings failed and the folder dialog gave no usable connection either, so the program
    // ends without asking for login.
    if (!connected) {
        endProgram();
        return false;
    }
    try {
        Muda_Label_CMP();
        if (!showLogin || !showLogin()) {
            endProgram();
            return false;
        }
        if (!runUpgrades())
            return false;
        applyRights();
        if (startupChecks)
            startupChecks();
        refreshOverview();
    } catch (const Error &e) {
        // The rest of the sequence does not run; the menus keep their defaults.
        prompter_.error(e.text());
        return false;
    }
    return true;
}

// The callback refreshes the labels and repaints the state label at once, so the upgrade's
// progress shows while it is still running inside this call.
bool TF_GAMENU::runUpgrades() {
    const bool ok = Atualiza_Banco(session_, prompter_.notices(), state_.schemaState, [this] {
        refreshLabels();
        labels_[QStringLiteral("Estado_Sistema_Label")]->repaint();
    });
    if (!ok) {
        prompter_.error(upgrade_text::programEnds());
        endProgram();
    }
    return ok;
}

// Reloads state_ from the database before redrawing, so the labels show what is stored rather than
// what the window last held.
void TF_GAMENU::Muda_Label_CMP() {
    refreshFromDatabase(session_, state_);
    refreshLabels();
}

// Rights naming no menu action are skipped.
void TF_GAMENU::applyRights() {
    const auto states = applyAccessRights(readAccessRights(session_, state_.user));
    for (auto it = states.begin(); it != states.end(); ++it) {
        QAction *a = actions_.value(it->first);
        if (!a)
            continue;
        a->setEnabled(it->second.enabled);
        a->setVisible(it->second.visible);
    }
}

// The screen runs first (modal screens return when closed), then the entry's after-action. A name
// with no menuTable entry gets neither an after-action nor an overview refresh.
void TF_GAMENU::trigger(const QString &name) {
    auto it = screens_.find(name);
    if (it != screens_.end() && it.value())
        it.value()();
    const MenuEntry *e = findMenuEntry(name);
    if (!e)
        return;
    switch (e->after) {
    case AfterAction::None:
        break;
    case AfterAction::RefreshLabels:
        Muda_Label_CMP();
        break;
    case AfterAction::RefreshAndUpgrade:
        Muda_Label_CMP();
        runUpgrades();
        break;
    // A failed reconnect ends the program and skips the overview refresh.
    case AfterAction::Reconnect:
        if (!session_.Conecta_Banco()) {
            endProgram();
            return;
        }
        Muda_Label_CMP();
        break;
    // Closing returns at once; closeEvent disconnects the session.
    case AfterAction::CloseMainWindow:
        close();
        return;
    }
    refreshOverview();
}

// Does nothing once the program is ending or while disconnected; otherwise it shows the current
// competence as of the clock's today.
void TF_GAMENU::refreshOverview() {
    if (ended_ || !session_.isConnected())
        return;
    overview_->refresh(session_, state_.competence, clock_.today());
    centre_->setCurrentWidget(overview_);
}

// The connection is closed before the window's own close handling runs.
void TF_GAMENU::closeEvent(QCloseEvent *e) {
    session_.Desconecta_Banco();
    QMainWindow::closeEvent(e);
}

} // namespace zem
