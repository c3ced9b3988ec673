/*
 * The export dialog: it takes a folder and either one file name or the two names of the PAB and
 * MAC/FAEC files, and hands them to ExportRun. The hooks it passes tie the run's progress,
 * questions, backup, reports and boxes to this screen. On first show it checks S_CTR through
 * prepareExport, sets the default folder and the month extension, and hides the two-file names
 * unless both groups hold production. The name fields drop keys that cannot belong in a name, and
 * typing in one group hides the other. running_ blocks a second OK and any close during the run,
 * and only a completed export closes the dialog.
 */
#include "export_screen.h"
#include "core/app_state.h"
#include "core/clock.h"
#include "core/production_totals.h"
#include "core/prompter.h"
#include "core/ui/busy_run.h"
#include "core/ui/enter_moves_on.h"
#include "core/ui/folder_chooser.h"
#include "export/export_run.h"
#include "report_viewer.h"
#include "rules/number_text.h"
#include "rules/text_helpers.h"
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace zem {

namespace {

QLabel *label(const char *name, const QString &text, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

QLineEdit *nameField(const char *name, QWidget *parent) {
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(6);
    // Room for six of the widest characters a name may hold.
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("WWWWWW")) + 16);
    return e;
}

QProgressBar *gauge(const char *name, QWidget *parent) {
    auto *g = new QProgressBar(parent);
    g->setObjectName(QString::fromLatin1(name));
    // A range of 0 to 1 at value 0 shows an empty bar. A maximum of 0 would show the busy
    // animation.
    g->setRange(0, 1);
    g->setValue(0);
    return g;
}

// The keys a name field takes: letters, digits, "_", "-" and Backspace;
// keys that only move the focus or close the dialog pass through.
bool acceptedNameKey(const QKeyEvent *k) {
    // Escape, Tab, Backtab and Backspace produce control characters that the character test below
    // would refuse, so they are let through first.
    switch (k->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Backspace:
        return true;
    default:
        break;
    }
    const QString t = k->text();
    if (t.isEmpty())
        return true; // arrows, Home, Delete... produce no character
    // Input that arrives as several characters at once is refused whole.
    if (t.size() != 1)
        return false;
    const QChar c = t.front();
    // Only ASCII letters pass, so an accented letter such as "ç" is dropped.
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
           c == u'_' || c == u'-';
}

// The stored production as its last judgement left it, read from the
// totals the writers keep (counted line by line where they are not kept).
struct StoredLines {
    qint64 clear = 0;    // every flag the export checks is "0"
    qint64 errors = 0;   // one of them holds an error
    qint64 unjudged = 0; // never judged
};

StoredLines countStoredLines(Session &session) {
    const ProductionTotals totals =
        productionTotalsKept(session) ? readProductionTotals(session) : countProduction(session);
    StoredLines n;
    for (const auto &[group, c] : totals) {
        n.clear += c.clearLines;
        n.errors += c.errorLines;
        // Lines that are neither clear nor in error were never judged. For example, 100 lines with
        // 80 clear and 15 in error leave 5 unjudged.
        n.unjudged += c.lines - c.clearLines - c.errorLines;
    }
    return n;
}

// The question asked before an export starts: it empties S_PRD, so the
// user must know what goes into the file and what leaves with the month.
QString exportQuestion(const StoredLines &n) {
    QString q = brazilianCount(n.clear) + QStringLiteral(" linha(s) sem erro serão exportadas.");
    // The sentences about errors and unjudged lines are added only when their counts are above
    // zero, each after a carriage return.
    if (n.errors > 0)
        q += QStringLiteral("\r") + brazilianCount(n.errors) +
             QStringLiteral(" linha(s) com erro NÃO serão exportadas e sairão do banco com o mês.");
    if (n.unjudged > 0)
        q += QStringLiteral("\r") + brazilianCount(n.unjudged) +
             QStringLiteral(" linha(s) ainda não consistidas serão julgadas antes; as que tiverem "
                            "erro também sairão sem ser exportadas.");
    // The counts come from the last judgement, while the run judges again before writing, so the
    // question warns that they may change.
    q += QStringLiteral("\r(Contagem da última consistência: a consistência obrigatória pode "
                        "mudá-la.)\r\rConfirma a exportação?");
    return q;
}

} // namespace

TFExp_TUK::TFExp_TUK(Session &session, Prompter &prompter, const AppState &state,
                     const Clock &clock, const QString &dataFolder, ForcedBackup forcedBackup,
                     ReportShower showReport, QWidget *parent)
    : QDialog(parent), session_(session), prompter_(prompter), state_(state), clock_(clock),
      dataFolder_(dataFolder), forcedBackup_(std::move(forcedBackup)),
      showReport_(showReport ? std::move(showReport) : ReportShower(showControlReport)) {
    setObjectName(QStringLiteral("FExp_TUK"));
    setWindowTitle(QStringLiteral("Exportação"));
    setModal(true);

    chooser_ = new FolderChooser(QStringLiteral("Drive_DriveComboBox"),
                                 QStringLiteral("Pasta_DirectoryListBox"), this);
    auto *driveLabel = label("Label1", QStringLiteral("Escolha o Drive/Pasta"), this);

    oneFile_ = new QGroupBox(QStringLiteral("Apenas um arquivo possuindo toda produção"), this);
    oneFile_->setObjectName(QStringLiteral("umArquivo_GroupBox"));
    nameEdit_ = nameField("NomeArq_Edit", oneFile_);
    extension_ = label("Extensao_Label", QString(), oneFile_);
    auto *oneRow = new QHBoxLayout(oneFile_);
    oneRow->addWidget(label("Label2", QStringLiteral("Nome do Arquivo : PA"), oneFile_));
    oneRow->addWidget(nameEdit_);
    oneRow->addWidget(extension_);
    oneRow->addStretch();

    twoFiles_ = new QGroupBox(
        QStringLiteral("Gerar a produção separada em 2 arquivos (um PAB e outro MAC/FAEC)"), this);
    twoFiles_->setObjectName(QStringLiteral("doisArquivos_GroupBox2"));
    label3_ = label("Label3", QStringLiteral("Produção PAB:                PA"), twoFiles_);
    label5_ = label("Label5", QStringLiteral("Produção MAC/FAEC:    PA"), twoFiles_);
    pabEdit_ = nameField("ArqPAB_Edit", twoFiles_);
    macEdit_ = nameField("ArqOutros_Edit", twoFiles_);
    pabExtension_ = label("Extensao2_Label", QString(), twoFiles_);
    macExtension_ = label("Extensao3_Label", QString(), twoFiles_);
    auto *twoRows = new QGridLayout(twoFiles_);
    twoRows->addWidget(label3_, 0, 0);
    twoRows->addWidget(pabEdit_, 0, 1);
    twoRows->addWidget(pabExtension_, 0, 2);
    twoRows->addWidget(label5_, 1, 0);
    twoRows->addWidget(macEdit_, 1, 1);
    twoRows->addWidget(macExtension_, 1, 2);
    twoRows->setColumnStretch(3, 1);

    okButton_ = new QPushButton(QStringLiteral("&OK"), this);
    okButton_->setObjectName(QStringLiteral("OK_BitBtn"));
    exitButton_ = new QPushButton(QStringLiteral("&Saida"), this);
    exitButton_->setObjectName(QStringLiteral("Saida_BitBtn"));
    for (QPushButton *b : {okButton_, exitButton_})
        b->setAutoDefault(false);

    consistencyGauge_ = gauge("Consiste_Gauge", this);
    consistencyGauge_->setToolTip(QStringLiteral("Consistência"));
    writeGauge_ = gauge("Gauge1", this);

    auto *status =
        label("StatusLine",
              QStringLiteral("Informe o drive/pasta e nome do arquivo    ESC - Saida"), this);
    auto *statusBar = new QStatusBar(this);
    statusBar->setObjectName(QStringLiteral("StatusBar1"));
    statusBar->setSizeGripEnabled(false);
    statusBar->addWidget(status, 1);

    auto *driveRow = new QHBoxLayout;
    driveRow->addWidget(driveLabel);
    driveRow->addWidget(chooser_->drives(), 1);
    auto *left = new QVBoxLayout;
    left->addLayout(driveRow);
    left->addWidget(chooser_->folders(), 1);
    auto *right = new QVBoxLayout;
    right->addWidget(oneFile_);
    right->addWidget(twoFiles_);
    right->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton_);
    buttons->addWidget(exitButton_);
    right->addLayout(buttons);
    auto *body = new QHBoxLayout;
    body->addLayout(left, 1);
    body->addLayout(right);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addWidget(consistencyGauge_);
    layout->addWidget(writeGauge_);
    layout->addWidget(statusBar);
    resize(860, 460);

    for (QLineEdit *e : {nameEdit_, pabEdit_, macEdit_}) {
        e->installEventFilter(this);
        // textEdited fires only for the user's own changes, so setText calls do not switch the
        // mode. The event filter checks each key before it reaches the field.
        connect(e, &QLineEdit::textEdited, this, [this, e] { NomeArq_EditKeyUp(e); });
    }
    connect(okButton_, &QPushButton::clicked, this, &TFExp_TUK::OK_BitBtnClick);
    connect(exitButton_, &QPushButton::clicked, this, &QDialog::reject);
    enterPressesButtons(this);
    // The folder is already set: the name of the file comes first.
    nameEdit_->setFocus();
}

QString TFExp_TUK::folder() const {
    return chooser_->folder();
}

void TFExp_TUK::setFolder(const QString &folder) {
    chooser_->setFolder(folder);
}

void TFExp_TUK::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    // prepared_ keeps the preparation to the first show, so showing the dialog again does not
    // repeat the checks and their boxes.
    if (!prepared_) {
        prepared_ = true;
        // The preparation speaks in boxes: the dialog is on the screen first.
        QTimer::singleShot(0, this, &TFExp_TUK::FormActivate);
    }
}

void TFExp_TUK::FormActivate() {
    const ExportPreparation prep = prepareExport(session_);
    // Both a refusal and a missing control row stop here with OK disabled, so no export can be
    // started from this dialog.
    if (!prep.refusal.isEmpty() || !prep.control) {
        prompter_.error(prep.refusal);
        okButton_->setEnabled(false);
        return;
    }
    chooser_->setFolder(defaultExportFolder(dataFolder_));
    // Each of the three names gets the same extension: a dot and the month abbreviation taken from
    // the control row's mvm value.
    const QString extension = QStringLiteral(".") + monthAbbreviation(prep.control->mvm);
    for (QLabel *l : {extension_, pabExtension_, macExtension_})
        l->setText(extension);
    // The PAB and MAC/FAEC fields stay in place and visible only when the stored production holds
    // both groups.
    if (!detectGroups(session_).both()) {
        // One group (or none) has production: only the single file remains.
        label3_->setText(QStringLiteral("NÃO EXISTE PROCEDIMENTOS"));
        label5_->setText(QStringLiteral("PAB E/OU MAC/FAEC"));
        for (QWidget *w :
             {static_cast<QWidget *>(pabEdit_), static_cast<QWidget *>(macEdit_),
              static_cast<QWidget *>(pabExtension_), static_cast<QWidget *>(macExtension_)})
            w->hide();
    }
}

bool TFExp_TUK::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress &&
        (watched == nameEdit_ || watched == pabEdit_ || watched == macEdit_)) {
        // Returning true consumes the key, so the field never sees it. Every other event, and
        // every other object, goes the usual way.
        const auto *k = static_cast<QKeyEvent *>(event);
        if (!acceptedNameKey(k))
            return true; // the key is dropped
    }
    return QDialog::eventFilter(watched, event);
}

void TFExp_TUK::NomeArq_EditKeyUp(QLineEdit *edit) {
    // The user picks the mode by typing in it: the other group goes away
    // while the typed one holds a name.
    if (edit == nameEdit_)
        twoFiles_->setVisible(nameEdit_->text().trimmed().isEmpty());
    else
        oneFile_->setVisible((pabEdit_->text() + macEdit_->text()).trimmed().isEmpty());
}

void TFExp_TUK::OK_BitBtnClick() {
    if (running_)
        return;
    // running_ is set first, so a second OK or a close request while the run shows its boxes is
    // ignored.
    running_ = true;
    ExportRequest request;
    request.folder = chooser_->folder();
    request.stem = nameEdit_->text();
    request.pabStem = pabEdit_->text();
    request.macFaecStem = macEdit_->text();

    PausingPrompter prompter(prompter_);
    ExportResult result;
    {
        BusyRun busy({okButton_, exitButton_, nameEdit_, pabEdit_, macEdit_, chooser_->drives(),
                      chooser_->folders()});
        for (QProgressBar *g : {consistencyGauge_, writeGauge_}) {
            g->setRange(0, 1);
            g->setValue(0);
        }
        ExportHooks hooks;
        hooks.consistencyProgress = [&](qint64 done, qint64 total) {
            busy.progress(consistencyGauge_, done, total);
        };
        hooks.writeProgress = [&](qint64 done, qint64 total) {
            busy.progress(writeGauge_, done, total);
        };
        // Anything but a completed forced backup comes back as Cancelled, which ExportRun treats
        // as a backup given up. With no forcedBackup set, every export stops at this step.
        hooks.backup = [this] {
            BusyRun::Pause pause;
            // A backup that fails is shown by its screen, which the user then leaves.
            return forcedBackup_ && forcedBackup_(this) ? Outcome::Done : Outcome::Cancelled;
        };
        // This is asked only when files of the run's names already exist. The question names the
        // folder chosen in the request.
        hooks.confirmOverwrite = [&](const QStringList &names) {
            return prompter.confirm(export_text::replaceQuestion(names, request.folder));
        };
        hooks.confirmStart = [&] {
            // The counts are read when the question is asked, after the checks have passed and
            // before anything changes.
            return prompter.confirm(exportQuestion(countStoredLines(session_)));
        };
        hooks.showReport = [this](const QString &path) {
            // Each report is shown as soon as its file has been written, through prompter_ itself
            // and not the pausing wrapper.
            BusyRun::Pause pause;
            showReport_(path, prompter_, this);
        };
        // The boxes shown along the way (consistency start and end, the backup notice, each file's
        // completion) go through the pausing wrapper.
        hooks.notify = [&](BoxKind kind, const QString &text) { prompter.message(kind, text); };
        result = ExportRun(session_, state_, clock_).run(request, hooks);
        // The closing box is told while the dialog is still busy. It is empty for a completed
        // export.
        prompter.tell(result);
    }
    running_ = false;
    // After a refusal, cancellation or failure the dialog stays open, so the names or the folder
    // can be changed and OK pressed again.
    if (result.done())
        accept();
}

void TFExp_TUK::reject() {
    // While a run is in progress, Escape and Saida do not close the dialog.
    if (!running_)
        QDialog::reject();
}

} // namespace zem
