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
    for (const QStorageInfo &v : QStorageInfo::mountedVolumes())
        if (v.isValid() && v.isReady())
            drive_->addItem(v.rootPath());

    model_ = new QFileSystemModel(this);
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    model_->setRootPath(QDir::rootPath());
    tree_ = new QTreeView(this);
    tree_->setObjectName(QStringLiteral("DirectoryListBox1"));
    tree_->setModel(model_);
    for (int c = 1; c < model_->columnCount(); ++c)
        tree_->hideColumn(c);
    tree_->header()->hide();

    label2_ = label("Label2", QString(), this);
    files_ = new QListWidget(this);
    files_->setObjectName(QStringLiteral("FileListBox1"));
    files_->setSelectionMode(QAbstractItemView::NoSelection);

    importa_ = new QPushButton(QStringLiteral("&Importa"), this);
    importa_->setObjectName(QStringLiteral("Importa_BitBtn"));
    importa_->setEnabled(false);
    saida_ = new QPushButton(QStringLiteral("&Saida"), this);
    saida_->setObjectName(QStringLiteral("BitBtn1"));

    tabela_ = label("Tabela_Label", QString(), this);
    estb_ = label("ESTB_Label", QString(), this);
    arquivoGauge_ = new QProgressBar(this);
    arquivoGauge_->setObjectName(QStringLiteral("Arquivo_Gauge"));
    totalGauge_ = new QProgressBar(this);
    totalGauge_->setObjectName(QStringLiteral("TOTAL_Gauge"));
    for (QProgressBar *g : {arquivoGauge_, totalGauge_}) {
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
    buttons->addWidget(importa_);
    buttons->addWidget(saida_);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label1);
    layout->addLayout(choosers, 1);
    layout->addWidget(tabela_);
    layout->addWidget(estb_);
    layout->addWidget(arquivoGauge_);
    layout->addWidget(totalGauge_);
    layout->addWidget(label3);
    layout->addWidget(label4);
    layout->addLayout(buttons);
    resize(640, 560);

    connect(drive_, &QComboBox::currentTextChanged, this, [this](const QString &root) {
        if (!root.isEmpty())
            setPasta(root);
    });
    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                const QString p = model_->filePath(current);
                if (!p.isEmpty() && QDir::cleanPath(p) != pasta_)
                    setPasta(p);
            });
    connect(importa_, &QPushButton::clicked, this, &TFImp_TUK::Importa_BitBtnClick);
    connect(saida_, &QPushButton::clicked, this, &QDialog::reject);

    // The kit is unpacked into the program's folder, so the screen starts there.
    setPasta(settings.programFolder());
    {
        const QSignalBlocker quiet(drive_);
        drive_->setCurrentText(QStorageInfo(pasta_).rootPath());
    }
    competencia_ = ImportaKit::competenciaAtual(session_);
}

void TFImp_TUK::setPasta(const QString &pasta) {
    pasta_ = QDir::cleanPath(pasta);
    label2_->setText(pasta_);
    const QModelIndex idx = model_->index(pasta_);
    if (idx.isValid() && tree_->currentIndex() != idx) {
        tree_->setCurrentIndex(idx);
        tree_->scrollTo(idx);
    }
    // The file list shows the folder's "s_*.dbf" files, names in any case.
    files_->clear();
    QDir dir(pasta_);
    dir.setNameFilters(
        {QStringLiteral("s_*.dbf")}); // name filters ignore case unless told otherwise
    const QStringList names = dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    files_->addItems(names);
    importa_->setEnabled(files_->count() > 0);
}

void TFImp_TUK::setChoosersEnabled(bool enabled) {
    drive_->setEnabled(enabled);
    tree_->setEnabled(enabled);
    files_->setEnabled(enabled);
    importa_->setEnabled(enabled);
}

void TFImp_TUK::mudaVersaoKit(const QString &versao) {
    state_.kitVersion = versao;
    if (kitVersionSink_)
        kitVersionSink_(versao);
}

void TFImp_TUK::mostraProgresso(const KitProgress &p) {
    if (tabela_->text() != p.tabela)
        tabela_->setText(p.tabela);
    estb_->setText(p.chave);
    arquivoGauge_->setMaximum(int(qMax<quint32>(p.registrosArquivo, 1)));
    arquivoGauge_->setValue(int(p.lidosArquivo));
    totalGauge_->setMaximum(int(qMax<quint64>(p.totalKit, 1)));
    totalGauge_->setValue(int(p.lidosKit));
    // One thread does everything: let the screen repaint between records.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TFImp_TUK::Importa_BitBtnClick() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setChoosersEnabled(false); // they stay disabled until the screen closes
    const QString versaoAnterior = state_.kitVersion;

    importando_ = true;
    ImportaKit kit(session_);
    kit.setProgresso([this](const KitProgress &p) { mostraProgresso(p); });
    kit.setVersaoKit([this](const QString &v) { mudaVersaoKit(v); });
    const ImportaKit::Resultado r = kit.executa(pasta_, competencia_);
    importando_ = false;
    QApplication::restoreOverrideCursor();

    switch (r.estado) {
    case ImportaKit::Estado::Concluida:
        totalGauge_->setValue(totalGauge_->maximum());
        prompter_.info(kit_import_text::done());
        return;
    case ImportaKit::Estado::SemCompetencia:
    case ImportaKit::Estado::ArquivoFaltando:
        // Refused before anything changed: the screen stays usable.
        setChoosersEnabled(true);
        prompter_.error(r.mensagem);
        return;
    case ImportaKit::Estado::Falhou:
        break;
    }
    // Nothing of the import was kept: the label shows the kit in the database.
    if (state_.kitVersion != versaoAnterior)
        mudaVersaoKit(versaoAnterior);
    prompter_.error(r.mensagem);
}

void TFImp_TUK::reject() {
    if (!importando_)
        QDialog::reject();
}

void abreImportacaoKit(Session &session, Prompter &prompter, AppState &state, Settings &settings,
                       QWidget *parent, std::function<void(const QString &)> onKitVersion) {
    TFImp_TUK screen(session, prompter, state, settings, parent);
    screen.setKitVersionSink(std::move(onKitVersion));
    screen.exec();
}

} // namespace zem
