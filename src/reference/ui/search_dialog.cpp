#include "search_dialog.h"
#include "core/session.h"
#include "core/ui/upper_case_edit.h"
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace zem {

namespace {

struct SearchKind {
    const char *caption;
    const char *select; // CODIGO, DESCRICAO (upper case) and VALOR, the value returned
    const char *code;   // expression compared with the search text in mode "Código"
    const char *description;
    const char *orderAll; // order without search text and in mode "Código"
};

// Kind 1 is the fixed list below and has no statement.
const SearchKind kKinds[] = {
    {"Localizar CID.", "SELECT CD_COD CODIGO, UPPER(CD_DESCR) DESCRICAO, CD_COD VALOR FROM S_CID",
     "CD_COD", "UPPER(CD_DESCR)", "CD_COD"},
    {"Localizar Carater de Atendimento.", nullptr, nullptr, nullptr, nullptr},
    {"Localizar CBO.",
     "SELECT CDN_IT CODIGO, UPPER(CDN_DSCR) DESCRICAO, CDN_IT VALOR FROM S_CDN WHERE CDN_TB = '50'",
     "CDN_IT", "UPPER(CDN_DSCR)", "CDN_IT"},
    {"Localizar Procedimento.",
     "SELECT PA_ID CODIGO, UPPER(PA_DC) DESCRICAO, PA_ID || PA_DV VALOR FROM S_PA", "PA_ID",
     "UPPER(PA_DC)", "PA_ID"},
    {"Localizar Municipio.",
     "SELECT CODUF || CODMUNIC CODIGO, UPPER(NOME) DESCRICAO, CODUF || CODMUNIC VALOR FROM CADMUN",
     "CODUF || CODMUNIC", "UPPER(NOME)", "CODUF, CODMUNIC"},
    {"Localizar Etnia.",
     "SELECT CDN_IT CODIGO, UPPER(CDN_DSCR) DESCRICAO, CDN_IT VALOR FROM S_CDN WHERE CDN_TB = '58'",
     "CDN_IT", "UPPER(CDN_DSCR)", "CDN_IT, CDN_DSCR"},
};

const char *const kCarater[][2] = {
    {"01", "ELETIVO"},
    {"02", "URGÊNCIA"},
    {"03", "ACIDENTE NO LOCAL DE TRABALHO OU A SERVIÇO DA EMPRESA"},
    {"04", "ACIDENTE NO TRAJETO PARA O TRABALHO"},
    {"05", "OUTROS TIPOS DE ACIDENTE DE TRÂNSITO"},
    {"06", "OUTROS TIPOS DE LESÕES E ENVEN.POR AGENTES QUÍMICOS OU FÍSICOS"},
};

} // namespace

TFrm_Localizar::TFrm_Localizar(Session &session, QWidget *parent)
    : QDialog(parent), session_(session), query_(std::make_unique<fb::Query>(session.db())) {
    setObjectName(QStringLiteral("Frm_Localizar"));
    setWindowTitle(QStringLiteral("Localizar"));
    setModal(true);
    setFixedSize(514, 390);

    auto *label2 = new QLabel(QStringLiteral("Selecionar por:"), this);
    label2->setObjectName(QStringLiteral("Label2"));
    selecao_ = new QComboBox(this);
    selecao_->setObjectName(QStringLiteral("Cb_Selecao"));
    selecao_->addItems({QStringLiteral("Código"), QStringLiteral("Descrição")});
    selecao_->setCurrentIndex(1);
    auto *label1 = new QLabel(QStringLiteral("Procurar"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    procurar_ = new UpperCaseEdit(50, this);
    procurar_->setObjectName(QStringLiteral("Edt_Procurar"));

    grid_ = new QTableWidget(0, 2, this);
    grid_->setObjectName(QStringLiteral("Dbg_Procurar"));
    grid_->setHorizontalHeaderLabels({QStringLiteral("Código"), QStringLiteral("Descrição")});
    grid_->setColumnWidth(1, 380);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->verticalHeader()->hide();

    status_ = new QLabel(
        QStringLiteral(
            " F2 - Selecionar Código  /   Duplo click no registro selecionado   /    ESC - Sai "),
        this);
    auto *statusBar = new QStatusBar(this);
    statusBar->setObjectName(QStringLiteral("StatusBar1"));
    statusBar->setSizeGripEnabled(false);
    statusBar->addWidget(status_, 1);

    auto *top = new QGridLayout;
    top->addWidget(label2, 0, 0);
    top->addWidget(label1, 0, 1);
    top->addWidget(selecao_, 1, 0);
    top->addWidget(procurar_, 1, 1);
    top->setColumnStretch(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(grid_, 1);
    layout->addWidget(statusBar);

    connect(selecao_, &QComboBox::currentIndexChanged, this, [this](int index) {
        porCodigo_ = index == 0;
        if (procurar_->text().isEmpty())
            carrega();
        else
            procurar_->clear(); // reloads the list through textChanged
    });
    connect(procurar_, &QLineEdit::textChanged, this, [this] { carrega(); });
    connect(grid_, &QTableWidget::cellDoubleClicked, this, &TFrm_Localizar::escolhe);

    if (parent) // centred on the main window
        move(parent->window()->geometry().center() - rect().center());
}

TFrm_Localizar::~TFrm_Localizar() = default;

void TFrm_Localizar::setKind(int kind) {
    kind_ = kind;
    const bool fixed = kind == Carater;
    selecao_->setEnabled(!fixed);
    procurar_->setEnabled(!fixed);
    if (kind >= 0 && kind < int(std::size(kKinds)))
        setWindowTitle(QString::fromUtf8(kKinds[kind].caption));
    carrega();
}

void TFrm_Localizar::carregaCarater() {
    grid_->setRowCount(0);
    for (const auto &row : kCarater) {
        const int r = grid_->rowCount();
        grid_->insertRow(r);
        auto *code = new QTableWidgetItem(QString::fromUtf8(row[0]));
        code->setData(Qt::UserRole, QString::fromUtf8(row[0]));
        grid_->setItem(r, 0, code);
        grid_->setItem(r, 1, new QTableWidgetItem(QString::fromUtf8(row[1])));
    }
}

void TFrm_Localizar::carrega() {
    if (kind_ == Carater) {
        carregaCarater();
        return;
    }
    grid_->setRowCount(0);
    if (kind_ < 0 || kind_ >= int(std::size(kKinds)))
        return;
    const SearchKind &k = kKinds[kind_];
    const QString texto = procurar_->text();
    const bool temFiltro = !texto.isEmpty();
    const bool hasWhere = QByteArray(k.select).contains(" WHERE ");

    // The search text only ever travels as a parameter, so quotes and
    // wildcard characters are searched literally.
    QString sql = QString::fromLatin1(k.select);
    QString order = QString::fromLatin1(k.orderAll);
    if (temFiltro && porCodigo_) {
        sql += QString::fromLatin1(hasWhere ? " AND " : " WHERE ") + QString::fromLatin1(k.code) +
               QStringLiteral(" STARTING WITH :texto");
    } else if (temFiltro) {
        sql += QString::fromLatin1(hasWhere ? " AND " : " WHERE ") +
               QString::fromLatin1(k.description) + QStringLiteral(" CONTAINING :texto");
        order = QString::fromLatin1(k.description);
    }
    sql += QStringLiteral(" ORDER BY ") + order;

    fb::Query &q = *query_;
    q.close();
    q.setSql(sql);
    if (temFiltro)
        q.bind(0, texto);
    int row = 0;
    for (q.open(); q.next(); ++row) {
        grid_->insertRow(row);
        auto *code = new QTableWidgetItem(q.text(0));
        code->setData(Qt::UserRole, q.text(2).trimmed());
        grid_->setItem(row, 0, code);
        grid_->setItem(row, 1, new QTableWidgetItem(q.text(1)));
    }
    q.close();
    if (grid_->rowCount() > 0)
        grid_->setCurrentCell(0, 0);
}

void TFrm_Localizar::escolhe() {
    const int row = grid_->currentRow();
    if (row < 0 || !grid_->item(row, 0))
        return;
    result_ = grid_->item(row, 0)->data(Qt::UserRole).toString();
    accept();
}

void TFrm_Localizar::keyPressEvent(QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_F2:
        escolhe();
        return;
    case Qt::Key_Escape:
        reject();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return; // Enter does not close the dialog
    default:
        QDialog::keyPressEvent(event);
    }
}

QString TFrm_Localizar::localizar(Session &session, int kind, QWidget *parent) {
    TFrm_Localizar dialog(session, parent);
    dialog.setKind(kind);
    dialog.exec();
    return dialog.choice().trimmed();
}

} // namespace zem
