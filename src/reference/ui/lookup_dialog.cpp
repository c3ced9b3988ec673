#include "lookup_dialog.h"
#include "core/session.h"
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace zem {

const ConsultaKind *consultaKind(const QString &kind) {
    static const QList<QPair<QString, ConsultaKind>> kinds = {
        {QStringLiteral("PA"),
         {QStringLiteral("Selecione o Procedimento"),
          QStringLiteral(
              "Select PA_ID||'-'||PA_DV CODIGO, PA_TOTAL, PA_DC, CDN_DSCR from s_PA  left join "
              "s_cdn on s_cdn.cdn_tb = '51'  AND s_cdn.cdn_it = s_pa.PA_DOC Order by PA_ID,PA_DV"),
          {QStringLiteral("Procedimento"), QStringLiteral("Valor"), QStringLiteral("Descrição"),
           QStringLiteral("Modalidade")},
          {65, 70, 400, 70}}},
        {QStringLiteral("CBO"),
         {QStringLiteral("Selecione o CBO"),
          QStringLiteral("Select CDN_IT,CDN_DSCR from s_cdn Where cdn_tb = '50'Order by cdn_it"),
          {QStringLiteral("Codigo"), QStringLiteral("Descrição")},
          {60, 300}}},
        {QStringLiteral("CADMUN"),
         {QStringLiteral("Selecione o Municipio"),
          QStringLiteral(
              "Select coduf||codmunic cod_ibge, nome, condic||'-'||DTHABIL condic from cadmun "
              "Order by coduf,codmunic "),
          {QStringLiteral("Cód.IBGE"), QStringLiteral("Nome"), QStringLiteral("Condição")},
          {70, 300, 100}}},
        {QStringLiteral("CPX"),
         {QStringLiteral("Selecione a Complexidade"),
          QStringLiteral("Select cdn_it, cdn_dscr from s_cdn Where cdn_tb = '45' Order by cdn_it"),
          {QStringLiteral("Código"), QStringLiteral("Descrição")},
          {70, 300}}},
        {QStringLiteral("CTF"),
         {QStringLiteral("Selecione o Tipo de Financiamento"),
          QStringLiteral("Select cdn_it, cdn_dscr from s_cdn Where cdn_tb = '46' Order by cdn_it"),
          {QStringLiteral("Código"), QStringLiteral("Descrição")},
          {70, 300}}},
        {QStringLiteral("CID10"),
         {QStringLiteral("Selecione o CID 10"),
          QStringLiteral("Select CD_COD,SUBCAT,CD_DESCR,restrsexo from s_cid Order by cd_cod"),
          {QStringLiteral("Codigo"), QStringLiteral("Sub.Cat."), QStringLiteral("Descrição"),
           QStringLiteral("Sexo")},
          {60, 40, 300, 70}}},
    };
    for (const auto &k : kinds)
        if (k.first == kind)
            return &k.second;
    return nullptr;
}

TF_Consulta::TF_Consulta(Session &session, const ConsultaKind &kind, QWidget *parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("TF_Consulta"));
    setWindowTitle(QStringLiteral("Consulta"));
    setModal(true);

    grid_ = new QTableWidget(this);
    grid_->setObjectName(QStringLiteral("Consulta_SortGrid"));
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->verticalHeader()->hide();
    grid_->installEventFilter(this);

    panel4_ = new QLabel(this);
    panel4_->setObjectName(QStringLiteral("Panel4"));
    panel4_->setMinimumWidth(80);
    panel4_->setFrameShape(QFrame::Panel);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OK_BitBtn"));
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("Cancel_BitBtn"));
    ok->setAutoDefault(false);
    cancel->setAutoDefault(false);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(panel4_);
    bottom->addStretch();
    bottom->addWidget(ok);
    bottom->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(grid_, 1);
    layout->addLayout(bottom);

    connect(ok, &QPushButton::clicked, this, &TF_Consulta::choose);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(grid_, &QTableWidget::cellDoubleClicked, this, &TF_Consulta::choose);

    setWindowTitle(kind.caption);
    load(session, kind);
    setWindowState(windowState() | Qt::WindowMaximized);
}

void TF_Consulta::load(Session &session, const ConsultaKind &kind) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int columns = int(kind.widths.size());
    grid_->setSortingEnabled(false);
    grid_->setColumnCount(columns);
    grid_->setHorizontalHeaderLabels(kind.titles);
    for (int c = 0; c < columns; ++c)
        grid_->setColumnWidth(c, kind.widths[c]);

    fb::Query &q = session.query();
    try {
        q.close();
        q.setSql(kind.sql);
        int row = 0;
        for (q.open(); q.next(); ++row) {
            grid_->insertRow(row);
            for (int c = 0; c < columns; ++c)
                grid_->setItem(row, c, new QTableWidgetItem(q.isNull(c) ? QString() : q.text(c)));
        }
        q.close();
    } catch (...) {
        q.close();
        QApplication::restoreOverrideCursor();
        throw;
    }
    // An empty table still shows one (blank) row to stand on.
    if (grid_->rowCount() == 0) {
        grid_->insertRow(0);
        for (int c = 0; c < columns; ++c)
            grid_->setItem(0, c, new QTableWidgetItem());
    }
    // Clicking a title sorts by that column; until then the rows keep the
    // statement's order.
    grid_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    grid_->setSortingEnabled(true);
    grid_->setCurrentCell(0, 0);
    QApplication::restoreOverrideCursor();
}

QString TF_Consulta::quickSearch() const {
    return panel4_->text();
}

void TF_Consulta::choose() {
    const QTableWidgetItem *item = grid_->currentItem();
    result_ = item ? item->text() : QString();
    accept();
}

void TF_Consulta::quickSearchKey(int key, const QString &text) {
    QString typed = panel4_->text();
    if (key == Qt::Key_Backspace)
        typed.chop(1);
    else if (text.size() == 1 && text[0].isDigit() && text[0].unicode() < 128)
        typed += text;
    panel4_->setText(typed);
    if (typed.isEmpty())
        return;
    // Scroll so that the first row whose code begins with the digits is on
    // top; the current row stays where it is.
    for (int row = 0; row < grid_->rowCount(); ++row) {
        const QTableWidgetItem *item = grid_->item(row, 0);
        if (item && item->text().startsWith(typed)) {
            grid_->scrollToItem(item, QAbstractItemView::PositionAtTop);
            return;
        }
    }
}

bool TF_Consulta::eventFilter(QObject *watched, QEvent *event) {
    if (watched == grid_ && event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        switch (k->key()) {
        case Qt::Key_Escape:
            reject();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            choose();
            return true;
        case Qt::Key_Backspace:
            quickSearchKey(k->key(), QString());
            return true;
        default:
            if (k->text().size() == 1 && k->text()[0].isPrint()) {
                // Digits feed the quick search; other characters do nothing
                // (not even the grid's own search by typing).
                quickSearchKey(k->key(), k->text());
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

QString Mostra_Consulta(const QString &kind, Session &session, QWidget *parent) {
    const ConsultaKind *k = consultaKind(kind);
    if (!k)
        return QString();
    TF_Consulta dialog(session, *k, parent);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.choice();
}

} // namespace zem
