/*
 * Runs the flow the two sheet entry screens share, leaving their lines to the subclass hooks. The
 * first showing either loads the sheet the listing preset in the header or starts a new one. A
 * load judges the header, empties the lines, reads them under the header form's lock, and marks
 * the sheet loaded only once they are shown. A save first checks that the header still names that
 * sheet, then the header and the lines, and then commits through the header form. Keys reach the
 * screen through its event filter, the lines' handler first, and focus moves between the screen's
 * own controls become field exits.
 */
#include "entry/ui/sheet_screen_base.h"
#include "core/app_state.h"
#include "core/prompter.h"
#include "core/session.h"
#include "entry/sheet_store.h"
#include "entry/ui/entry_fields.h"
#include "reference/live_reference_data.h"
#include "reference/ui/search_dialog.h"
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>

namespace zem {

namespace {

using Field = SheetHeaderForm::Field;

// How each header fault is told: the field the focus goes to, and the
// message of the load and of the save (none when empty).  The save's
// checks run on a header the load accepted, so it names most faults by the
// focus alone.
struct HeaderFaultTelling {
    HeaderFault fault;
    Field field;
    QStringView atLoad, atSave;
};

// Searched by fault in tellHeaderFault, where a fault with no entry is told with neither a message
// nor a focus move; a competence fault sends the focus to the month field.
constexpr HeaderFaultTelling kHeaderFaults[] = {
    {HeaderFault::Sheet, Field::Sheet, u"Folha inválida!", {}},
    {HeaderFault::Establishment, Field::Establishment, {}, {}},
    {HeaderFault::Month, Field::Month, u"Mês inválido!", {}},
    {HeaderFault::ProfessionalNhi, Field::ProfessionalNhi, u"NHI Profissional Obrigatorio!", {}},
    {HeaderFault::Cbo, Field::Cbo, {}, {}},
    {HeaderFault::Competence, Field::Month, u"Competência inválida!", u"Competência inválida!"},
};

} // namespace

SheetScreenBase::SheetScreenBase(SheetHeaderForm::Kind kind, Session &session, Prompter &prompter,
                                 const AppState &state, QWidget *parent)
    : QDialog(parent), session_(session), prompter_(prompter), state_(state),
      ref_(std::make_unique<LiveReferenceData>(session)),
      store_(std::make_unique<SheetStore>(session)) {
    setModal(true);
    // The default search, until setSearch replaces it.
    search_ = [this](int kind) { return TFrm_Localizar::search(session_, kind, this); };
    header_ = new SheetHeaderForm(kind, this, session_, prompter_, state_, *ref_, focus_);
    // Leaving the sheet number emits loadRequested, so a load runs from inside a focus change.
    connect(header_, &SheetHeaderForm::loadRequested, this, &SheetScreenBase::load);
    connect(qApp, &QApplication::focusChanged, this, &SheetScreenBase::onFocusChanged);
}

SheetScreenBase::~SheetScreenBase() {
    // The dialog's own destructor hides it, which moves the focus: the
    // slot must not be called on a screen whose members are already gone.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

// ---- Form ---------------------------------------------------------------------

void SheetScreenBase::makeSaveAndExitButtons() {
    Button1_ = makeEntryButton(this, QStringLiteral("Button1"), QStringLiteral("&Gravar"));
    Saida_Button_ = makeEntryButton(this, QStringLiteral("Saida_Button"), QStringLiteral("&Saida"));
    connect(Button1_, &QPushButton::clicked, this, &SheetScreenBase::Grava_ZEM);
    connect(Saida_Button_, &QPushButton::clicked, this, &QDialog::reject);
}

QStatusBar *SheetScreenBase::makeStatusBar(const QString &text) {
    auto *status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar1"));
    status->setSizeGripEnabled(false);
    auto *statusText = new QLabel(text, status);
    statusText->setObjectName(QStringLiteral("Status_Label"));
    status->addWidget(statusText, 1);
    return status;
}

void SheetScreenBase::chainTabOrder(const std::vector<QWidget *> &chain) {
    // Starts at the second widget, so a chain of zero or one widget sets no order.
    for (size_t i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void SheetScreenBase::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Only the first showing activates, so a later show neither resets the lines nor loads again.
    if (!activated_) {
        activated_ = true;
        FormActivate();
    }
}

void SheetScreenBase::FormActivate() {
    resetLines();
    if (header_->keyFilled()) {
        // A stored sheet opened from the listing: its header stays as it is.
        header_->setFieldsEnabled(false);
        load();
        return;
    }
    header_->presetCompetence();
    newSheetStarted();
}

// ---- Load and save ------------------------------------------------------------

void SheetScreenBase::tellHeaderFault(HeaderFault fault, FaultAt at) {
    for (const HeaderFaultTelling &t : kHeaderFaults) {
        if (t.fault != fault)
            continue;
        const QStringView message = at == FaultAt::Load ? t.atLoad : t.atSave;
        if (!message.isEmpty())
            prompter_.error(message.toString());
        // At load the move is queued, because the load runs in the middle of a focus change that
        // must end first.
        if (at == FaultAt::Load)
            focus_.later(header_->edit(t.field));
        else
            focus_.now(header_->edit(t.field));
        return;
    }
}

void SheetScreenBase::load() {
    if (const HeaderFault fault = loadFault(); fault != HeaderFault::None) {
        loadRefused();
        tellHeaderFault(fault, FaultAt::Load);
        return;
    }
    const IndividualisedSheetKey sheet = header_->typed().key();
    // Puts the key's sheet number back in its field without the automatic advance, so the field
    // shows the number the load uses.
    header_->setQuietly(header_->edit(Field::Sheet), sheet.sheet);
    // Cleared before the read, so a refused read leaves no sheet loaded and a later save is
    // refused by namesLoadedSheet.
    header_->setLoaded(std::nullopt);
    clearLinesForLoad();
    if (!header_->readLocked([this] { readStoredLines(); })) {
        // readLocked has already told the user and enabled the header, so the lines stay off until
        // another load.
        setLinesEnabled(false);
        return;
    }
    showStoredLines();
    // Set only after the lines are on the screen, so a sheet counts as loaded only with its lines
    // showing.
    header_->setLoaded(sheet);
    linesLoaded();
}

void SheetScreenBase::Grava_ZEM() {
    // Checked before the header's faults, so a header changed since the load is refused first.
    if (!header_->namesLoadedSheet())
        return;
    if (const HeaderFault fault = saveFault(); fault != HeaderFault::None) {
        tellHeaderFault(fault, FaultAt::Save);
        return;
    }
    if (!linesReadyToSave())
        return;
    // Closes only on a commit; after a failure the screen stays open and the sheet stays held.
    if (header_->writeAndCommit([this] { writeLines(); }))
        accept();
}

void SheetScreenBase::reject() {
    if (header_->mayDiscard(linesChangedSinceLoad())) {
        // The locks are let go only once closing is agreed; otherwise the dialog stays open with
        // its sheet.
        header_->letGo();
        QDialog::reject();
    }
}

// ---- Keys ---------------------------------------------------------------------

bool SheetScreenBase::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress && watched->isWidgetType())
        return keyPress(static_cast<QWidget *>(watched), static_cast<QKeyEvent *>(event));
    return QDialog::eventFilter(watched, event);
}

bool SheetScreenBase::keyPress(QWidget *target, QKeyEvent *e) {
    // A value from the lines ends the key's handling here, eaten or not.
    if (const std::optional<bool> eaten = lineKey(target, e))
        return *eaten;
    switch (e->key()) {
    case Qt::Key_F4:
        Grava_ZEM();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The move that follows passes through onFocusChanged like any other move, so it counts as
        // a field exit.
        focusNextChild();
        return true;
    case Qt::Key_Escape:
        reject();
        return true;
    case Qt::Key_F1:
        // A consolidated header has no CBO edit, so F1 falls through there.
        if (QLineEdit *cbo = header_->edit(Field::Cbo); cbo && target == cbo) {
            search(cbo, TFrm_Localizar::CBO);
            return true;
        }
        break;
    default:
        break;
    }
    // Digit-only fields get the key last, once no screen key took it.
    if (auto *edit = qobject_cast<QLineEdit *>(target); edit && isDigitsOnly(edit))
        return handleDigitKey(edit, e);
    return false;
}

void SheetScreenBase::search(QLineEdit *edit, int kind) {
    // An empty answer, such as a cancelled search, leaves the field as it was.
    const QString code = search_(kind).trimmed();
    if (!code.isEmpty())
        edit->setText(code);
}

// ---- Field exits --------------------------------------------------------------

void SheetScreenBase::onFocusChanged(QWidget *old, QWidget *now) {
    // Only moves between this screen's own controls are exits: a message
    // box opening or closing, or the window losing activation, are not.
    if (handlingFocus_ || focus_.busy() || !isVisible())
        return;
    if (!isMoveWithin(this, old, now))
        return;
    // Set while exits run, so that focus moves made by leave or leaveLineField are not taken as
    // new exits.
    handlingFocus_ = true;
    bool moved = false;
    if (header_->isHeaderEdit(old)) {
        // Leaving for the exit button judges nothing.
        if (now != Saida_Button_)
            moved = header_->leave(static_cast<QLineEdit *>(old));
    } else {
        moved = leaveLineField(old, now);
    }
    // A field is entered only when the exit left the focus where the move put it.
    if (!moved)
        enterLineField(now);
    handlingFocus_ = false;
}

} // namespace zem
