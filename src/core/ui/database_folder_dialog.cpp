/*
 * Builds the dialog for choosing the folder that holds ZEMREG.GDB. It has a folder tree over the
 * file system, a list of the database files in the current folder and buttons to connect, create a
 * database, get help or leave. The chosen folder lives in folder_; each change goes through
 * setFolder, which refreshes the file list, and the list in turn decides whether Novo is enabled.
 * Connecting and creating go to the database setup functions, which report through the prompter's
 * notices.
 */
#include "database_folder_dialog.h"
#include "core/database_setup.h"
#include "core/prompter.h"
#include "core/settings.h"
#include "platform/fb/database_name.h"
#include <QDir>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace zem {

TDir_param::TDir_param(Session &session, Settings &settings, Prompter &prompter, const Clock &clock,
                       QWidget *parent)
    : QDialog(parent), session_(session), settings_(settings), prompter_(prompter), clock_(clock) {
    setObjectName(QStringLiteral("Dir_param"));
    setWindowTitle(QStringLiteral("Informe a Pasta do Arquivo ZEMREG.gdb"));
    resize(620, 420);
    auto *main = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    path_ = new QLabel(this);
    path_->setObjectName(QStringLiteral("Pasta_Label"));
    left->addWidget(path_);

    model_ = new QFileSystemModel(this);
    // The model holds folders only; the files of the current folder are listed separately by
    // refreshFiles.
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    // Rooting at "/" lets the tree reach the whole file system.
    model_->setRootPath(QStringLiteral("/"));
    tree_ = new QTreeView(this);
    tree_->setObjectName(QStringLiteral("DirectoryListBox2"));
    tree_->setToolTip(QStringLiteral("Informe em que pasta contem o arquivo ZEMREG.GDB"));
    tree_->setModel(model_);
    // Size, type and date columns are hidden, leaving only the folder name.
    for (int c = 1; c < model_->columnCount(); ++c)
        tree_->hideColumn(c);
    tree_->header()->hide();
    left->addWidget(tree_, 3);
    // A click selects a folder and relists its files straight away.
    connect(tree_, &QTreeView::clicked, this,
            [this](const QModelIndex &i) { setFolder(model_->filePath(i)); });

    files_ = new QListWidget(this);
    files_->setObjectName(QStringLiteral("FileListBox2"));
    left->addWidget(files_, 1);
    main->addLayout(left, 1);

    auto *buttons = new QVBoxLayout;
    // The lambda captures buttons by reference and is used only while the constructor runs. With
    // autoDefault off, Enter does not press any of these buttons.
    auto add = [&](const char *name, const char *text) {
        auto *b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    QPushButton *ok = add("OK_BitBtn", "OK");
    QPushButton *cancel = add("Cancela_BitBtn", "Cancela");
    QPushButton *help = add("Ajuda_BitBtn", "&Ajuda");
    QPushButton *close = add("Fecha_BitBtn", "&Fecha");
    newButton_ = add("Novo_BitBtn", "&Novo");
    buttons->addStretch();
    main->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &TDir_param::okClicked);
    connect(cancel, &QPushButton::clicked, this, &TDir_param::cancelClicked);
    connect(help, &QPushButton::clicked, this, &TDir_param::helpClicked);
    // Fecha closes as accepted without connecting, unlike OK.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(newButton_, &QPushButton::clicked, this, &TDir_param::newClicked);

    // On activation: the folder of "BANCO"; a folder that no longer exists
    // falls back to its nearest existing parent so the dialog still opens.
    const QString start = fb::DatabaseName::parse(settings_.databaseFolder()).path;
    // parse keeps only the path part, so a "host:path" setting starts at the path; an empty path
    // starts in the data folder.
    QDir d(start.isEmpty() ? settings_.dataFolder() : start);
    // cdUp climbs until a folder exists or the root is passed. For example, "/srv/zem/old" with
    // only "/srv" present gives "/srv".
    while (!d.exists() && d.cdUp()) {
    }
    setFolder(d.exists() ? d.absolutePath() : QDir::homePath());
}

void TDir_param::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Selecting and scrolling happen only on the first show, so reopening the dialog does not
    // reset where the user went in the tree.
    if (!activated_) {
        activated_ = true;
        tree_->setCurrentIndex(model_->index(folder_));
        tree_->scrollTo(model_->index(folder_));
    }
}

void TDir_param::setFolder(const QString &folder) {
    folder_ = QDir(folder).absolutePath();
    path_->setText(folder_);
    refreshFiles();
}

QStringList TDir_param::listedFiles() const {
    QStringList out;
    for (int i = 0; i < files_->count(); ++i)
        out << files_->item(i)->text();
    return out;
}

void TDir_param::refreshFiles() {
    files_->clear();
    const QDir dir(folder_);
    for (const QString &name : dir.entryList(QDir::Files))
        if (name.compare(QStringLiteral("ZEMREG.gdb"), Qt::CaseInsensitive) == 0)
            files_->addItem(name);
    // Novo is enabled only while the folder has no ZEMREG.gdb in any letter case, so it cannot
    // create over an existing file.
    newButton_->setEnabled(files_->count() == 0);
}

void TDir_param::okClicked() {
    // Messages from connecting go through the notices, and the dialog closes as accepted
    // afterwards.
    connectToFolder(session_, settings_, prompter_.notices(), folder_);
    accept();
}

void TDir_param::cancelClicked() {
    // The dialog only tells the user and rejects; ending the program is left to whoever opened it.
    prompter_.info(QStringLiteral("O Sistema será encerrado!"));
    reject();
}

void TDir_param::newClicked() {
    // Disabling first stops a second click during creation. refreshFiles then enables the button
    // again only if no database file appeared.
    newButton_->setEnabled(false);
    createDatabaseInFolder(session_, settings_, prompter_.notices(), clock_, folder_);
    refreshFiles();
}

void TDir_param::helpClicked() {
    // Shown modally on the stack; the help box is destroyed when it closes.
    TFAjuda_Dir_Param help(this);
    help.exec();
}

QString TFAjuda_Dir_Param::helpText() {
    return QStringLiteral(
        "Você deve informar onde se encontra o aquivo ZEMREG.GDB, este arquivo foi instalado junto "
        "com \n"
        "o ZEMREG e nele estão todas as informações sobre cadastro/orçamento e produção do "
        "sistema.\n"
        "\n"
        "por exemplo :\n"
        "se o arquivo se encontra na pasta \"c:\\ZEM\" altere as \n"
        "informações do drive \"c:\" e a pasta  \"\\ZEM\\\"\n"
        "\n"
        "Lembre-se de ter instalado o aplicativo \"Firebird\" que consta no site do ESTB");
}

TFAjuda_Dir_Param::TFAjuda_Dir_Param(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FAjuda_Dir_Param"));
    setWindowTitle(
        QStringLiteral("Ajuda - Informação sobre a localização do banco ZEM (Firebird)"));
    auto *layout = new QVBoxLayout(this);
    auto *text = new QPlainTextEdit(helpText(), this);
    text->setReadOnly(true);
    // The minimum size keeps the help lines readable without wrapping.
    text->setMinimumSize(620, 180);
    layout->addWidget(text);
    auto *exit = new QPushButton(QStringLiteral("&Saida"), this);
    exit->setObjectName(QStringLiteral("Saida_BitBtn"));
    connect(exit, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(exit);
}

} // namespace zem
