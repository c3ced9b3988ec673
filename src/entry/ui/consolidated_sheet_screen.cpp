/*
 * Provides the consolidated sheet entry screen, which has twenty lines of procedure, CBO, age and
 * quantity, together with TFTotFolha, the modal dialog that asks for the sheet's total quantity.
 * Each line keeps four flag texts, "0" when nothing is wrong. The field-exit handlers judge these
 * flags against the reference data and paint them on the fields. The screen supplies the load and
 * save steps that SheetScreenBase calls: readStoredLines fills storedLines_, which showStoredLines
 * then places by sequence text. The save checks the lines and the typed total before writing under
 * the loaded key. loading_ and quiet_ mark programmatic fills, so that auto-advance and field-exit
 * checks stay silent while code sets texts.
 */
#include "entry/ui/consolidated_sheet_screen.h"
#include "core/app_state.h"
#include "core/prompter.h"
#include "core/session.h"
#include "entry/sheet_store.h"
#include "entry/ui/entry_fields.h"
#include "entry/ui/sheet_header_form.h"
#include "reference/live_reference_data.h"
#include "reference/ui/search_dialog.h"
#include "rules/error_catalogue.h"
#include "rules/text_helpers.h"
#include "rules/validators.h"
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace zem {

namespace {

const QString kZero = QStringLiteral("0");

bool isBlank(const QString &s) {
    return s.trimmed().isEmpty();
}

// Pads to two digits, for example 7 becomes "07", which is the form lineNumber reads back.
QString lineText(int n) {
    return Zeros_Esquerda(n, 2);
}

// 1..20 for the texts "01".."20", else 0.
int lineNumber(const QString &line) {
    const QString t = line.trimmed();
    // A one-character text such as "7" gives 0. So does "21", which parses but lies outside
    // 1..kSheetLines.
    if (t.size() != 2)
        return 0;
    bool ok = false;
    const int n = t.toInt(&ok);
    return ok && n >= 1 && n <= kSheetLines ? n : 0;
}

} // namespace

// ---- TFTotFolha -----------------------------------------------------------

TFTotFolha::TFTotFolha(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FTotFolha"));
    setWindowTitle(QStringLiteral("Total da Folha"));
    setModal(true);

    auto *label = blueLabel(QStringLiteral("QTD.TOTAL"), this);
    label->setObjectName(QStringLiteral("Label1"));
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("QTDTOT_Edit"));
    // Six characters, the same length as a line's quantity field.
    edit_->setMaxLength(6);
    QFont f = edit_->font();
    f.setPixelSize(16);
    edit_->setFont(f);
    edit_->setFixedWidth(fittingWidth(edit_, QStringLiteral("888888")));
    // Lets eventFilter see Enter, Escape and focus loss on the field.
    edit_->installEventFilter(this);

    auto *status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar1"));
    status->setSizeGripEnabled(false);
    status->addWidget(new QLabel(QStringLiteral("ENTER - Informa Total   ESC - Saida"), status));

    auto *row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(edit_);
    row->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(status);
    edit_->setFocus();
}

// The computed total is preselected, so typing replaces it rather than appending to it.
void TFTotFolha::setTotal(qint64 total) {
    edit_->setText(QString::number(total));
    edit_->selectAll();
}

// A rejected dialog yields 0, which linesReadyToSave treats as a cancelled save.
qint64 TFTotFolha::enteredTotal() const {
    return result() == QDialog::Accepted ? fieldNumber(edit_->text()) : 0;
}

// Runs modally and returns the typed total, or 0 after Escape.
qint64 TFTotFolha::informa(qint64 computed, QWidget *parent) {
    TFTotFolha dialog(parent);
    dialog.setTotal(computed);
    dialog.exec();
    return dialog.enteredTotal();
}

bool TFTotFolha::eventFilter(QObject *watched, QEvent *event) {
    if (watched == edit_ && event->type() == QEvent::KeyPress) {
        const auto *k = static_cast<QKeyEvent *>(event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            accept();
            return true;
        }
        if (k->key() == Qt::Key_Escape) {
            reject();
            return true;
        }
    }
    // Moving focus elsewhere inside the dialog accepts it. Losing focus because another window
    // activates or a popup opens leaves it open. The visibility test keeps events that arrive
    // after closing from accepting again.
    if (watched == edit_ && event->type() == QEvent::FocusOut && isVisible()) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            accept();
    }
    return QDialog::eventFilter(watched, event);
}

// ---- TFCad_ZEM ------------------------------------------------------------

TFCad_ZEM::TFCad_ZEM(Session &session, Prompter &prompter, const AppState &state, QWidget *parent)
    : SheetScreenBase(SheetHeaderForm::Kind::Consolidated, session, prompter, state, parent) {
    setObjectName(QStringLiteral("FCad_ZEM"));
    setWindowTitle(QStringLiteral("Boletim de Produção Ambulatorial Consolidado - ZEM"));
    // The save asks for the total through totalDialog_; here that is the dialog parented to this
    // screen.
    totalDialog_ = [this](qint64 computed) { return TFTotFolha::informa(computed, this); };
    // Every line starts with all four flags at "0".
    for (Flags &f : flags_)
        f = {kZero, kZero, kZero, kZero};
    buildForm();
}

QLineEdit *TFCad_ZEM::makeEdit(const QString &name, int maxLength, bool digitsOnly, bool upperCase,
                               const QString &widest) {
    QLineEdit *e = makeEntryEdit(this, name, maxLength, digitsOnly, upperCase, widest);
    // Each text change may move focus on once the field is full.
    connect(e, &QLineEdit::textChanged, this, [this, e] { autoAdvance(e); });
    return e;
}

QWidget *TFCad_ZEM::buildLines() {
    const QString digit = QStringLiteral("8");
    auto *halves = new QHBoxLayout;
    for (int half = 0; half < 2; ++half) {
        auto *grid = new QGridLayout;
        grid->setHorizontalSpacing(6);
        grid->setVerticalSpacing(3);
        const char *titles[] = {"SEQ", "PROC.AMB.", "CBO", "IDADE", "QTD."};
        for (int c = 0; c < 5; ++c)
            grid->addWidget(blueLabel(QString::fromLatin1(titles[c]), this), 0, c);
        for (int row = 1; row <= 10; ++row) {
            const int n = half * 10 + row;
            const QString nn = lineText(n);
            auto *seq = blueLabel(nn, this);
            seq->setObjectName(QStringLiteral("SEQ") + nn + QStringLiteral("_Label"));
            grid->addWidget(seq, row, 0);
            QLineEdit *p = makeEdit(QStringLiteral("PROC") + nn + QStringLiteral("_Edit"), 10, true,
                                    false, digit.repeated(10));
            QLineEdit *c = makeEdit(QStringLiteral("CBO") + nn + QStringLiteral("_Edit"), 6, false,
                                    true, QStringLiteral("WWWWWW"));
            QLineEdit *a = makeEdit(QStringLiteral("IDADE") + nn + QStringLiteral("_Edit"), 3, true,
                                    false, digit.repeated(3));
            QLineEdit *q = makeEdit(QStringLiteral("QTD") + nn + QStringLiteral("_Edit"), 6, true,
                                    false, digit.repeated(6));
            p->setToolTip(QStringLiteral("F1-Pesquisar"));
            c->setToolTip(QStringLiteral("F1-Pesquisar"));
            // A hidden age field keeps its grid space, so hiding it for a procedure without age
            // does not shift the quantity column.
            QSizePolicy keep = a->sizePolicy();
            keep.setRetainSizeWhenHidden(true);
            a->setSizePolicy(keep);
            grid->addWidget(p, row, 1);
            grid->addWidget(c, row, 2);
            grid->addWidget(a, row, 3);
            grid->addWidget(q, row, 4);
            proc_[n - 1] = p;
            cbo_[n - 1] = c;
            idade_[n - 1] = a;
            qtd_[n - 1] = q;
            // fields_ lets fieldOf recover the column and line from whichever widget gains or
            // loses focus.
            fields_.insert(p, {Column::Procedure, n});
            fields_.insert(c, {Column::Cbo, n});
            fields_.insert(a, {Column::Age, n});
            fields_.insert(q, {Column::Quantity, n});
        }
        halves->addLayout(grid);
        if (half == 0)
            halves->addSpacing(32);
    }
    halves->addStretch();
    // The lines, as one panel that is enabled only while a sheet is loaded.
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Linhas_Panel"));
    halves->setContentsMargins(0, 0, 0, 0);
    panel->setLayout(halves);
    return panel;
}

void TFCad_ZEM::buildForm() {
    // The lines are built first, because the tab chain below reads proc_, cbo_, idade_ and qtd_.
    linesPanel_ = buildLines();

    makeSaveAndExitButtons();
    RepeteLinha_BitBtn_ = makeEntryButton(this, QStringLiteral("RepeteLinha_BitBtn"),
                                          QStringLiteral("F8 - &Repete a linha anterior"));
    APG_LIN_BitBtn_ =
        makeEntryButton(this, QStringLiteral("APG_LIN_BitBtn"), QStringLiteral("Apaga a Linha"));
    connect(RepeteLinha_BitBtn_, &QPushButton::clicked, this, &TFCad_ZEM::repeatLine);
    connect(APG_LIN_BitBtn_, &QPushButton::clicked, this, &TFCad_ZEM::deleteLine);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {Button1_, Saida_Button_, RepeteLinha_BitBtn_, APG_LIN_BitBtn_})
        buttons->addWidget(b);
    buttons->addStretch();

    QStatusBar *status = makeStatusBar(
        QStringLiteral(" F1-Pesquisa /  F4-Grava / F8 ou + -Repete Linha  / ESC-Saida"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(header_);
    layout->addSpacing(8);
    layout->addWidget(linesPanel_);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    layout->addWidget(status);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Tab order: header, then line by line, then the buttons.
    std::vector<QWidget *> chain;
    for (QLineEdit *e : header_->edits())
        chain.push_back(e);
    for (int i = 0; i < kSheetLines; ++i)
        chain.insert(chain.end(), {proc_[i], cbo_[i], idade_[i], qtd_[i]});
    chain.insert(chain.end(), {Button1_, Saida_Button_, RepeteLinha_BitBtn_, APG_LIN_BitBtn_});
    // focusNextChild and focusPreviousChild, used by auto-advance and the arrow keys, follow this
    // order.
    chainTabOrder(chain);
    // The lines stay disabled until linesLoaded enables them after a load.
    setLinesEnabled(false);
    headerEdit(SheetHeaderForm::Field::Establishment)->setFocus();
}

void TFCad_ZEM::presetHeader(const QString &establishment, const QString &month,
                             const QString &year, const QString &sheet) {
    // Keeps loading_ set while the header is filled, as for every programmatic fill.
    loading_ = true;
    header_->preset(establishment, month, year, sheet);
    loading_ = false;
}

void TFCad_ZEM::showEvent(QShowEvent *event) {
    // Whatever the preset left: from now on the user types.
    loading_ = false;
    SheetScreenBase::showEvent(event);
}

void TFCad_ZEM::resetLines() {
    // Only the repeat button, the current line and the flags are reset; the field texts are left
    // as they are.
    RepeteLinha_BitBtn_->setEnabled(false);
    currentLine_ = 0;
    for (Flags &f : flags_)
        f = {kZero, kZero, kZero, kZero};
}

// ---- Fields ---------------------------------------------------------------

QLineEdit *TFCad_ZEM::edit(Column c, int n) const {
    // Gives null for a line outside 1..kSheetLines, which the muda_cor_* functions skip.
    if (n < 1 || n > kSheetLines)
        return nullptr;
    switch (c) {
    case Column::Procedure:
        return proc_[n - 1];
    case Column::Cbo:
        return cbo_[n - 1];
    case Column::Age:
        return idade_[n - 1];
    case Column::Quantity:
        return qtd_[n - 1];
    }
    return nullptr;
}

const TFCad_ZEM::Field *TFCad_ZEM::fieldOf(QObject *w) const {
    const auto it = fields_.constFind(w);
    return it == fields_.cend() ? nullptr : &it.value();
}

SheetHeader TFCad_ZEM::header() const {
    return header_->consolidated();
}

ConsolidatedSheetKey TFCad_ZEM::loadedSheet() const {
    // Dereferences the loaded key, so it may only be called once a sheet is loaded. Its first
    // three fields are the consolidated key.
    const IndividualisedSheetKey &loaded = *header_->loaded();
    return {loaded.establishment, loaded.competence, loaded.sheet};
}

SheetLine TFCad_ZEM::lineValues(int n) const {
    SheetLine l;
    l.procedure = proc_[n - 1]->text();
    l.cbo = cbo_[n - 1]->text();
    l.age = idade_[n - 1]->text();
    l.quantity = qtd_[n - 1]->text();
    l.ageEnabled = IDADE_HABILITADO(n);
    const Flags &f = flags_[n - 1];
    l.procedureFlag = f.procedure;
    l.cboFlag = f.cbo;
    l.ageFlag = f.age;
    l.quantityFlag = f.quantity;
    return l;
}

SheetLines TFCad_ZEM::lines() const {
    SheetLines all;
    for (int n = 1; n <= kSheetLines; ++n)
        all[n - 1] = lineValues(n);
    return all;
}

QStringList TFCad_ZEM::lineFlags(int line) const {
    if (line < 1 || line > kSheetLines)
        return {};
    const Flags &f = flags_[line - 1];
    return {f.procedure, f.cbo, f.age, f.quantity};
}

void TFCad_ZEM::setLinesEnabled(bool enabled) {
    // The delete-line button follows the panel. The repeat button is only switched off here;
    // enterProcedure switches it on.
    linesPanel_->setEnabled(enabled);
    APG_LIN_BitBtn_->setEnabled(enabled);
    if (!enabled)
        RepeteLinha_BitBtn_->setEnabled(false);
}

QString TFCad_ZEM::sheetCompetence() const {
    const auto &loaded = header_->loaded();
    // Before any load, the competence typed in the header is used for judging procedures and CBOs.
    return loaded ? loaded->competence : header().competence();
}

bool TFCad_ZEM::linesChangedSinceLoad() const {
    // Compares against the snapshot that linesLoaded took.
    return lines() != loadedLines_;
}

void TFCad_ZEM::setQuietly(QLineEdit *e, const QString &text) {
    // quiet_ stops autoAdvance while code sets the text.
    quiet_ = true;
    e->setText(text);
    quiet_ = false;
}

void TFCad_ZEM::autoAdvance(QLineEdit *e) {
    // Only typing by the user in the focused field advances. For example, the tenth digit of a
    // procedure moves focus on to the CBO.
    if (quiet_ || loading_ || !e->hasFocus())
        return;
    if (e->text().size() == e->maxLength())
        focusNextChild();
}

void TFCad_ZEM::muda_cor_Proced(int line, const QString &flag) {
    if (QLineEdit *e = edit(Column::Procedure, line))
        paintFlag(e, flag);
}

void TFCad_ZEM::muda_cor_CBO(int line, const QString &flag) {
    if (QLineEdit *e = edit(Column::Cbo, line))
        paintFlag(e, flag);
}

void TFCad_ZEM::muda_cor_IDADE(int line, const QString &flag) {
    if (QLineEdit *e = edit(Column::Age, line))
        paintFlag(e, flag);
}

void TFCad_ZEM::muda_cor_QTD(int line, const QString &flag) {
    if (QLineEdit *e = edit(Column::Quantity, line))
        paintFlag(e, flag);
}

void TFCad_ZEM::inclui_campos(const QString &line, const QString &procedure, const QString &cbo,
                              const QString &age, qint64 quantity, const QString &procedureFlag,
                              const QString &cboFlag, const QString &ageFlag,
                              const QString &quantityFlag) {
    const int n = lineNumber(line);
    // A sequence text outside "01".."20" is ignored.
    if (n == 0)
        return;
    proc_[n - 1]->setText(procedure);
    cbo_[n - 1]->setText(cbo);
    idade_[n - 1]->setText(age);
    // A quantity of 0 shows as a blank field.
    qtd_[n - 1]->setText(quantity == 0 ? QString() : QString::number(quantity));
    flags_[n - 1] = {procedureFlag, cboFlag, ageFlag, quantityFlag};
    muda_cor_Proced(n, procedureFlag);
    muda_cor_CBO(n, cboFlag);
    muda_cor_IDADE(n, ageFlag);
    muda_cor_QTD(n, quantityFlag);
    // Shows or hides the line's age field according to the procedure.
    PROCED_EXIGE_IDADE(procedure, n);
}

qint64 TFCad_ZEM::Traz_Cod_prd(const QString &line) const {
    const int n = lineNumber(line);
    return n ? fieldNumber(proc_[n - 1]->text()) : 0;
}

QString TFCad_ZEM::Traz_Cod_CBO(const QString &line) const {
    const int n = lineNumber(line);
    return n ? cbo_[n - 1]->text() : QString();
}

bool TFCad_ZEM::IDADE_HABILITADO(int line) const {
    // A line outside 1..20 counts as having its age enabled.
    if (line < 1 || line > kSheetLines)
        return true;
    // Whatever the state of the lines as a whole.
    return idade_[line - 1]->isEnabledTo(linesPanel_);
}

void TFCad_ZEM::HABILITA_IDADE(int line) {
    if (QLineEdit *e = edit(Column::Age, line)) {
        e->setEnabled(true);
        e->show();
    }
}

void TFCad_ZEM::DESABILITA_IDADE(int line) {
    QLineEdit *e = edit(Column::Age, line);
    if (!e)
        return;
    // loading_ is saved and restored rather than cleared, because callers such as showStoredLines
    // already hold it. It also keeps the three-character "000" from setting off auto-advance.
    const bool wasLoading = loading_;
    loading_ = true;
    e->setEnabled(false);
    e->hide();
    e->setText(QStringLiteral("000"));
    flags_[line - 1].age = kZero;
    // The flag is cleared, so is the red: the field must not come back red
    // when a later procedure asks for the age again.
    muda_cor_IDADE(line, kZero);
    loading_ = wasLoading;
}

void TFCad_ZEM::PROCED_EXIGE_IDADE(const QString &procedure, int line) {
    if (procedureTakesAge(*ref_, procedure))
        HABILITA_IDADE(line);
    else
        DESABILITA_IDADE(line);
}

int TFCad_ZEM::Verifica_Duplicidade_linha(int line) const {
    return zem::Verifica_Duplicidade_linha(lines(), line);
}

void TFCad_ZEM::Altera_PA_CBO(const QString &procedure, const QString &cbo, int n) {
    if (isBlank(procedure) || isBlank(cbo) || n < 2 || n > kSheetLines)
        return;
    cbo_[n - 1]->setText(cbo);
    proc_[n - 1]->setText(procedure);
    // The repeated line takes the previous line's judged flags instead of being checked again.
    flags_[n - 1].procedure = flags_[n - 2].procedure;
    flags_[n - 1].cbo = flags_[n - 2].cbo;
    muda_cor_Proced(n, flags_[n - 1].procedure);
    muda_cor_CBO(n, flags_[n - 1].cbo);
    PROCED_EXIGE_IDADE(procedure, n);
    (IDADE_HABILITADO(n) ? idade_[n - 1] : cbo_[n - 1])->setFocus(Qt::OtherFocusReason);
}

void TFCad_ZEM::repeatLine() {
    // loading_ keeps the field exits that these focus moves trigger from validating.
    loading_ = true;
    const QString before = lineText(currentLine_ - 1);
    // The line before the current one. A procedure number of 0 or an empty CBO means there is
    // nothing to copy.
    const qint64 p = Traz_Cod_prd(before);
    const QString c = Traz_Cod_CBO(before);
    if (p != 0 && !c.isEmpty())
        Altera_PA_CBO(Zeros_Esquerda(p, 10), c, currentLine_);
    loading_ = false;
}

void TFCad_ZEM::deleteLine() {
    loading_ = true;
    const QString line = lineText(currentLine_);
    // Only the answer "S" clears the line, setting its texts to blank and its flags to "0".
    if (Confirma_Sim_Nao(prompter_, QStringLiteral("Exclui a linha ") + line +
                                        QStringLiteral(" ?")) == QStringLiteral("S"))
        inclui_campos(line, {}, {}, {}, 0, kZero, kZero, kZero, kZero);
    loading_ = false;
}

// ---- Load and save --------------------------------------------------------

HeaderFault TFCad_ZEM::loadFault() const {
    return checkHeader(header(), state_.competence);
}

void TFCad_ZEM::clearLinesForLoad() {
    for (int n = 1; n <= kSheetLines; ++n)
        inclui_campos(lineText(n), {}, {}, {}, 0, kZero, kZero, kZero, kZero);
}

void TFCad_ZEM::readStoredLines() {
    // The movement is the application's competence. The store locks the lines it returns until the
    // session's transaction ends.
    storedLines_ = store_->loadConsolidated(header().key(), state_.competence);
}

void TFCad_ZEM::showStoredLines() {
    // Texts set here must not trigger auto-advance or field-exit checks.
    loading_ = true;
    for (const ConsolidatedStoredLine &r : storedLines_)
        inclui_campos(r.seq, r.procedure, r.cbo, r.age, r.quantity, r.procedureFlag, r.cboFlag,
                      r.ageFlag, r.quantityFlag);
    loading_ = false;
}

void TFCad_ZEM::linesLoaded() {
    // This snapshot is what linesChangedSinceLoad compares against.
    loadedLines_ = lines();
    setLinesEnabled(true);
    focus_.later(proc_[0]);
}

HeaderFault TFCad_ZEM::saveFault() {
    return checkHeader(header(), state_.competence);
}

bool TFCad_ZEM::linesReadyToSave() {
    const SheetLines all = lines();
    // Judged against the loaded sheet's competence rather than whatever the header shows now.
    const LinesFault fault = checkLines(*ref_, all, loadedSheet().competence);
    if (fault.kind == LinesFault::Duplicate) {
        prompter_.error(QStringLiteral("Produção Repetida nas linhas ") +
                        QString::number(fault.duplicateOf) + QStringLiteral(" e ") +
                        QString::number(fault.line));
        focus_.now(proc_[0]);
        return false;
    }
    if (fault.kind == LinesFault::CboRequired) {
        prompter_.error(QStringLiteral("O CBO é Obrigatorio na linha ") +
                        QString::number(fault.line));
        focus_.now(proc_[0]);
        return false;
    }
    const qint64 total = sheetTotal(all);
    // The total is cleared first, so it never keeps a previous save's value.
    enteredTotal_ = 0;
    enteredTotal_ = totalDialog_(total);
    // 0 means the dialog was cancelled or zero was typed; either way the save stops.
    if (enteredTotal_ == 0) {
        focus_.now(proc_[0]);
        return false;
    }
    if (enteredTotal_ != total) {
        prompter_.error(QStringLiteral("Diferença no Total da Folha!"));
        focus_.now(proc_[0]);
        return false;
    }
    return true;
}

void TFCad_ZEM::writeLines() {
    // Written under the key that was loaded and locked, not the header as edited since, with the
    // application's competence as the movement.
    store_->saveSheet(itemsFor(loadedSheet(), lines()), state_.competence);
}

// ---- Keys -----------------------------------------------------------------

std::optional<bool> TFCad_ZEM::lineKey(QWidget *target, QKeyEvent *e) {
    auto *lineEdit = qobject_cast<QLineEdit *>(target);
    // A key pressed in a line field means the user is typing, so any leftover loading_ state ends.
    if (lineEdit)
        loading_ = false;
    const Field *field = fieldOf(target);
    const bool procedureField = field && field->column == Column::Procedure;
    switch (e->key()) {
    case Qt::Key_Down:
        focusNextChild();
        return true;
    case Qt::Key_Up:
        focusPreviousChild();
        return true;
    case Qt::Key_F8:
        if (procedureField)
            repeatLine();
        // F8 acts only in a procedure field and answers whether it did.
        return procedureField;
    case Qt::Key_Plus:
        // Only the keypad plus repeats a line; the main keyboard's plus is left to the field.
        if (procedureField && (e->modifiers() & Qt::KeypadModifier)) {
            repeatLine();
            return true;
        }
        break;
    case Qt::Key_F1:
        if (field && field->column == Column::Procedure) {
            search(lineEdit, TFrm_Localizar::Procedure);
            return true;
        }
        if (field && field->column == Column::Cbo) {
            search(lineEdit, TFrm_Localizar::CBO);
            return true;
        }
        break;
    default:
        break;
    }
    // Returning nullopt leaves the key to the caller.
    return std::nullopt;
}

// ---- Field exits ----------------------------------------------------------

bool TFCad_ZEM::leaveLineField(QWidget *old, QWidget *now) {
    // Widgets outside the lines are not checked here.
    const Field *f = fieldOf(old);
    if (!f)
        return false;
    switch (f->column) {
    case Column::Procedure:
        return leaveProcedure(f->line, now);
    case Column::Cbo:
        return leaveCbo(f->line, now);
    case Column::Age:
        return leaveAge(f->line, now);
    case Column::Quantity:
        return leaveQuantity(f->line, now);
    }
    return false;
}

void TFCad_ZEM::enterLineField(QWidget *now) {
    if (const Field *f = fieldOf(now); f && f->column == Column::Procedure)
        enterProcedure(f->line);
}

void TFCad_ZEM::enterProcedure(int n) {
    if (n < 2)
        return;
    currentLine_ = n;
    RepeteLinha_BitBtn_->setEnabled(isBlank(proc_[n - 1]->text()));
}

bool TFCad_ZEM::leaveProcedure(int n, QWidget *to) {
    currentLine_ = n;
    // currentLine_ is set first so that the repeat and delete buttons act on this line. Leaving
    // toward those buttons or the exit skips the checks.
    if (to == Saida_Button_ || to == RepeteLinha_BitBtn_ || to == APG_LIN_BitBtn_ || loading_)
        return false;
    QLineEdit *e = proc_[n - 1];
    bool back = false;
    if (!isBlank(e->text())) {
        const QString flag = procedureExitFlag(*ref_, e->text(), sheetCompetence());
        flags_[n - 1].procedure = flag;
        muda_cor_Proced(n, flag);
        // The error code is "PAM" followed by the flag. Declining to continue sends focus back to
        // the field.
        if (flag != kZero)
            back = !continueWithError(prompter_, QStringLiteral("PAM") + flag, e);
        // The typed digits are looked up padded to 10 digits, in the same form as a full code.
        PROCED_EXIGE_IDADE(Zeros_Esquerda(fieldNumber(e->text()), 10), n);
    }
    RepeteLinha_BitBtn_->setEnabled(false);
    if (back)
        focus_.later(e);
    return back;
}

bool TFCad_ZEM::leaveCbo(int n, QWidget *to) {
    if (to == Saida_Button_ || to == APG_LIN_BitBtn_ || loading_)
        return false;
    QLineEdit *e = cbo_[n - 1];
    const CboExit r = cboExit(*ref_, lineValues(n), sheetCompetence());
    switch (r.kind) {
    case CboExit::NotRequired:
        return false;
    case CboExit::Missing:
        // A missing CBO is painted with flag "1", but the stored flag is left unchanged.
        paintFlag(e, QStringLiteral("1"));
        prompter_.info(QStringLiteral("o CBO é Obrigatório!"));
        focus_.later(e);
        return true;
    case CboExit::NoProcedure:
        paintFlag(e, kZero);
        break;
    case CboExit::Judged:
        flags_[n - 1].cbo = r.flag;
        muda_cor_CBO(n, r.flag);
        if (r.flag != kZero && !continueWithError(prompter_, QStringLiteral("CBO") + r.flag, e)) {
            focus_.later(e);
            return true;
        }
        break;
    }
    // When the line's age field is enabled, the duplicate check waits for the age exit instead.
    if (IDADE_HABILITADO(currentLine_))
        return false;
    if (const int d = Verifica_Duplicidade_linha(currentLine_)) {
        prompter_.error(QStringLiteral("Produção já digitada na linha ") + QString::number(d));
        focus_.later(e);
        return true;
    }
    return false;
}

bool TFCad_ZEM::leaveAge(int n, QWidget *to) {
    if (to == Saida_Button_ || loading_)
        return false;
    QLineEdit *e = idade_[n - 1];
    const AgeExit r = ageExit(*ref_, lineValues(n));
    if (r.tooOld) {
        prompter_.error(QStringLiteral("Idade Máxima de 110 Anos!"));
        focus_.later(e);
        return true;
    }
    // The flag is stored even when the user then declines to continue.
    flags_[n - 1].age = r.flag;
    if (r.flag != kZero) {
        muda_cor_IDADE(n, r.flag);
        if (!continueWithError(prompter_, QStringLiteral("IDA") + r.flag, e)) {
            focus_.later(e);
            return true;
        }
    }
    // The age is padded quietly, so "7" becomes "007" without the full three characters moving
    // focus on.
    setQuietly(e, Zeros_Esquerda(fieldNumber(e->text()), 3));
    if (const int d = Verifica_Duplicidade_linha(n)) {
        prompter_.error(QStringLiteral("Produção já digitada na linha ") + QString::number(d));
        focus_.later(e);
        return true;
    }
    // A clean age loses its flag colour only once the duplicate check has passed.
    if (r.flag == kZero)
        muda_cor_IDADE(n, kZero);
    return false;
}

bool TFCad_ZEM::leaveQuantity(int n, QWidget *to) {
    if (to == Saida_Button_ || loading_)
        return false;
    // The quantity flag is stored and painted whatever its value, so "0" also clears an earlier
    // colour.
    const QString flag = quantityExitFlag(lineValues(n));
    flags_[n - 1].quantity = flag;
    muda_cor_QTD(n, flag);
    if (flag != kZero && !continueWithError(prompter_, QStringLiteral("QTD") + flag, qtd_[n - 1])) {
        focus_.later(qtd_[n - 1]);
        return true;
    }
    return false;
}

} // namespace zem
