#include "entry/ui/individualised_sheet_screen.h"
#include "core/app_state.h"
#include "core/prompter.h"
#include "core/session.h"
#include "entry/individualised_line_checks.h"
#include "entry/sheet_store.h"
#include "entry/ui/entry_fields.h"
#include "entry/ui/individualised_line_dialog.h"
#include "entry/ui/sheet_header_form.h"
#include "reference/live_reference_data.h"
#include "rules/text_helpers.h"
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace zem {

namespace {

// Put in place of an empty general flag in inclui_campos.
const QString kZero = QStringLiteral("0");
// Column 0 holds the line number; columns 1 to kLineCells hold the cellsOf texts in order.
constexpr int kColumns = kLineCells + 1;
// The Dt.Nasc column, made current when a line has a negative age.
constexpr int kBirthDateColumn = 3;
// The designed widths; a column is widened when its header or a cell needs more.
constexpr int kMinimumWidths[kColumns] = {32,  204, 278, 81, 64,  131, 100,
                                          128, 111, 65,  90, 197, 182, 64};
// The widest text each fixed-format column can hold.
const char *const kWidestFixed[kColumns] = {
    "20",         "888888888888888", "", "88/88/8888", "M", "888888", "88/88/8888",
    "8888888888", "888888",          "", "88",         "",  "",       "8888"};

// ZEI_StringGridDrawCell: a flagged cell has a red background and white
// text, selected or not; the line-number column looks fixed.  Every cell's
// text is laid out by the style, so red and plain cells line up.
class LineCellDelegate : public QStyledItemDelegate {
  public:
    // flagged is asked only for cells outside column 0.
    LineCellDelegate(std::function<bool(int row, int column)> flagged, QObject *parent)
        : QStyledItemDelegate(parent), flagged_(std::move(flagged)) {}

  protected:
    // Column 0 always gets button colours, and a flagged cell gets red and white; any other cell
    // keeps the default style, selection highlight included.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        QColor background, text;
        if (index.column() == 0) {
            background = option->palette.color(QPalette::Button);
            text = option->palette.color(QPalette::ButtonText);
        } else if (flagged_(index.row(), index.column())) {
            background = Qt::red;
            text = Qt::white;
        } else {
            return;
        }
        // Without clearing the selected state, a selected row's highlight would paint over the red
        // or button colours.
        option->state &= ~QStyle::State_Selected;
        option->backgroundBrush = background;
        option->palette.setColor(QPalette::Text, text);
    }

  private:
    std::function<bool(int, int)> flagged_;
};

} // namespace

TFCad_ZEI::TFCad_ZEI(Session &session, Prompter &prompter, const AppState &state, QWidget *parent)
    : SheetScreenBase(SheetHeaderForm::Kind::Individualised, session, prompter, state, parent) {
    setObjectName(QStringLiteral("FCad_ZEI"));
    setWindowTitle(QStringLiteral("Boletim de Produção Ambulatorial Individualizada - ZEM-I"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    setWindowState(windowState() | Qt::WindowMaximized);
    // This is the default editor, the TF_cad_Seq_ZEI dialog parented to this screen; setLineEditor
    // can replace it.
    lineEditor_ = [this](const IndividualisedLine &line, const LineDialogContext &context) {
        return TF_cad_Seq_ZEI::edit(session_, prompter_, state_, line, context, this);
    };
    buildForm();
}

void TFCad_ZEI::buildGrid() {
    // The row count is fixed; rows are never added or removed, so every line n from 1 to
    // kSheetLines has an item row.
    grid_ = new QTableWidget(kSheetLines, kColumns, this);
    grid_->setObjectName(QStringLiteral("ZEI_StringGrid"));
    QFont gridFont = grid_->font();
    // A fixed pixel size makes the row height set below independent of the screen's DPI.
    gridFont.setPixelSize(16);
    grid_->setFont(gridFont);
    grid_->setHorizontalHeaderLabels(
        {QStringLiteral("Seq"), QStringLiteral("NHI Usuário"), QStringLiteral("Nome "),
         QStringLiteral("Dt.Nasc"), QStringLiteral("Sexo"), QStringLiteral("Munic.Residencia"),
         QStringLiteral("Dt.Atendimento"), QStringLiteral("Procedimento"), QStringLiteral("QTD."),
         QStringLiteral("CID"), QStringLiteral("Car.Atend."), QStringLiteral("Num.Autorização"),
         QStringLiteral("Raça/Cor"), QStringLiteral("Etnia")});
    grid_->verticalHeader()->hide();
    // Rows are the font height plus 8 pixels, so a 19-pixel font height gives 27-pixel rows.
    grid_->verticalHeader()->setDefaultSectionSize(QFontMetrics(gridFont).height() + 8);
    // With fixed sections, column widths change only through fitColumns.
    grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid_->horizontalHeader()->setStretchLastSection(false);
    // No cell can be edited in place: lines are typed only in the line dialog.
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    // With Tab navigation off, Tab leaves the grid along the chained tab order instead of moving
    // between cells.
    grid_->setTabKeyNavigation(false);
    grid_->setItemDelegate(new LineCellDelegate(
        [this](int row, int column) {
            // The range check guards lines_ against rows the view may ask about outside 0 to
            // kSheetLines-1.
            return row >= 0 && row < kSheetLines && cellFlagged(lines_[row], column);
        },
        grid_));
    for (int r = 0; r < kSheetLines; ++r) {
        // Column 0 is written only here; showLine starts at column 1.
        grid_->setItem(r, 0, new QTableWidgetItem(QString::number(r + 1)));
        for (int c = 1; c < kColumns; ++c)
            grid_->setItem(r, c, new QTableWidgetItem);
    }
    // The grid stays disabled until a load is accepted, and editLine refuses to open a dialog on a
    // disabled grid.
    grid_->setEnabled(false);
    // The grid's key events reach this screen's event filter, where Enter and Delete are handled.
    grid_->installEventFilter(this);
    connect(grid_, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { editLine(row + 1, false); });
    // fitColumns reads every item's text, so it must run after all items exist.
    fitColumns();
}

void TFCad_ZEI::buildForm() {
    buildGrid();

    makeSaveAndExitButtons();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1_);
    buttons->addWidget(Saida_Button_);
    buttons->addStretch();

    QStatusBar *status = makeStatusBar(
        QStringLiteral(" F4 - Grava   ESC - Sai   ENTER - Inclui/Altera  - DEL - Apaga Linha"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(header_);
    layout->addWidget(grid_, 1);
    layout->addLayout(buttons);
    layout->addWidget(status);

    // Tab goes from the two buttons through the header edits, in the form's order, to the grid.
    std::vector<QWidget *> chain{Button1_, Saida_Button_};
    for (QLineEdit *e : header_->edits())
        chain.push_back(e);
    chain.push_back(grid_);
    chainTabOrder(chain);
    installEventFilter(this);
    headerEdit(IndividualisedHeaderField::Establishment)->setFocus();
}

void TFCad_ZEI::presetHeader(const QString &establishment, const QString &month,
                             const QString &year, const QString &sheet,
                             const QString &professionalNhi, const QString &cbo) {
    // A blank preset (a new sheet) leaves the field empty, ready for typing.
    header_->preset(establishment.trimmed(), month.trimmed(), year.trimmed(), sheet.trimmed(),
                    professionalNhi.trimmed(), cbo.trimmed());
}

// Empties every line, which also refits the columns and repaints.
void TFCad_ZEI::resetLines() {
    clearLines();
}

void TFCad_ZEI::newSheetStarted() {
    // The focus is queued, so it takes effect after the current event.
    focus_.later(headerEdit(IndividualisedHeaderField::Establishment));
}

IndividualisedHeader TFCad_ZEI::header() const {
    return header_->typed();
}

// ---- Grid -------------------------------------------------------------------

void TFCad_ZEI::setLine(int n, const IndividualisedLine &line) {
    // n is 1-based and not checked here; every caller keeps it within 1 to kSheetLines.
    lines_[n - 1] = line;
    showLine(n);
}

void TFCad_ZEI::clearLines() {
    for (int n = 1; n <= kSheetLines; ++n)
        clearLine(n);
}

void TFCad_ZEI::clearLine(int n) {
    setLine(n, IndividualisedLine{});
}

void TFCad_ZEI::showLine(int n) {
    // Cell c-1 of cellsOf goes to column c, past the line-number column.
    const QStringList cells = cellsOf(lines_[n - 1]);
    for (int c = 1; c < kColumns; ++c)
        grid_->item(n - 1, c)->setText(cells[c - 1]);
    // Each line refits every column, so clearLines refits kSheetLines times.
    fitColumns();
    // A wider column may have pushed the current cell out of sight.
    if (grid_->currentRow() == n - 1)
        grid_->scrollTo(grid_->currentIndex());
    // The repaint makes the delegate re-read the flags even when no text changed.
    grid_->viewport()->update();
}

void TFCad_ZEI::showCell(int n, int column) {
    grid_->setCurrentCell(n - 1, column);
    grid_->scrollToItem(grid_->item(n - 1, column));
}

// A column's width is the largest of its minimum, its header plus two margins, its widest fixed
// text plus one margin, and each cell's text plus one margin.
void TFCad_ZEI::fitColumns() {
    const QFontMetrics cell(grid_->font());
    const QFontMetrics head(grid_->horizontalHeader()->font());
    // With a 1-pixel focus margin and an average character width of 8, the margin is 10, so a
    // 60-pixel header needs 80 pixels.
    const int margin =
        2 * grid_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid_) +
        cell.averageCharWidth();
    for (int c = 0; c < kColumns; ++c) {
        int width =
            std::max(kMinimumWidths[c],
                     head.horizontalAdvance(grid_->horizontalHeaderItem(c)->text()) + 2 * margin);
        width =
            std::max(width, cell.horizontalAdvance(QString::fromLatin1(kWidestFixed[c])) + margin);
        for (int r = 0; r < kSheetLines; ++r)
            width = std::max(width, cell.horizontalAdvance(grid_->item(r, c)->text()) + margin);
        // A width is set only when it changes, so an unchanged column causes no relayout.
        if (grid_->columnWidth(c) != width)
            grid_->setColumnWidth(c, width);
    }
}

void TFCad_ZEI::inclui_campos(const QString &seq, const QString &patientNhi, const QString &name,
                              const QString &sex, const QString &birthDate,
                              const QString &municipality, const QString &attendanceDate,
                              const QString &procedure, qint64 quantity, const QString &cid,
                              const QString &caten, const QString &authorisation,
                              const QString &procedureFlag, const QString &quantityFlag,
                              const QString &generalFlag, const QString &catenFlag,
                              const QString &municipalityFlag, const QString &cidFlag,
                              const QString &raceColour, const QString &ethnicity) {
    bool ok = false;
    const int n = seq.trimmed().toInt(&ok);
    if (!ok || n < 1 || n > kSheetLines)
        return;
    IndividualisedLine l;
    l.patientNhi = patientNhi;
    l.name = name;
    l.birthDate = birthDate;
    l.sex = sex;
    l.municipality = municipality;
    l.attendanceDate = attendanceDate;
    l.procedure = procedure;
    // The quantity is stored as its decimal text, as the grid shows it.
    l.quantity = QString::number(quantity);
    l.cid = cid;
    l.caten = caten;
    l.authorisation = authorisation;
    // The race/colour code arrives as a code and is stored as its label.
    l.raceColour = raceColourLabel(raceColour);
    l.ethnicity = ethnicity;
    l.procedureFlag = procedureFlag;
    l.quantityFlag = quantityFlag;
    l.generalFlag = generalFlag.isEmpty() ? kZero : generalFlag;
    l.catenFlag = catenFlag;
    l.municipalityFlag = municipalityFlag;
    l.cidFlag = cidFlag;
    setLine(n, l);
}

void TFCad_ZEI::editLine(int n, bool chain) {
    const auto &loaded = header_->loaded();
    // editing_ blocks a second dialog while one is open, for instance a queued chain step arriving
    // during the modal dialog.
    if (editing_ || n < 1 || n > kSheetLines || !grid_->isEnabled() || !loaded || !lineEditor_)
        return;
    // The lines belong to the loaded sheet, whatever the header shows now.
    LineDialogContext context;
    context.row = n;
    context.professionalNhi = loaded->professionalNhi;
    context.professionalCbo = loaded->cbo;
    context.competence = loaded->competence;
    // The previous patient is taken from the lines above n, as the grid holds them now.
    context.previous = previousPatient(lines_, n);
    editing_ = true;
    std::optional<IndividualisedLine> confirmed;
    // The catch clears editing_ before rethrowing; otherwise one failing dialog would block every
    // later one.
    try {
        confirmed = lineEditor_(lines_[n - 1], context);
    } catch (...) {
        editing_ = false;
        throw;
    }
    editing_ = false;
    // A dialog left with Esc changes nothing and ends the chain.
    if (!confirmed)
        return;
    setLine(n, *confirmed);
    if (chain && n < kSheetLines) {
        // Grid row n is line n+1; moving there keeps the column and satisfies the current-row
        // check of the queued call.
        grid_->setCurrentCell(n, std::max(grid_->currentColumn(), 0));
        queueLineDialog(n + 1);
    }
}

void TFCad_ZEI::queueLineDialog(int n) {
    // As an Enter key press sent to the grid would be: handled after the
    // current event, on the grid.
    QMetaObject::invokeMethod(
        this,
        [this, n] {
            // The chain stops if the screen was hidden, the grid disabled, or the current row
            // moved away from line n in the meantime.
            if (!isVisible() || !grid_->isEnabled() || grid_->currentRow() != n - 1)
                return;
            grid_->setFocus(Qt::OtherFocusReason);
            editLine(n, true);
        },
        Qt::QueuedConnection);
}

// ---- Load and save -------------------------------------------------------------

HeaderFault TFCad_ZEI::loadFault() const {
    // The header is checked as typed, against the application's competence.
    return checkHeaderForLoad(header(), state_.competence);
}

void TFCad_ZEI::loadRefused() {
    // The header can then be corrected, even when it was preset.
    setLinesEnabled(false);
    header_->setFieldsEnabled(true);
}

void TFCad_ZEI::clearLinesForLoad() {
    // The grid is enabled before the clear, ready for the stored lines.
    setLinesEnabled(true);
    clearLines();
}

void TFCad_ZEI::readStoredLines() {
    // stored_ keeps everything this read returned, including the flag that the stored sheet had
    // more lines than fit.
    stored_ = store_->loadIndividualised(header().key(), state_.competence);
}

void TFCad_ZEI::showStoredLines() {
    // Each stored line's seq picks its row, so a line with an invalid seq is dropped and a
    // repeated seq overwrites the earlier line.
    for (const IndividualisedStoredLine &s : stored_.lines) {
        const IndividualisedLine l = lineFromStored(s);
        inclui_campos(s.seq, l.patientNhi, l.name, l.sex, l.birthDate, l.municipality,
                      l.attendanceDate, l.procedure, s.quantity, l.cid, l.caten, l.authorisation,
                      l.procedureFlag, l.quantityFlag, l.generalFlag, l.catenFlag,
                      l.municipalityFlag, l.cidFlag, s.raceColour, l.ethnicity);
    }
    if (stored_.moreThanLimit)
        prompter_.plain(
            QStringLiteral("ATENÇÃO :O ZEM limita em até 20 linhas a produção de ZEM-I\r\r"
                           "apenas as 20 primeiras linhas foram lidas, o restante sera "
                           "excluido.\r\r"
                           "o TUK aceita mais de as 20 linhas do formulario, apenas o ZEM não "
                           "aceita"));
}

void TFCad_ZEI::linesLoaded() {
    // The copy is taken after every stored line is shown, so unchanged lines compare equal at save
    // time.
    loadedLines_ = lines_;
    grid_->setCurrentCell(0, 1);
    focus_.later(grid_);
    queueLineDialog(1);
}

void TFCad_ZEI::setLinesEnabled(bool enabled) {
    grid_->setEnabled(enabled);
}

bool TFCad_ZEI::linesChangedSinceLoad() const {
    return lines_ != loadedLines_;
}

HeaderFault TFCad_ZEI::saveFault() {
    using H = IndividualisedHeaderField;
    // checkHeaderForSave is told which header edits are enabled; the year edit's state is not
    // passed.
    const auto enabled = [this](H field) { return headerEdit(field)->isEnabled(); };
    HeaderFieldsEnabled judged;
    judged.establishment = enabled(H::Establishment);
    judged.professionalNhi = enabled(H::ProfessionalNhi);
    judged.cbo = enabled(H::Cbo);
    judged.month = enabled(H::Month);
    judged.sheet = enabled(H::Sheet);
    return checkHeaderForSave(*ref_, header(), judged, state_.competence);
}

bool TFCad_ZEI::linesReadyToSave() {
    // firstNegativeAge answers 0 when no age is negative, otherwise the 1-based line. It uses the
    // loaded sheet's competence, not the typed one, so a loaded sheet is required here.
    if (const int n = firstNegativeAge(lines_, header_->loaded()->competence)) {
        showCell(n, kBirthDateColumn);
        prompter_.error(QStringLiteral("Idade do usuario da linha ") + Zeros_Esquerda(n, 2) +
                        QStringLiteral("inválido!"));
        return false;
    }
    return true;
}

void TFCad_ZEI::writeLines() {
    // The items are built from the loaded header, not from what the header fields now show.
    store_->saveSheet(itemsFor(*header_->loaded(), lines_), state_.competence);
}

// ---- Keys -------------------------------------------------------------------

std::optional<bool> TFCad_ZEI::lineKey(QWidget *target, QKeyEvent *e) {
    // true means the key was consumed; nullopt leaves it to the base, as plain F4 is.
    switch (e->key()) {
    case Qt::Key_F4:
        // Alt+F4 is the window's: it saves nothing.
        if (e->modifiers() & Qt::AltModifier)
            return true;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (target == grid_) {
            // Enter edits the current line with chaining; with no current row the line is 0 and
            // editLine ignores it.
            editLine(grid_->currentRow() + 1, true);
            return true;
        }
        break;
    case Qt::Key_Delete:
        // Delete empties the current line without asking; a current row of -1 means there is none.
        if (target == grid_ && grid_->currentRow() >= 0) {
            clearLine(grid_->currentRow() + 1);
            return true;
        }
        break;
    default:
        break;
    }
    return std::nullopt;
}

} // namespace zem
