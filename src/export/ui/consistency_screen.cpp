/*
 * The consistency dialog: the Consiste button runs runConsistency for the current competence,
 * moving the progress bar as records are judged. It ends with a box that counts the lines judged,
 * with error and without. running_ makes a second click and any close request do nothing while a
 * run is in progress. An Error the run throws is shown with its own text.
 */
#include "consistency_screen.h"
#include "core/app_state.h"
#include "core/ui/busy_run.h"
#include "core/ui/enter_moves_on.h"
#include "export/consistency_run.h"
#include "platform/fb/db_error.h"
#include "rules/number_text.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace zem {

namespace {

// The end of a run with what it found: the lines judged, and how many of
// them the export would take or refuse.
QString doneMessage(const ConsistencyResult &r) {
    // For 10 records of which 7 are error-free, the done text is followed by two returns and then
    // "10 linha(s) julgada(s): 3 com erro e 7 sem erro.".
    return consistency_text::done() + QStringLiteral("\r\r") + brazilianCount(r.records) +
           QStringLiteral(" linha(s) julgada(s): ") + brazilianCount(r.records - r.errorFree) +
           QStringLiteral(" com erro e ") + brazilianCount(r.errorFree) +
           QStringLiteral(" sem erro.");
}

} // namespace

TFConsiste::TFConsiste(Session &session, Prompter &prompter, const AppState &state, QWidget *parent)
    : QDialog(parent), session_(session), prompter_(prompter), state_(state) {
    setObjectName(QStringLiteral("FConsiste"));
    setWindowTitle(QStringLiteral("Consistência"));
    setModal(true);

    auto *label1 = new QLabel(
        QStringLiteral(
            "Realiza a consistência do Banco de dados com novo KIT de arquivos DBF da versão."),
        this);
    label1->setObjectName(QStringLiteral("Label1"));
    label1->setWordWrap(true);
    QPalette blue = label1->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    label1->setPalette(blue);

    runButton_ = new QPushButton(QStringLiteral("&Consiste"), this);
    runButton_->setObjectName(QStringLiteral("BitBtn2"));
    exitButton_ = new QPushButton(QStringLiteral("&Saida"), this);
    exitButton_->setObjectName(QStringLiteral("BitBtn1"));
    for (QPushButton *b : {runButton_, exitButton_})
        b->setAutoDefault(false);

    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("ProgressBar1"));
    progress_->setRange(0, 1); // idle: an empty bar (a maximum of 0 would animate)
    progress_->setValue(0);
    progress_->setTextVisible(false);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(runButton_);
    buttons->addWidget(exitButton_);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label1);
    layout->addStretch();
    layout->addLayout(buttons);
    layout->addWidget(progress_);
    setMinimumWidth(420);

    connect(runButton_, &QPushButton::clicked, this, &TFConsiste::BitBtn2Click);
    connect(exitButton_, &QPushButton::clicked, this, &QDialog::reject);
    enterPressesButtons(this);
    runButton_->setFocus();
}

void TFConsiste::BitBtn2Click() {
    // A click that arrives while a run is in progress is ignored.
    if (running_)
        return;
    running_ = true;
    PausingPrompter prompter(prompter_);
    ConsistencyResult result;
    try {
        // BusyRun is scoped to the try block, so it is gone before either box is shown.
        BusyRun busy({runButton_, exitButton_});
        // The bar is emptied again, so the full bar of an earlier run does not stay on screen
        // while the new run starts.
        progress_->setMaximum(1);
        progress_->setValue(0);
        result = runConsistency(session_, state_.competence, [&](qint64 done, qint64 total) {
            busy.progress(progress_, done, total);
        });
    } catch (const Error &e) {
        // The run was undone; what it says is the database's own text.
        running_ = false;
        prompter.error(e.text());
        return;
    }
    running_ = false;
    // The counts box goes through prompter_ itself, after the pausing wrapper's work is over.
    prompter_.info(doneMessage(result));
}

void TFConsiste::reject() {
    // Escape and the Saida button both end here, so during a run neither closes the screen.
    if (!running_)
        QDialog::reject();
}

} // namespace zem
