/*
 * Builds the modal import dialog: a drive and folder chooser, the folder's file list, a read-only
 * path field, and the OK and Saida buttons. Choosing a folder refills the list, and choosing a
 * file sets the path and enables OK. OK runs importRemittance on that path with the state's
 * competence, sending its questions, messages and progress to the prompter and the progress bar.
 * When the import holds lines back, it calls hooks.review, which opens the review through
 * openReview_. While the import runs, running_ turns away a second OK and any close.
 */
#include "remittance_import_screen.h"
#include "core/app_state.h"
#include "core/prompter.h"
#include "core/ui/busy_run.h"
#include "core/ui/enter_moves_on.h"
#include "core/ui/folder_chooser.h"
#include "duplicate_review_screen.h"
#include "import/remittance_import.h"
#include "platform/fb/db_error.h"
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeView>
#include <QVBoxLayout>

namespace zem {

// The dialog lives on the stack, and exec() blocks until the user closes it.
void openDuplicateReview(Session &session, Prompter &prompter, QWidget *parent) {
    TFrmIportacaoDuplicada review(session, prompter, parent);
    review.exec();
}

TFrmImportacao::TFrmImportacao(Session &session, Prompter &prompter, const AppState &state,
                               DuplicateReviewOpener openReview, QWidget *parent)
    : QDialog(parent), session_(session), prompter_(prompter), state_(state),
      openReview_(std::move(openReview)) {
    setObjectName(QStringLiteral("FrmImportacao"));
    setWindowTitle(QStringLiteral("Importação de Remessa TXT"));
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // The default opener ignores the kind, because the review lists both kinds. It captures this,
    // so it is valid only while this dialog exists.
    if (!openReview_) {
        openReview_ = [this](BulletinKind, QWidget *parent) {
            openDuplicateReview(session_, prompter_, parent);
        };
    }

    chooser_ = new FolderChooser(QStringLiteral("Drive_DriveComboBox"),
                                 QStringLiteral("Pasta_DirectoryListBox"), this);
    auto *driveLabel = new QLabel(QStringLiteral("Escolha o Drive/Pasta"), this);
    driveLabel->setObjectName(QStringLiteral("Label1"));

    files_ = new QListWidget(this);
    files_->setObjectName(QStringLiteral("FileListBox1"));
    // Shows a pattern until a file is picked; OK stays disabled until then.
    path_ = new QLineEdit(QStringLiteral("*.*"), this);
    path_->setObjectName(QStringLiteral("edtArquivo"));
    path_->setReadOnly(true);
    path_->setFocusPolicy(Qt::ClickFocus); // shown, not typed: Tab goes from the files to OK
    fileName_ = new QLineEdit(this);
    fileName_->setObjectName(QStringLiteral("Edit1"));
    // Kept hidden; it holds the bare file name next to the full path.
    fileName_->hide();

    okButton_ = new QPushButton(QStringLiteral("&OK"), this);
    okButton_->setObjectName(QStringLiteral("OK_Button"));
    okButton_->setEnabled(false);
    exitButton_ = new QPushButton(QStringLiteral("Saida"), this);
    exitButton_->setObjectName(QStringLiteral("Saida_Button"));
    for (QPushButton *b : {okButton_, exitButton_})
        b->setAutoDefault(false);

    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("ProgressBar"));
    // The range is a placeholder until the first progress report sets the real figures.
    progress_->setRange(0, 1);
    progress_->setValue(0);
    // Hidden but keeping its place, so the dialog does not jump when it shows.
    QSizePolicy keep = progress_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    progress_->setSizePolicy(keep);
    progress_->hide();

    auto *status =
        new QLabel(QStringLiteral("Informe o drive/pasta e nome do arquivo    ESC - Saida"), this);
    status->setObjectName(QStringLiteral("StatusLine"));
    auto *statusBar = new QStatusBar(this);
    statusBar->setObjectName(QStringLiteral("StatusBar1"));
    statusBar->setSizeGripEnabled(false);
    statusBar->addWidget(status, 1);

    auto *choosers = new QGridLayout;
    choosers->addWidget(driveLabel, 0, 0);
    choosers->addWidget(chooser_->drives(), 0, 1);
    choosers->addWidget(chooser_->folders(), 1, 0, 1, 2);
    choosers->addWidget(files_, 0, 2, 2, 1);
    choosers->setColumnStretch(1, 1);
    choosers->setColumnStretch(2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton_);
    buttons->addWidget(exitButton_);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(choosers, 1);
    layout->addWidget(path_);
    layout->addWidget(fileName_);
    layout->addWidget(progress_);
    layout->addLayout(buttons);
    layout->addWidget(statusBar);
    setFixedSize(720, 440);

    // Connected before setFolder below, so the starting folder also fills the list.
    connect(chooser_, &FolderChooser::folderChanged, this, &TFrmImportacao::fillFiles);
    connect(files_, &QListWidget::itemClicked, this, &TFrmImportacao::FileListBox1Click);
    connect(files_, &QListWidget::itemDoubleClicked, this, &TFrmImportacao::FileListBox1Click);
    // Moving through the list with the arrow keys picks the file as well. A null current item,
    // such as after clear(), is ignored by FileListBox1Click.
    connect(files_, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem *current) { FileListBox1Click(current); });
    connect(okButton_, &QPushButton::clicked, this, &TFrmImportacao::OK_ButtonClick);
    connect(exitButton_, &QPushButton::clicked, this, &QDialog::reject);

    chooser_->setFolder(QDir::currentPath());
    enterPressesButtons(this);
    // The file is what the user picks first; the folder is already set.
    files_->setFocus();
}

QString TFrmImportacao::folder() const {
    return chooser_->folder();
}

void TFrmImportacao::setFolder(const QString &folder) {
    chooser_->setFolder(folder);
}

void TFrmImportacao::fillFiles(const QString &folder) {
    files_->clear();
    files_->addItems(QDir(folder).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase));
    // No file is current until the user picks one: the list taking the
    // focus must not pick the first by itself.
    files_->setCurrentIndex(QModelIndex());
}

// Joins the chooser's current folder with the item's name. For example, folder /dados and item
// R.TXT give /dados/R.TXT. OK is enabled only when that path is not blank.
void TFrmImportacao::FileListBox1Click(QListWidgetItem *item) {
    if (!item)
        return;
    fileName_->setText(item->text());
    path_->setText(QDir(chooser_->folder()).filePath(item->text()));
    okButton_->setEnabled(!path_->text().trimmed().isEmpty());
}

// running_ is set first and cleared last, so OK pressed again from a nested event loop (a prompter
// box, the review) returns at once.
void TFrmImportacao::OK_ButtonClick() {
    if (running_)
        return;
    running_ = true;
    PausingPrompter prompter(prompter_);
    try {
        BusyRun busy({okButton_, exitButton_, files_, chooser_->drives(), chooser_->folders()});
        ImportHooks hooks;
        // A file whose body disagrees with its header's figures is imported
        // only when the user says so.
        hooks.controlMismatch = ControlMismatch::Ask;
        // The hooks capture locals by reference, so they are valid only during the
        // importRemittance call below.
        hooks.confirmStart = [&](const QString &question) { return prompter.confirm(question); };
        hooks.confirmMismatch = [&](const QString &question) { return prompter.confirm(question); };
        hooks.confirmDiscardHeld = [&](const QString &question) {
            return prompter.confirm(question);
        };
        hooks.notify = [&](BoxKind kind, const QString &text) { prompter.message(kind, text); };
        // The bar appears on the first report, in the place its retained size kept free.
        hooks.progress = [&](qint64 done, qint64 total) {
            if (!progress_->isVisible())
                progress_->show();
            busy.progress(progress_, done, total);
        };
        // The review runs modally inside the import. The progress bar is hidden and the busy run
        // paused for as long as the review is open.
        hooks.review = [this](BulletinKind kind) {
            progress_->hide();
            BusyRun::Pause pause;
            openReview_(kind, this);
        };
        // The prompter shows whatever importRemittance returns as it ends.
        prompter.tell(importRemittance(session_, path_->text(), state_.competence, hooks));
        progress_->hide();
    } catch (const Error &e) {
        // The import left nothing of its reading pending.
        progress_->hide();
        prompter.error(e.text());
    }
    running_ = false;
}

// Saida and Esc both come here, and both are ignored while an import is running.
void TFrmImportacao::reject() {
    if (!running_)
        QDialog::reject();
}

} // namespace zem
