/*
 * Lets the user find a code of one search kind by code or by description and returns the value of
 * the chosen row. CodeSearch runs the query: reload() asks it again on every change of kind, mode
 * or search text and refills the grid, keeping each row's value in the code cell's UserRole. The
 * edit and the grid send their key presses through eventFilter, so that keys move between the
 * search and the list. search() is the usual entry: it builds the dialog, sets the kind, runs it
 * modally and returns the trimmed choice.
 */
#include "search_dialog.h"
#include "core/ui/grid_columns.h"
#include "core/ui/upper_case_edit.h"
#include "reference/code_lookup.h"
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace zem {

namespace {
constexpr int kDescriptionWidth = 380; // the least the description column gets
}

TFrm_Localizar::TFrm_Localizar(Session &session, QWidget *parent)
    : QDialog(parent), search_(std::make_unique<CodeSearch>(session)) {
    setObjectName(QStringLiteral("Frm_Localizar"));
    setWindowTitle(QStringLiteral("Localizar"));
    setModal(true);
    setFixedSize(514, 390);

    auto *label2 = new QLabel(QStringLiteral("Selecionar por:"), this);
    label2->setObjectName(QStringLiteral("Label2"));
    modeCombo_ = new QComboBox(this);
    modeCombo_->setObjectName(QStringLiteral("Cb_Selecao"));
    modeCombo_->addItems({QStringLiteral("Código"), QStringLiteral("Descrição")});
    // Index 1 is Descrição; the mode handler is connected further down, so this does not trigger a
    // reload.
    modeCombo_->setCurrentIndex(1);
    auto *label1 = new QLabel(QStringLiteral("Procurar"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    searchEdit_ = new UpperCaseEdit(50, this);
    searchEdit_->setObjectName(QStringLiteral("Edt_Procurar"));

    grid_ = new QTableWidget(0, 2, this);
    grid_->setObjectName(QStringLiteral("Dbg_Procurar"));
    grid_->setHorizontalHeaderLabels({QStringLiteral("Código"), QStringLiteral("Descrição")});
    grid_->setColumnWidth(1, kDescriptionWidth);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With Tab navigation off, Tab leaves the grid instead of moving between cells.
    grid_->setTabKeyNavigation(false);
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
    top->addWidget(modeCombo_, 1, 0);
    top->addWidget(searchEdit_, 1, 1);
    top->setColumnStretch(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(grid_, 1);
    layout->addWidget(statusBar);

    connect(modeCombo_, &QComboBox::currentIndexChanged, this, [this](int index) {
        byCode_ = index == 0;
        // Either branch reloads exactly once: with text present, clear() triggers the reload
        // through textChanged.
        if (searchEdit_->text().isEmpty())
            reload();
        else
            searchEdit_->clear(); // reloads the list through textChanged
    });
    // Each keystroke runs the search again, so the list always matches the text.
    connect(searchEdit_, &QLineEdit::textChanged, this, [this] { reload(); });
    connect(grid_, &QTableWidget::cellDoubleClicked, this, &TFrm_Localizar::choose);
    searchEdit_->installEventFilter(this);
    grid_->installEventFilter(this);

    if (parent) // centred on the main window
        move(parent->window()->geometry().center() - rect().center());
}

// Defined here, where CodeSearch is a complete type, so the unique_ptr can delete it.
TFrm_Localizar::~TFrm_Localizar() = default;

void TFrm_Localizar::setKind(int kind) {
    kind_ = kind;
    // The CharacterOfAttendance list cannot be filtered: mode and search are disabled and only the
    // grid is usable.
    const bool fixed = kind == CharacterOfAttendance;
    modeCombo_->setEnabled(!fixed);
    searchEdit_->setEnabled(!fixed);
    const QString caption = searchCaption(kind);
    // An empty caption keeps the title "Localizar".
    if (!caption.isEmpty())
        setWindowTitle(caption);
    reload();
}

void TFrm_Localizar::reload() {
    grid_->setRowCount(0);
    const std::vector<SearchRow> rows = search_->rows(
        kind_, byCode_ ? SearchMode::Code : SearchMode::Description, searchEdit_->text());
    for (const SearchRow &r : rows) {
        const int row = grid_->rowCount();
        grid_->insertRow(row);
        auto *code = new QTableWidgetItem(r.code);
        // The value returned by choose() is stored apart from the displayed code, and the two may
        // differ.
        code->setData(Qt::UserRole, r.value);
        grid_->setItem(row, 0, code);
        grid_->setItem(row, 1, new QTableWidgetItem(r.description));
    }
    fitColumnsToContents(grid_, {0, kDescriptionWidth});
    // In the fixed list no row is preselected, so F2 or Enter do nothing until the user picks a
    // row.
    if (kind_ != int(SearchKind::CharacterOfAttendance) && grid_->rowCount() > 0)
        grid_->setCurrentCell(0, 0);
}

void TFrm_Localizar::choose() {
    const int row = grid_->currentRow();
    // With no current row, the dialog stays open.
    if (row < 0 || !grid_->item(row, 0))
        return;
    result_ = grid_->item(row, 0)->data(Qt::UserRole).toString();
    accept();
}

void TFrm_Localizar::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // What the user types goes into the search; the fixed list has none.
    if (searchEdit_->isEnabled())
        searchEdit_->setFocus();
    else
        grid_->setFocus();
}

void TFrm_Localizar::keyPressEvent(QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_F2:
        choose();
        return;
    case Qt::Key_Escape:
        reject();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Swallowed so that QDialog does not act on Enter here.
        return; // Enter chooses only from the search and the list
    default:
        QDialog::keyPressEvent(event);
    }
}

bool TFrm_Localizar::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        // A true return consumes the key; false lets the widget handle it.
        if (watched == searchEdit_)
            return searchKey(k);
        if (watched == grid_)
            return gridKey(k);
    }
    return QDialog::eventFilter(watched, event);
}

// In the search: Down and PgDn go into the list, Enter chooses its current
// row as F2 does.
bool TFrm_Localizar::searchKey(QKeyEvent *k) {
    switch (k->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        choose();
        return true;
    case Qt::Key_Down:
    case Qt::Key_PageDown:
        // An empty list keeps the focus in the search and consumes the key.
        if (grid_->rowCount() == 0)
            return true;
        if (grid_->currentRow() < 0)
            grid_->setCurrentCell(0, 0);
        grid_->setFocus(Qt::TabFocusReason);
        if (k->key() == Qt::Key_PageDown)
            QCoreApplication::sendEvent(grid_, k); // a page further, as in the list
        return true;
    default:
        return false;
    }
}

// In the list: Enter chooses, Up on the first row goes back to the search,
// and a typed character goes on the end of the search text.
bool TFrm_Localizar::gridKey(QKeyEvent *k) {
    switch (k->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        choose();
        return true;
    case Qt::Key_Up:
        // Above the first row, or with the search disabled, Up is left to the grid.
        if (grid_->currentRow() > 0 || !searchEdit_->isEnabled())
            return false;
        searchEdit_->setFocus(Qt::OtherFocusReason);
        return true;
    default:
        break;
    }
    const QString typed = k->text();
    const bool character = !typed.isEmpty() && typed.at(0).isPrint() &&
                           !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (!character || !searchEdit_->isEnabled())
        return false;
    searchEdit_->setFocus(Qt::OtherFocusReason);
    searchEdit_->deselect();
    // Deselecting and moving to the end makes the character append rather than replace selected
    // text.
    searchEdit_->end(false);
    // searchKey lets the key through, so the edit inserts it and textChanged reloads the list.
    QCoreApplication::sendEvent(searchEdit_, k); // typed as the field types it
    return true;
}

QString TFrm_Localizar::search(Session &session, int kind, QWidget *parent) {
    TFrm_Localizar dialog(session, parent);
    dialog.setKind(kind);
    // The result of exec() is not checked; choice() is read whichever way the dialog closed.
    dialog.exec();
    return dialog.choice().trimmed();
}

} // namespace zem
