#include "entry/ui/sheet_listing.h"
#include "core/prompter.h"
#include "core/session.h"
#include "platform/fb/db_error.h"
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSet>
#include <QStatusBar>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

namespace zem {

SheetListing::SheetListing(Session &session, Prompter &prompter, SheetListingKind kind,
                           OpenCells openSheet, QWidget *parent)
    : QDialog(parent), session_(session), store_(session), prompter_(prompter),
      kind_(std::move(kind)), openSheet_(std::move(openSheet)) {
    setObjectName(kind_.objectName);
    setWindowTitle(kind_.caption);
    // Wide enough for the window manager to show the whole caption beside
    // its icon and buttons, which it draws in a bold face.
    QFont titleFont = font();
    titleFont.setBold(true);
    captionWidth_ = QFontMetrics(titleFont).horizontalAdvance(kind_.caption) + 140;
    setModal(true);
    // Only minimise and close, no resizing by maximising.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    grid_ = new QTableWidget(0, columns(), this);
    grid_->setObjectName(QStringLiteral("ZEM_StringGrid"));
    QFont gridFont = grid_->font();
    gridFont.setPointSize(16);
    grid_->setFont(gridFont);
    grid_->setHorizontalHeaderLabels(kind_.headers);
    grid_->verticalHeader()->hide();
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setTabKeyNavigation(false);
    grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid_->horizontalHeader()->setStretchLastSection(false);

    button1_ = new QPushButton(QStringLiteral("Inclusão"), this);
    button1_->setObjectName(QStringLiteral("Button1"));
    button2_ = new QPushButton(QStringLiteral("Saida"), this);
    button2_->setObjectName(QStringLiteral("Button2"));

    auto *status =
        new QLabel(QStringLiteral("ENTER-Alteração DEL-Exclusão INS-Inclusão ESC-Saida"), this);
    status->setObjectName(QStringLiteral("StatusLine"));
    auto *statusBar = new QStatusBar(this);
    statusBar->setObjectName(QStringLiteral("StatusBar1"));
    statusBar->setSizeGripEnabled(false);
    statusBar->addWidget(status, 1);

    auto *panel = new QHBoxLayout;
    panel->addStretch();
    panel->addWidget(button1_);
    panel->addWidget(button2_);
    panel->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(grid_, 1);
    layout->addLayout(panel);
    layout->addWidget(statusBar);

    connect(button1_, &QPushButton::clicked, this, &SheetListing::newSheet);
    connect(button2_, &QPushButton::clicked, this, &QDialog::reject);
    connect(grid_, &QTableWidget::cellDoubleClicked, this, [this] { openCurrent(); });

    // The screen sees every key before the control that has the focus.
    for (QWidget *w : {static_cast<QWidget *>(grid_), static_cast<QWidget *>(button1_),
                       static_cast<QWidget *>(button2_), static_cast<QWidget *>(this)})
        w->installEventFilter(this);

    connect(grid_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &SheetListing::readMoreAtEnd);
    connect(grid_->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            &SheetListing::readMoreAtEnd);

    fill();
    grid_->setFocus();
}

// The grid outlives the listing's own members (its widgets go with the
// dialog's base), so its scroll bar no longer asks for pages.
SheetListing::~SheetListing() {
    grid_->verticalScrollBar()->disconnect(this);
}

namespace {

// Sheets read at a time: more than a screen holds, so that the first page
// fills the grid and the next is read only when the grid is scrolled to its
// end.
constexpr int kPageSheets = 100;

} // namespace

void SheetListing::fill() {
    const QScopedValueRollback<bool> reading(reading_, true);
    const int keepRow = grid_->currentRow();
    const int keepColumn = grid_->currentColumn();
    grid_->setUpdatesEnabled(false);
    grid_->clearContents();
    grid_->setRowCount(0);
    resumeAfter_.clear();
    complete_ = false;
    startWidths();
    // The row the user was on stays in reach when the list is read again.
    do
        appendPage();
    while (!complete_ && grid_->rowCount() <= keepRow);
    applyWidths();
    grid_->setCurrentCell(std::clamp(keepRow, 0, grid_->rowCount() - 1),
                          std::clamp(keepColumn, 0, columns() - 1));
    grid_->setUpdatesEnabled(true);
}

void SheetListing::startWidths() {
    // Columns are at least their designed widths and never cut a header or
    // a cell at the font in use.
    const QFontMetrics cellMetrics(grid_->font());
    const QFontMetrics headerMetrics(grid_->horizontalHeader()->font());
    cellMargin_ = 2 * grid_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid_) +
                  cellMetrics.averageCharWidth();
    widths_.assign(size_t(columns()), 0);
    measured_.assign(size_t(columns()), {});
    for (int c = 0; c < columns(); ++c)
        widths_[size_t(c)] =
            std::max(kind_.minimumWidths[size_t(c)],
                     headerMetrics.horizontalAdvance(grid_->horizontalHeaderItem(c)->text()) +
                         2 * cellMargin_);
}

void SheetListing::appendPage() {
    const bool pending = session_.inTransaction();
    const SheetPage page = store_.listSheetPage(kind_.origin, resumeAfter_, kPageSheets);
    // The listing sits open while the clerk looks for a sheet: a
    // transaction it began only to read ends at once, so that the idle
    // listing holds back nothing of the server's.
    if (!pending && session_.inTransaction())
        session_.commit();
    resumeAfter_ = page.last;
    complete_ = !page.more;

    const int columnCount = columns();
    int row = grid_->rowCount();
    grid_->setRowCount(row + int(page.sheets.size()) + (complete_ ? 1 : 0));
    const QFontMetrics cellMetrics(grid_->font());
    // The model's change signal for each of the many cells only asks the
    // grid to repaint; the grid is repainted once at the end.
    grid_->model()->blockSignals(true);
    for (const QStringList &cells : page.sheets) {
        for (int c = 0; c < columnCount; ++c) {
            const QString &text = cells.value(c);
            grid_->setItem(row, c, new QTableWidgetItem(text));
            // Most cells repeat a few texts (establishments, competences,
            // sheet numbers), so each distinct text is measured once.
            if (!measured_[size_t(c)].contains(text)) {
                measured_[size_t(c)].insert(text);
                widths_[size_t(c)] =
                    std::max(widths_[size_t(c)], cellMetrics.horizontalAdvance(text) + cellMargin_);
            }
        }
        ++row;
    }
    if (complete_)
        for (int c = 0; c < columnCount; ++c)
            grid_->setItem(row, c, new QTableWidgetItem(QStringLiteral(" ")));
    grid_->model()->blockSignals(false);
    grid_->viewport()->update();
}

void SheetListing::applyWidths() {
    int total = 0;
    for (int c = 0; c < columns(); ++c) {
        if (grid_->columnWidth(c) != widths_[size_t(c)])
            grid_->setColumnWidth(c, widths_[size_t(c)]);
        total += widths_[size_t(c)];
    }
    grid_->setMinimumWidth(total + 2 * grid_->frameWidth() +
                           grid_->verticalScrollBar()->sizeHint().width());
    fitWindow();
}

void SheetListing::readMoreAtEnd() {
    // As the grid's own model would be asked for more rows: when the grid is
    // scrolled to its end, or its rows do not fill it.
    const QScrollBar *bar = grid_->verticalScrollBar();
    if (complete_ || reading_ || bar->value() < bar->maximum())
        return;
    const QScopedValueRollback<bool> reading(reading_, true);
    try {
        appendPage();
    } catch (const Error &e) {
        prompter_.error(e.text());
        return;
    }
    applyWidths();
}

void SheetListing::fitWindow() {
    // The window grows with its columns (a sheet saved with a wider CBO or
    // NHI, say), so that every column stays whole.
    layout()->invalidate();
    setMinimumWidth(std::max(captionWidth_, layout()->totalMinimumSize().width()));
}

QStringList SheetListing::currentCells() const {
    QStringList cells;
    const int row = grid_->currentRow();
    for (int c = 0; c < columns(); ++c) {
        const QTableWidgetItem *item = row < 0 ? nullptr : grid_->item(row, c);
        cells << (item ? item->text() : QString());
    }
    return cells;
}

void SheetListing::openCurrent() {
    const QTableWidgetItem *item = grid_->currentItem();
    if (!item || item->text().trimmed().isEmpty())
        return;
    openSheet_(currentCells());
    fill();
}

void SheetListing::newSheet() {
    openSheet_({});
    fill();
}

void SheetListing::deleteCurrent() {
    const QStringList cells = currentCells();
    for (const QString &cell : cells)
        if (cell.trimmed().isEmpty())
            return;
    if (!prompter_.confirm(kind_.deletionQuestion(cells)))
        return;
    // On a database failure (another workstation holding the sheet, say)
    // the store has undone the deletion and the grid keeps its rows; the
    // server's text is shown here rather than thrown through the toolkit's
    // key handling.
    try {
        store_.deleteSheet(kind_.origin, cells);
    } catch (const Error &e) {
        prompter_.error(e.text());
        return;
    }
    fill();
}

bool SheetListing::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Escape:
            reject();
            return true;
        case Qt::Key_Insert:
            newSheet();
            return true;
        case Qt::Key_Delete:
            deleteCurrent();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (watched == grid_) {
                openCurrent();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace zem
