#include "entry/ui/individualised_sheet_screen.h"
#include "core/app_state.h"
#include "core/prompter.h"
#include "core/session.h"
#include "entry/individualised_line_checks.h"
#include "entry/sheet_store.h"
#include "entry/ui/entry_fields.h"
#include "entry/ui/individualised_line_dialog.h"
#include "platform/fb/db_error.h"
#include "reference/ui/search_dialog.h"
#include "rules/reference_data.h"
#include "rules/text_helpers.h"
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace zem {

namespace {

const QString kZero = QStringLiteral("0");
constexpr int kColumns = kLineCells + 1;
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
    LineCellDelegate(std::function<bool(int row, int column)> flagged, QObject *parent)
        : QStyledItemDelegate(parent), flagged_(std::move(flagged)) {}

  protected:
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
        option->state &= ~QStyle::State_Selected;
        option->backgroundBrush = background;
        option->palette.setColor(QPalette::Text, text);
    }

  private:
    std::function<bool(int, int)> flagged_;
};

} // namespace

TFCad_ZEI::TFCad_ZEI(Session &session, Prompter &prompter, const AppState &state, QWidget *parent)
    : QDialog(parent), session_(session), prompter_(prompter), state_(state),
      ref_(std::make_unique<LiveReferenceData>(session)),
      store_(std::make_unique<SheetStore>(session)) {
    setObjectName(QStringLiteral("FCad_ZEI"));
    setWindowTitle(QStringLiteral("Boletim de Produção Ambulatorial Individualizada - ZEM-I"));
    setModal(true);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    setWindowState(windowState() | Qt::WindowMaximized);
    search_ = [this](int kind) { return TFrm_Localizar::search(session_, kind, this); };
    lineEditor_ = [this](const IndividualisedLine &line, const LineDialogContext &context) {
        return TF_cad_Seq_ZEI::edit(session_, prompter_, state_, line, context, this);
    };
    buildForm();
    connect(qApp, &QApplication::focusChanged, this, &TFCad_ZEI::onFocusChanged);
}

TFCad_ZEI::~TFCad_ZEI() {
    // The dialog's own destructor hides it, which moves the focus: the
    // slot must not be called on a screen whose members are already gone.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

QLineEdit *TFCad_ZEI::makeEdit(const QString &name, int maxLength, bool digitsOnly, bool upperCase,
                               const QString &widest) {
    QLineEdit *e = makeEntryEdit(this, name, maxLength, digitsOnly, upperCase, widest);
    connect(e, &QLineEdit::textChanged, this, [this, e] { autoAdvance(e); });
    return e;
}

void TFCad_ZEI::buildForm() {
    const QString digit = QStringLiteral("8");
    Unidade_Edit_ = makeEdit(QStringLiteral("Unidade_Edit"), 7, true, false, digit.repeated(7));
    NHI_Edit_ = makeEdit(QStringLiteral("NHI_Edit"), 15, true, false, digit.repeated(15));
    CBO_Edit_ = makeEdit(QStringLiteral("CBO_Edit"), 6, false, true, QStringLiteral("WWWWWW"));
    CBO_Edit_->setToolTip(QStringLiteral("F1-Pesquisar"));
    Mes_Edit_ = makeEdit(QStringLiteral("Mes_Edit"), 2, true, false, digit.repeated(2));
    Ano_Edit_ = makeEdit(QStringLiteral("Ano_Edit"), 4, true, false, digit.repeated(4));
    Folha_Edit_ = makeEdit(QStringLiteral("Folha_Edit"), 3, true, false, digit.repeated(3));

    auto *head = new QHBoxLayout;
    addLabelledField(head, this, QStringLiteral("ESTB"), Unidade_Edit_, 0);
    addLabelledField(head, this, QStringLiteral("NHI Profissional"), NHI_Edit_, 24);
    addLabelledField(head, this, QStringLiteral("CBO"), CBO_Edit_, 24);
    addLabelledField(head, this, QStringLiteral("Mês/Ano"), Mes_Edit_, 24);
    addLabelledField(head, this, QStringLiteral("/"), Ano_Edit_, 0);
    addLabelledField(head, this, QStringLiteral("Folha"), Folha_Edit_, 24);
    head->addStretch();

    grid_ = new QTableWidget(kSheetLines, kColumns, this);
    grid_->setObjectName(QStringLiteral("ZEI_StringGrid"));
    QFont gridFont = grid_->font();
    gridFont.setPixelSize(16);
    grid_->setFont(gridFont);
    grid_->setHorizontalHeaderLabels(
        {QStringLiteral("Seq"), QStringLiteral("NHI Usuário"), QStringLiteral("Nome "),
         QStringLiteral("Dt.Nasc"), QStringLiteral("Sexo"), QStringLiteral("Munic.Residencia"),
         QStringLiteral("Dt.Atendimento"), QStringLiteral("Procedimento"), QStringLiteral("QTD."),
         QStringLiteral("CID"), QStringLiteral("Car.Atend."), QStringLiteral("Num.Autorização"),
         QStringLiteral("Raça/Cor"), QStringLiteral("Etnia")});
    grid_->verticalHeader()->hide();
    grid_->verticalHeader()->setDefaultSectionSize(QFontMetrics(gridFont).height() + 8);
    grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid_->horizontalHeader()->setStretchLastSection(false);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setTabKeyNavigation(false);
    grid_->setItemDelegate(new LineCellDelegate(
        [this](int row, int column) {
            return row >= 0 && row < kSheetLines && cellFlagged(lines_[row], column);
        },
        grid_));
    for (int r = 0; r < kSheetLines; ++r) {
        grid_->setItem(r, 0, new QTableWidgetItem(QString::number(r + 1)));
        for (int c = 1; c < kColumns; ++c)
            grid_->setItem(r, c, new QTableWidgetItem);
    }
    grid_->setEnabled(false);
    grid_->installEventFilter(this);
    connect(grid_, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { editLine(row + 1, false); });
    fitColumns();

    auto button = [this](const char *name, const QString &text) {
        return makeEntryButton(this, QString::fromLatin1(name), text);
    };
    Button1_ = button("Button1", QStringLiteral("&Gravar"));
    Saida_Button_ = button("Saida_Button", QStringLiteral("&Saida"));
    connect(Button1_, &QPushButton::clicked, this, &TFCad_ZEI::Grava_ZEM);
    connect(Saida_Button_, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1_);
    buttons->addWidget(Saida_Button_);
    buttons->addStretch();

    auto *status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar1"));
    status->setSizeGripEnabled(false);
    auto *statusText = new QLabel(
        QStringLiteral(" F4 - Grava   ESC - Sai   ENTER - Inclui/Altera  - DEL - Apaga Linha"),
        status);
    statusText->setObjectName(QStringLiteral("Status_Label"));
    status->addWidget(statusText, 1);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addWidget(grid_, 1);
    layout->addLayout(buttons);
    layout->addWidget(status);

    const QWidget *chain[] = {Button1_,  Saida_Button_, Unidade_Edit_, NHI_Edit_, CBO_Edit_,
                              Mes_Edit_, Ano_Edit_,     Folha_Edit_,   grid_};
    for (size_t i = 1; i < std::size(chain); ++i)
        QWidget::setTabOrder(const_cast<QWidget *>(chain[i - 1]), const_cast<QWidget *>(chain[i]));
    installEventFilter(this);
    Unidade_Edit_->setFocus();
}

void TFCad_ZEI::presetHeader(const QString &establishment, const QString &month,
                             const QString &year, const QString &sheet,
                             const QString &professionalNhi, const QString &cbo) {
    // A blank preset (a new sheet) leaves the field empty, ready for typing.
    quiet_ = true;
    Unidade_Edit_->setText(establishment.trimmed());
    Mes_Edit_->setText(month.trimmed());
    Ano_Edit_->setText(year.trimmed());
    Folha_Edit_->setText(sheet.trimmed());
    NHI_Edit_->setText(professionalNhi.trimmed());
    CBO_Edit_->setText(cbo.trimmed());
    quiet_ = false;
}

void TFCad_ZEI::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (!activated_) {
        activated_ = true;
        FormActivate();
    }
}

void TFCad_ZEI::FormActivate() {
    for (int n = 1; n <= kSheetLines; ++n)
        clearLine(n);
    if (allFilled({Unidade_Edit_, Mes_Edit_, Ano_Edit_, Folha_Edit_})) {
        setHeaderEnabled(false);
        carrega();
        return;
    }
    setQuietly(Mes_Edit_, Zeros_Esquerda(fieldNumber(state_.competenceMonth), 2));
    setQuietly(Ano_Edit_, state_.competenceYear);
    focus_.later(Unidade_Edit_);
}

IndividualisedHeader TFCad_ZEI::header() const {
    return {Unidade_Edit_->text(), NHI_Edit_->text(), CBO_Edit_->text(),
            Mes_Edit_->text(),     Ano_Edit_->text(), Folha_Edit_->text()};
}

QLineEdit *TFCad_ZEI::headerEdit(IndividualisedHeaderField field) const {
    using F = IndividualisedHeaderField;
    switch (field) {
    case F::Establishment:
        return Unidade_Edit_;
    case F::ProfessionalNhi:
        return NHI_Edit_;
    case F::Cbo:
        return CBO_Edit_;
    case F::Month:
        return Mes_Edit_;
    case F::Year:
        return Ano_Edit_;
    case F::Sheet:
    case F::None:
        break;
    }
    return Folha_Edit_;
}

void TFCad_ZEI::setHeaderEnabled(bool enabled) {
    for (QLineEdit *e : {Unidade_Edit_, NHI_Edit_, CBO_Edit_, Mes_Edit_, Ano_Edit_, Folha_Edit_})
        e->setEnabled(enabled);
}

void TFCad_ZEI::setQuietly(QLineEdit *e, const QString &text) {
    quiet_ = true;
    e->setText(text);
    quiet_ = false;
}

void TFCad_ZEI::autoAdvance(QLineEdit *e) {
    if (quiet_ || !e->hasFocus())
        return;
    if (e->text().size() == e->maxLength())
        focusNextChild();
}

// ---- Grid -------------------------------------------------------------------

void TFCad_ZEI::setLine(int n, const IndividualisedLine &line) {
    lines_[n - 1] = line;
    showLine(n);
}

void TFCad_ZEI::clearLine(int n) {
    setLine(n, IndividualisedLine{});
}

void TFCad_ZEI::showLine(int n) {
    const QStringList cells = cellsOf(lines_[n - 1]);
    for (int c = 1; c < kColumns; ++c)
        grid_->item(n - 1, c)->setText(cells[c - 1]);
    fitColumns();
    grid_->viewport()->update();
}

void TFCad_ZEI::fitColumns() {
    const QFontMetrics cell(grid_->font());
    const QFontMetrics head(grid_->horizontalHeader()->font());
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
    l.quantity = QString::number(quantity);
    l.cid = cid;
    l.caten = caten;
    l.authorisation = authorisation;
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
    if (editing_ || n < 1 || n > kSheetLines || !grid_->isEnabled() || !loaded_ || !lineEditor_)
        return;
    // The lines belong to the loaded sheet, whatever the header shows now.
    LineDialogContext context;
    context.row = n;
    context.professionalNhi = loaded_->professionalNhi;
    context.professionalCbo = loaded_->cbo;
    context.competence = loaded_->competence;
    context.previous = previousPatient(lines_, n);
    editing_ = true;
    std::optional<IndividualisedLine> confirmed;
    try {
        confirmed = lineEditor_(lines_[n - 1], context);
    } catch (...) {
        editing_ = false;
        throw;
    }
    editing_ = false;
    if (!confirmed)
        return;
    setLine(n, *confirmed);
    if (chain && n < kSheetLines) {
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
            if (!isVisible() || !grid_->isEnabled() || grid_->currentRow() != n - 1)
                return;
            grid_->setFocus(Qt::OtherFocusReason);
            editLine(n, true);
        },
        Qt::QueuedConnection);
}

// ---- Load and save -------------------------------------------------------------

void TFCad_ZEI::carrega() {
    using F = IndividualisedHeaderFault;
    const IndividualisedHeader h = header();
    const F fault = checkHeaderForLoad(h, state_.competence);
    if (fault != F::None) {
        // The header can then be corrected, even when it was preset.
        grid_->setEnabled(false);
        setHeaderEnabled(true);
        switch (fault) {
        case F::Sheet:
            prompter_.error(QStringLiteral("Folha inválida!"));
            focus_.later(Folha_Edit_);
            break;
        case F::Establishment:
            focus_.later(Unidade_Edit_);
            break;
        case F::Month:
            prompter_.error(QStringLiteral("Mês inválido!"));
            focus_.later(Mes_Edit_);
            break;
        case F::ProfessionalNhi:
            prompter_.error(QStringLiteral("NHI Profissional Obrigatorio!"));
            focus_.later(NHI_Edit_);
            break;
        default:
            prompter_.error(QStringLiteral("Competência inválida!"));
            focus_.later(Mes_Edit_);
            break;
        }
        return;
    }
    setQuietly(Folha_Edit_, h.sheet3());
    loaded_.reset();
    grid_->setEnabled(true);
    for (int n = 1; n <= kSheetLines; ++n)
        clearLine(n);

    IndividualisedLoad load;
    try {
        load = store_->loadIndividualised(h.key(), state_.competence);
    } catch (const SheetLocked &) {
        // The sheet belongs to another workstation for now: nothing of it
        // can be typed here.
        grid_->setEnabled(false);
        setHeaderEnabled(true);
        tellSheetLocked(prompter_);
        focus_.later(Unidade_Edit_);
        return;
    } catch (const fb::DbError &e) {
        // Not a lock: the server's own words say more than the lock message.
        grid_->setEnabled(false);
        setHeaderEnabled(true);
        tellSheetUnreadable(prompter_, e.text());
        focus_.later(Unidade_Edit_);
        return;
    }
    for (const IndividualisedStoredLine &s : load.lines) {
        const IndividualisedLine l = lineFromStored(s);
        inclui_campos(s.seq, l.patientNhi, l.name, l.sex, l.birthDate, l.municipality,
                      l.attendanceDate, l.procedure, s.quantity, l.cid, l.caten, l.authorisation,
                      l.procedureFlag, l.quantityFlag, l.generalFlag, l.catenFlag,
                      l.municipalityFlag, l.cidFlag, s.raceColour, l.ethnicity);
    }
    if (load.moreThanLimit)
        prompter_.plain(
            QStringLiteral("ATENÇÃO :O ZEM limita em até 20 linhas a produção de ZEM-I\r\r"
                           "apenas as 20 primeiras linhas foram lidas, o restante sera "
                           "excluido.\r\r"
                           "o TUK aceita mais de as 20 linhas do formulario, apenas o ZEM não "
                           "aceita"));
    loaded_ = h.key();
    loadedLines_ = lines_;
    grid_->setCurrentCell(0, 1);
    focus_.later(grid_);
    queueLineDialog(1);
}

bool TFCad_ZEI::headerNamesLoadedSheet() {
    if (!loaded_) {
        tellNoSheetLoaded(prompter_);
        focus_.now(Folha_Edit_);
        return false;
    }
    const IndividualisedHeaderField changed = changedHeaderField(header(), *loaded_);
    if (changed == IndividualisedHeaderField::None)
        return true;
    tellHeaderLeftLoadedSheet(prompter_);
    focus_.now(headerEdit(changed));
    return false;
}

void TFCad_ZEI::Grava_ZEM() {
    using F = IndividualisedHeaderFault;
    if (!headerNamesLoadedSheet())
        return;
    const IndividualisedHeader h = header();
    HeaderFieldsEnabled enabled;
    enabled.establishment = Unidade_Edit_->isEnabled();
    enabled.professionalNhi = NHI_Edit_->isEnabled();
    enabled.cbo = CBO_Edit_->isEnabled();
    enabled.month = Mes_Edit_->isEnabled();
    enabled.sheet = Folha_Edit_->isEnabled();
    switch (checkHeaderForSave(*ref_, h, enabled, state_.competence)) {
    case F::Sheet:
        focus_.now(Folha_Edit_);
        return;
    case F::Establishment:
        focus_.now(Unidade_Edit_);
        return;
    case F::ProfessionalNhi:
        focus_.now(NHI_Edit_);
        return;
    case F::Month:
        focus_.now(Mes_Edit_);
        return;
    case F::Cbo:
        focus_.now(CBO_Edit_);
        return;
    case F::Competence:
        prompter_.error(QStringLiteral("Competência inválida!"));
        focus_.now(Mes_Edit_);
        return;
    case F::None:
        break;
    }
    if (const int n = firstNegativeAge(lines_, loaded_->competence)) {
        prompter_.error(QStringLiteral("Idade do usuario da linha ") + Zeros_Esquerda(n, 2) +
                        QStringLiteral("inválido!"));
        return;
    }

    // The writes stand or fall together; what the session held before (the
    // sheet's locks, the patients the line dialog recorded) stays pending
    // when they fail.
    try {
        session_.atomically([&] {
            std::vector<IndividualisedItem> items;
            for (int n = 1; n <= kSheetLines; ++n)
                items.push_back(itemFor(*loaded_, lines_, n));
            store_->saveSheet(items, state_.competence);
            session_.commit();
        });
    } catch (const SheetLocked &) {
        tellSheetLocked(prompter_);
        return;
    } catch (const fb::DbError &e) {
        prompter_.error(QStringLiteral("A folha não foi gravada; nada foi alterado.\r") + e.text());
        return;
    }
    accept();
}

void TFCad_ZEI::reject() {
    if (loaded_ && lines_ != loadedLines_ &&
        !prompter_.confirm(QStringLiteral("Sair sem gravar as alterações?")))
        return;
    QDialog::reject();
}

// ---- Keys -------------------------------------------------------------------

bool TFCad_ZEI::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress && watched->isWidgetType())
        return keyPress(static_cast<QWidget *>(watched), static_cast<QKeyEvent *>(event));
    return QDialog::eventFilter(watched, event);
}

bool TFCad_ZEI::keyPress(QWidget *target, QKeyEvent *e) {
    switch (e->key()) {
    case Qt::Key_F4:
        if (!(e->modifiers() & Qt::AltModifier))
            Grava_ZEM();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (target == grid_)
            editLine(grid_->currentRow() + 1, true);
        else
            focusNextChild();
        return true;
    case Qt::Key_Delete:
        if (target == grid_ && grid_->currentRow() >= 0) {
            clearLine(grid_->currentRow() + 1);
            return true;
        }
        break;
    case Qt::Key_Escape:
        reject();
        return true;
    case Qt::Key_F1:
        if (target == CBO_Edit_) {
            const QString code = search_(TFrm_Localizar::CBO).trimmed();
            if (!code.isEmpty())
                CBO_Edit_->setText(code);
            return true;
        }
        break;
    default:
        break;
    }
    if (auto *edit = qobject_cast<QLineEdit *>(target); edit && isDigitsOnly(edit))
        return handleDigitKey(edit, e);
    return false;
}

// ---- Field exits ----------------------------------------------------------------

void TFCad_ZEI::onFocusChanged(QWidget *old, QWidget *now) {
    // Only moves between this screen's own controls are exits.
    if (handlingFocus_ || focus_.busy() || !isVisible())
        return;
    if (!isMoveWithin(this, old, now))
        return;
    auto *e = qobject_cast<QLineEdit *>(old);
    if (!e)
        return;
    handlingFocus_ = true;
    leaveHeader(e, now);
    handlingFocus_ = false;
}

bool TFCad_ZEI::leaveHeader(QLineEdit *e, QWidget *to) {
    if (to == Saida_Button_)
        return false;
    auto refuse = [this](const QString &text, QLineEdit *focus) {
        prompter_.error(text);
        focus_.later(focus);
        return true;
    };
    if (e == Unidade_Edit_) {
        if (const auto message = establishmentExit(e->text()))
            return refuse(*message, e);
        setQuietly(e, header().establishment7());
        return false;
    }
    if (e == NHI_Edit_) {
        if (const auto message = professionalNhiExit(e->text()))
            return refuse(*message, e);
        return false;
    }
    if (e == CBO_Edit_) {
        if (const auto message = professionalCboExit(*ref_, e->text()))
            return refuse(*message, e);
        return false;
    }
    if (e == Mes_Edit_) {
        if (const auto message = monthExit(e->text()))
            return refuse(*message, e);
        return false;
    }
    if (e == Ano_Edit_) {
        if (!validMonth(Mes_Edit_->text())) {
            focus_.later(Mes_Edit_);
            return true;
        }
        if (!inCompetenceWindow(header().competence(), state_.competence))
            return refuse(QStringLiteral("Competência inválida!"), Mes_Edit_);
        return false;
    }
    if (e == Folha_Edit_) {
        carrega();
        return true;
    }
    return false;
}

} // namespace zem
