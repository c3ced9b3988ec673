/*
 * Runs the table-kit import from a folder the user picks and shows its progress. The constructor
 * builds the choosers and starts on the settings' data folder. setFolder is the single place that
 * changes the folder: it refreshes the label, the tree position, the s_*.dbf file list and the
 * import button. The import runs KitImport synchronously; its progress callback repaints the
 * screen and its version callback keeps AppState and the optional sink in step. reject() is
 * refused while importing_ is set.
 */
#include "kit_import_screen.h"
#include "core/app_state.h"
#include "core/prompter.h"
#include "core/session.h"
#include "core/settings.h"
#include "reference/kit_import.h"
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStorageInfo>
#include <QTreeView>
#include <QVBoxLayout>

namespace zem {

namespace {

// Gives each label an object name as well as its text, like the other widgets here.
QLabel *label(const char *name, const QString &text, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

} // namespace

TFImp_TUK::TFImp_TUK(Session &session, Prompter &prompter, AppState &state, Settings &settings,
                     QWidget *parent)
    : QDialog(parent), session_(session), prompter_(prompter), state_(state) {
    setObjectName(QStringLiteral("TFImp_TUK"));
    setWindowTitle(QStringLiteral("Importação dos arquivos do KIT ZEM"));
    setModal(true);

    auto *label1 =
        label("Label1", QStringLiteral("Informe a pasta dos arquivos do KIT de tabelas"), this);

    drive_ = new QComboBox(this);
    drive_->setObjectName(QStringLiteral("DriveComboBox1"));
    // Only volumes that are valid and ready are offered, each by its root path.
    for (const QStorageInfo &v : QStorageInfo::mountedVolumes())
        if (v.isValid() && v.isReady())
            drive_->addItem(v.rootPath());

    model_ = new QFileSystemModel(this);
    // Only folders go into the tree; the folder's files are shown separately in files_.
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    // Rooting the model at the file-system root lets index() resolve any folder, once the model
    // has read its parents.
    model_->setRootPath(QDir::rootPath());
    tree_ = new QTreeView(this);
    tree_->setObjectName(QStringLiteral("DirectoryListBox1"));
    tree_->setModel(model_);
    // Only column 0, the name, stays visible; the model's other columns are hidden.
    for (int c = 1; c < model_->columnCount(); ++c)
        tree_->hideColumn(c);
    tree_->header()->hide();

    label2_ = label("Label2", QString(), this);
    files_ = new QListWidget(this);
    files_->setObjectName(QStringLiteral("FileListBox1"));
    files_->setSelectionMode(QAbstractItemView::NoSelection);

    importButton_ = new QPushButton(QStringLiteral("&Importa"), this);
    importButton_->setObjectName(QStringLiteral("Importa_BitBtn"));
    // Stays off until setFolder finds at least one kit file.
    importButton_->setEnabled(false);
    exitButton_ = new QPushButton(QStringLiteral("&Saida"), this);
    exitButton_->setObjectName(QStringLiteral("BitBtn1"));

    tableLabel_ = label("Tabela_Label", QString(), this);
    keyLabel_ = label("ESTB_Label", QString(), this);
    fileGauge_ = new QProgressBar(this);
    fileGauge_->setObjectName(QStringLiteral("Arquivo_Gauge"));
    totalGauge_ = new QProgressBar(this);
    totalGauge_->setObjectName(QStringLiteral("TOTAL_Gauge"));
    for (QProgressBar *g : {fileGauge_, totalGauge_}) {
        g->setRange(0, 100);
        g->setValue(0);
    }

    auto *label3 = label(
        "Label3",
        QStringLiteral(
            "A partir da versao 01.07, o kit de tabelas dbf pode ser encontrado na bbs ou no site "
            "com o nome de : BDTUKAAAAMML.EXE, onde AAAA = ano, MM = mes e L = letra. Basta "
            "salvar na pasta do ZEM e executa-lo, tecle Y para sobrepor todos os arquivos, e "
            "depois execute esta opção"),
        this);
    auto *label4 = label(
        "Label4",
        QStringLiteral(
            "Um Exemplo para o nome do arquivo BD200802a.exe, que seria Fev/2008 letra \"a\", a "
            "versão atual do banco encontra-se na parte inferior esquerda da tela principal do "
            "sistema."),
        this);
    label3->setWordWrap(true);
    label4->setWordWrap(true);

    auto *choosers = new QGridLayout;
    choosers->addWidget(drive_, 0, 0);
    choosers->addWidget(label2_, 0, 1);
    choosers->addWidget(tree_, 1, 0);
    choosers->addWidget(files_, 1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(importButton_);
    buttons->addWidget(exitButton_);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label1);
    layout->addLayout(choosers, 1);
    layout->addWidget(tableLabel_);
    layout->addWidget(keyLabel_);
    layout->addWidget(fileGauge_);
    layout->addWidget(totalGauge_);
    layout->addWidget(label3);
    layout->addWidget(label4);
    layout->addLayout(buttons);
    resize(640, 560);

    // Choosing a drive moves the folder to that drive's root; an empty text is ignored.
    connect(drive_, &QComboBox::currentTextChanged, this, [this](const QString &root) {
        if (!root.isEmpty())
            setFolder(root);
    });
    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                const QString p = model_->filePath(current);
                // The equality check breaks the loop setFolder → showFolderInTree →
                // setCurrentIndex → currentChanged → setFolder.
                if (!p.isEmpty() && QDir::cleanPath(p) != folder_)
                    setFolder(p);
            });
    connect(model_, &QFileSystemModel::directoryLoaded, this, [this](const QString &path) {
        const QString loaded = QDir::cleanPath(path);
        // The model reads folders in the background, so the tree is re-positioned when any folder
        // on the way to folder_ arrives. With folder_ "/home/u/zem", loading "/home" matches
        // through "/home/", but "/hom" does not; "/" already ends in a slash and is used as it is.
        if (folder_ == loaded || folder_.startsWith(loaded.endsWith(u'/') ? loaded : loaded + u'/'))
            showFolderInTree();
    });
    connect(importButton_, &QPushButton::clicked, this, &TFImp_TUK::Importa_BitBtnClick);
    connect(exitButton_, &QPushButton::clicked, this, &QDialog::reject);

    // The kit is unpacked into the program's folder, so the screen starts there.
    setFolder(settings.dataFolder());
    {
        // Without the blocker, setting the drive's text would fire currentTextChanged and move the
        // folder to the drive's root.
        const QSignalBlocker quiet(drive_);
        drive_->setCurrentText(QStorageInfo(folder_).rootPath());
    }
    // The competence is read once here and handed to every run().
    competence_ = KitImport::currentCompetence(session_);
}

void TFImp_TUK::setFolder(const QString &folder) {
    // Cleaned so that the string comparisons with tree and model paths match.
    folder_ = QDir::cleanPath(folder);
    label2_->setText(folder_);
    showFolderInTree();
    // The file list shows the folder's "s_*.dbf" files, names in any case.
    files_->clear();
    QDir dir(folder_);
    dir.setNameFilters(
        {QStringLiteral("s_*.dbf")}); // name filters ignore case unless told otherwise
    // Names are sorted alphabetically, ignoring case.
    const QStringList names = dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    files_->addItems(names);
    importButton_->setEnabled(files_->count() > 0);
}

// The folder tree opens on the current folder: its ancestors expanded, the
// folder selected and scrolled into view.  The model reads folders in the
// background, so this is done again as each folder on the way is read.
void TFImp_TUK::showFolderInTree() {
    const QModelIndex idx = model_->index(folder_);
    // The index is invalid until the model has read the folder's parents; directoryLoaded then
    // calls this again.
    if (!idx.isValid())
        return;
    for (QModelIndex up = idx.parent(); up.isValid(); up = up.parent())
        tree_->expand(up);
    // Setting the same index again is skipped so currentChanged does not fire for nothing.
    if (tree_->currentIndex() != idx)
        tree_->setCurrentIndex(idx);
    tree_->scrollTo(idx, QAbstractItemView::PositionAtCenter);
}

void TFImp_TUK::setChoosersEnabled(bool enabled) {
    drive_->setEnabled(enabled);
    tree_->setEnabled(enabled);
    files_->setEnabled(enabled);
    importButton_->setEnabled(enabled);
}

void TFImp_TUK::changeKitVersion(const QString &version) {
    state_.kitVersion = version;
    // AppState is updated first; the sink (the main window's label) only follows it.
    if (kitVersionSink_)
        kitVersionSink_(version);
}

void TFImp_TUK::showProgress(const KitProgress &p) {
    if (tableLabel_->text() != p.table)
        tableLabel_->setText(p.table);
    keyLabel_->setText(p.key);
    // A maximum of at least 1 keeps a file or kit with zero records from giving the 0..0 range,
    // which QProgressBar shows as a busy indicator.
    fileGauge_->setMaximum(int(qMax<quint32>(p.fileRecords, 1)));
    fileGauge_->setValue(int(p.fileRead));
    totalGauge_->setMaximum(int(qMax<quint64>(p.kitRecords, 1)));
    totalGauge_->setValue(int(p.kitRead));
    // One thread does everything: let the screen repaint between records.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TFImp_TUK::Importa_BitBtnClick() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setChoosersEnabled(false); // they stay disabled until the screen closes
    // Kept so a failed import can put the label back to the kit that is still in the database.
    const QString previousVersion = state_.kitVersion;

    // run() keeps events flowing through showProgress, so reject() checks this flag to keep the
    // screen open meanwhile.
    importing_ = true;
    KitImport kit(session_);
    kit.setProgress([this](const KitProgress &p) { showProgress(p); });
    kit.setKitVersionCallback([this](const QString &v) { changeKitVersion(v); });
    // Blocks until the whole kit is imported or the import stops.
    const KitImport::Result r = kit.run(folder_, competence_);
    importing_ = false;
    QApplication::restoreOverrideCursor();

    if (r.done()) {
        // On success the total gauge is filled and the choosers stay disabled.
        totalGauge_->setValue(totalGauge_->maximum());
    } else if (r.outcome == Outcome::Refused) {
        // Refused before anything changed: the screen stays usable.
        setChoosersEnabled(true);
    } else if (state_.kitVersion != previousVersion) {
        // Nothing of the import was kept: the label shows the kit in the database.
        changeKitVersion(previousVersion);
    }
    // The outcome is reported in every case, after the cursor is restored.
    prompter_.tell(r);
}

void TFImp_TUK::reject() {
    // Esc, Saida and the window's close all come here and do nothing during an import.
    if (!importing_)
        QDialog::reject();
}

void openKitImport(Session &session, Prompter &prompter, AppState &state, Settings &settings,
                   QWidget *parent, std::function<void(const QString &)> onKitVersion) {
    // The screen lives on the stack for the exec() call only; the sink must be set before exec()
    // starts the loop.
    TFImp_TUK screen(session, prompter, state, settings, parent);
    screen.setKitVersionSink(std::move(onKitVersion));
    screen.exec();
}

} // namespace zem
