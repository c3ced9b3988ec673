/*
 * Builds a modal dialog that lists the duplicate groups still waiting in staging, in two read-only
 * grids: one for consolidated bulletins and one for individualised ones. It also saves the lines
 * that are not duplicates when the user asks. refresh() empties both grids, fills them from
 * duplicateGroups() for each kind, and enables Gravar only when some group exists. With no staged
 * lines at all, it leaves the grids empty and Gravar off. The constructor builds every widget
 * before calling refresh(), then focuses the first grid that has rows, or Saida when both are
 * empty. BtnGravarClick clears the grids, saves, reports the result or the error, and refreshes
 * either way.
 */
#include "duplicate_review_screen.h"
#include "core/prompter.h"
#include "core/ui/busy_run.h"
#include "core/ui/enter_moves_on.h"
#include "import/duplicate_review.h"
#include "platform/fb/db_error.h"
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

namespace zem {

namespace {

struct Column {
    const char *title;
    int width; // pixels, at least; wider when the title needs it
};

// Makes a read-only grid that selects one whole row and has no row numbers. Each column takes the
// larger of its given width and its title's width plus a margin. For example, a header margin
// metric of 4 gives a margin of 2*4+8=16, so a 90-pixel title over a 74-pixel column makes the
// column 106 wide. The minimum width is the sum of the columns, plus both frames and one
// scrollbar, so every column fits beside a vertical scrollbar.
QTableWidget *groupGrid(const char *name, const std::vector<Column> &columns, QWidget *parent) {
    auto *grid = new QTableWidget(0, int(columns.size()), parent);
    grid->setObjectName(QString::fromLatin1(name));
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab leaves the grid instead of stepping through its cells, so the keyboard can reach the
    // other grid and the buttons.
    grid->setTabKeyNavigation(false);
    grid->verticalHeader()->hide();
    QHeaderView *header = grid->horizontalHeader();
    header->setDefaultAlignment(Qt::AlignCenter);
    header->setStretchLastSection(false);
    const QFontMetrics fm(header->font());
    const int margin = 2 * grid->style()->pixelMetric(QStyle::PM_HeaderMargin) + 8;
    int total = 0;
    for (int c = 0; c < int(columns.size()); ++c) {
        const QString title = QString::fromUtf8(columns[size_t(c)].title);
        grid->setHorizontalHeaderItem(c, new QTableWidgetItem(title));
        const int width = qMax(columns[size_t(c)].width, fm.horizontalAdvance(title) + margin);
        grid->setColumnWidth(c, width);
        total += width;
    }
    grid->setMinimumWidth(total + 2 * grid->frameWidth() +
                          grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    return grid;
}

// Writes one row per group, in the given order: the five key fields, then for the individualised
// grid the two extra fields, then the total. The cell count (6 or 8) must match the columns
// groupGrid made for that grid. setRowCount replaces whatever rows the grid had.
void fill(QTableWidget *grid, const std::vector<DuplicateGroup> &groups, bool individualised) {
    grid->setRowCount(int(groups.size()));
    for (int r = 0; r < int(groups.size()); ++r) {
        const DuplicateGroup &g = groups[size_t(r)];
        QStringList cells{g.org, g.uid, g.cmp, g.flh, g.seq};
        if (individualised)
            cells << g.nhimed << g.cbo;
        cells << QString::number(g.total);
        for (int c = 0; c < cells.size(); ++c)
            grid->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
}

} // namespace

TFrmIportacaoDuplicada::TFrmIportacaoDuplicada(Session &session, Prompter &prompter,
                                               QWidget *parent)
    : QDialog(parent), session_(session), prompter_(prompter) {
    setObjectName(QStringLiteral("FrmIportacaoDuplicada"));
    setWindowTitle(QStringLiteral("Lista de Items Duplicados na Iportação"));
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    auto *info = new QLabel(
        QStringLiteral("Todos os Itens Importados, ainda estão pendentes por causa da duplicações "
                       "no arquivo. \n"
                       "* Á coluna total, informa Quantas vezes a linha esta duplicada, no "
                       "arquivo.\n"
                       "O Sistema permite gravar apenas a primeira linha de cada duplicidade."),
        this);
    info->setObjectName(QStringLiteral("Memo1"));
    info->setAutoFillBackground(true);
    QPalette pale = info->palette();
    // The pale tint needs setAutoFillBackground above, or the label would not paint its window
    // colour.
    pale.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xE1));
    pale.setColor(QPalette::WindowText, Qt::black);
    info->setPalette(pale);
    info->setMargin(6);

    // Six columns, matching the cells fill() writes when individualised is false.
    consolidated_ = groupGrid("DBGrid2",
                              {{"Tipo de Formulario", 120},
                               {"ESTB", 109},
                               {"CMP - Comp do proc", 131},
                               {"Núm da folha", 106},
                               {"Núm. sequencial", 111},
                               {"Total ", 101}},
                              this);
    // Eight columns, matching fill(..., true); index 5 is the column widened just below.
    individualised_ = groupGrid("DBGrid1",
                                {{"Tipo de Formulario", 109},
                                 {"ESTB", 74},
                                 {"CMP - Comp do proc", 124},
                                 {"N.folha", 52},
                                 {"N.Seq.", 47},
                                 {"NHI Profiss.", 142},
                                 {"CBO", 61},
                                 {"TOTAL", 64}},
                                this);
    // The NHI number must show whole, fifteen digits.
    individualised_->setColumnWidth(
        5, qMax(individualised_->columnWidth(5),
                individualised_->fontMetrics().horizontalAdvance(QString(15, u'0')) + 12));

    saveButton_ = new QPushButton(QStringLiteral("&Gravar"), this);
    saveButton_->setObjectName(QStringLiteral("BtnGravar"));
    exitButton_ = new QPushButton(QStringLiteral("&Saida"), this);
    exitButton_->setObjectName(QStringLiteral("BtnSair"));
    // A focused button does not become the dialog's default, so Enter does not press Gravar or
    // Saida by itself.
    for (QPushButton *b : {saveButton_, exitButton_})
        b->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(saveButton_);
    buttons->addWidget(exitButton_);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(info);
    layout->addWidget(consolidated_, 1);
    layout->addWidget(individualised_, 1);
    layout->addLayout(buttons);
    // The dialog takes exactly the layout's size, so the grids' minimum heights below set how tall
    // it is.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    consolidated_->setMinimumHeight(180);
    individualised_->setMinimumHeight(180);

    connect(saveButton_, &QPushButton::clicked, this, &TFrmIportacaoDuplicada::BtnGravarClick);
    connect(exitButton_, &QPushButton::clicked, this, &QDialog::reject);
    enterPressesButtons(this);

    // Must run before choosing the focus, because the row counts it leaves decide which widget
    // gets it.
    refresh();
    // The first list with groups to read; with none, the way out.
    QWidget *first = consolidated_->rowCount() > 0     ? static_cast<QWidget *>(consolidated_)
                     : individualised_->rowCount() > 0 ? static_cast<QWidget *>(individualised_)
                                                       : static_cast<QWidget *>(exitButton_);
    // Only a grid gets a current cell; Saida is just focused.
    if (auto *grid = qobject_cast<QTableWidget *>(first))
        grid->setCurrentCell(0, 0); // the row the arrows move from, shown
    first->setFocus();
}

// The grids are emptied before anything is read, so an early return or a throw leaves them blank
// rather than stale.
void TFrmIportacaoDuplicada::refresh() {
    consolidated_->setRowCount(0);
    individualised_->setRowCount(0);
    if (!stagingHasLines(session_)) {
        saveButton_->setEnabled(false);
        return;
    }
    const std::vector<DuplicateGroup> zem = duplicateGroups(session_, BulletinKind::Consolidated);
    const std::vector<DuplicateGroup> zei = duplicateGroups(session_, BulletinKind::Individualised);
    fill(consolidated_, zem, false);
    fill(individualised_, zei, true);
    // Gravar is on when either kind has at least one group. Example: 0 consolidated and 2
    // individualised groups enable it.
    saveButton_->setEnabled(!zem.empty() || !zei.empty());
}

// The PausingPrompter is made outside the try, so the catch can report through it too. The grids
// are cleared before saving, so no old groups show during the run. refresh() then lists whatever
// remains staged, whether the save succeeded or threw.
void TFrmIportacaoDuplicada::BtnGravarClick() {
    PausingPrompter prompter(prompter_);
    try {
        // Scoped to the try, so it ends before the error is shown and before refresh() runs.
        BusyRun busy({saveButton_, exitButton_});
        consolidated_->setRowCount(0);
        individualised_->setRowCount(0);
        prompter.tell(saveNonDuplicates(session_));
    } catch (const Error &e) {
        // Nothing was kept: the staged lines are listed again as they were.
        prompter.error(e.text());
    }
    refresh();
}

} // namespace zem
