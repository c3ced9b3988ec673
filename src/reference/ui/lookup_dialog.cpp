#include "lookup_dialog.h"
#include "core/ui/grid_columns.h"
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace zem {

namespace {

// A cell of the amounts column: right-aligned, and sorted by its value
// rather than by its text ("900,00" before "1.000,00").
class MoneyItem : public QTableWidgetItem {
  public:
    explicit MoneyItem(const QString &text) : QTableWidgetItem(text) {
        setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    bool operator<(const QTableWidgetItem &other) const override {
        return value(text()) < value(other.text());
    }

  private:
    static double value(QString text) { return text.remove(u'.').replace(u',', u'.').toDouble(); }
};

} // namespace

TF_Consulta::TF_Consulta(Session &session, const ListLookup &kind, QWidget *parent)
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
    auto *ok = new QPushButton(QStringLiteral("&OK"), this);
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

void TF_Consulta::load(Session &session, const ListLookup &kind) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int columns = int(kind.widths.size());
    grid_->setSortingEnabled(false);
    grid_->setColumnCount(columns);
    grid_->setHorizontalHeaderLabels(kind.titles);

    std::vector<QStringList> rows;
    try {
        rows = listRows(session, kind);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    for (const QStringList &values : rows) {
        const int row = grid_->rowCount();
        grid_->insertRow(row);
        for (int c = 0; c < columns; ++c)
            grid_->setItem(row, c,
                           c == kind.moneyColumn ? new MoneyItem(values.value(c))
                                                 : new QTableWidgetItem(values.value(c)));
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
    // The kind's widths are the least each column gets: codes and values
    // (and the titles with their sort arrow) are never cut at the platform's font.
    fitColumnsToContents(grid_, kind.widths);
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
    const ListLookup *k = listLookup(kind);
    if (!k)
        return QString();
    TF_Consulta dialog(session, *k, parent);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.choice();
}

} // namespace zem
