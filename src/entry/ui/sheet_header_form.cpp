/*
 * Builds the header row of line edits for both sheet kinds and handles the header's part of
 * loading and saving. The individualised kind adds NHI and CBO edits; for the other kind those
 * pointers stay null, and typed() and preset() allow for that. Leaving a field checks it and
 * returns true when focus must not move on; leaving the sheet field emits loadRequested instead.
 * readLocked begins the hold and runs a read; namesLoadedSheet and mayDiscard work from loaded_,
 * the loaded sheet's header, which letGo clears and releases with the hold.
 */
#include "entry/ui/sheet_header_form.h"
#include "core/app_state.h"
#include "core/prompter.h"
#include "core/session.h"
#include "entry/sheet_store.h"
#include "platform/fb/db_error.h"
#include "rules/text_helpers.h"
#include <QHBoxLayout>
#include <QLineEdit>

namespace zem {

SheetHeaderForm::SheetHeaderForm(Kind kind, QWidget *screen, Session &session, Prompter &prompter,
                                 const AppState &state, ReferenceData &ref, QueuedFocus &focus)
    : QWidget(screen), kind_(kind), session_(session), hold_(session), prompter_(prompter),
      state_(state), ref_(ref), focus_(focus) {
    setObjectName(QStringLiteral("Cabecalho_Panel"));
    // Repeated "8"s form the widest sample text each digit field is sized for.
    const QString digit = QStringLiteral("8");
    // The arguments after the name are the maximum length, digits only, upper case and the widest
    // text.
    Unidade_Edit_ =
        makeEdit(screen, QStringLiteral("Unidade_Edit"), 7, true, false, digit.repeated(7));
    if (kind_ == Kind::Individualised) {
        NHI_Edit_ =
            makeEdit(screen, QStringLiteral("NHI_Edit"), 15, true, false, digit.repeated(15));
        CBO_Edit_ =
            makeEdit(screen, QStringLiteral("CBO_Edit"), 6, false, true, QStringLiteral("WWWWWW"));
        CBO_Edit_->setToolTip(QStringLiteral("F1-Pesquisar"));
    }
    Mes_Edit_ = makeEdit(screen, QStringLiteral("Mes_Edit"), 2, true, false, digit.repeated(2));
    Ano_Edit_ = makeEdit(screen, QStringLiteral("Ano_Edit"), 4, true, false, digit.repeated(4));
    Folha_Edit_ = makeEdit(screen, QStringLiteral("Folha_Edit"), 3, true, false, digit.repeated(3));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    addLabelledField(row, this, QStringLiteral("ESTB"), Unidade_Edit_, 0);
    if (kind_ == Kind::Individualised) {
        addLabelledField(row, this, QStringLiteral("NHI Profissional"), NHI_Edit_, 24);
        addLabelledField(row, this, QStringLiteral("CBO"), CBO_Edit_, 24);
    }
    addLabelledField(row, this, QStringLiteral("Mês/Ano"), Mes_Edit_, 24);
    addLabelledField(row, this, QStringLiteral("/"), Ano_Edit_, 0);
    addLabelledField(row, this, QStringLiteral("Folha"), Folha_Edit_, 24);
    row->addStretch();
}

QLineEdit *SheetHeaderForm::makeEdit(QWidget *screen, const QString &name, int maxLength,
                                     bool digitsOnly, bool upperCase, const QString &widest) {
    QLineEdit *e = makeEntryEdit(screen, name, maxLength, digitsOnly, upperCase, widest);
    // Every text change, typed or set in code, reaches autoAdvance, which ignores the ones set
    // through setQuietly.
    connect(e, &QLineEdit::textChanged, this, [this, e] { autoAdvance(e); });
    return e;
}

QLineEdit *SheetHeaderForm::edit(Field field) const {
    switch (field) {
    case Field::Establishment:
        return Unidade_Edit_;
    case Field::ProfessionalNhi:
        return NHI_Edit_;
    case Field::Cbo:
        return CBO_Edit_;
    case Field::Month:
        return Mes_Edit_;
    case Field::Year:
        return Ano_Edit_;
    case Field::Sheet:
    // Field::None falls through to the sheet edit, like Field::Sheet.
    case Field::None:
        break;
    }
    return Folha_Edit_;
}

std::vector<QLineEdit *> SheetHeaderForm::edits() const {
    // This order becomes the screen's tab order and the order setFieldsEnabled follows.
    if (kind_ == Kind::Individualised)
        return {Unidade_Edit_, NHI_Edit_, CBO_Edit_, Mes_Edit_, Ano_Edit_, Folha_Edit_};
    return {Unidade_Edit_, Mes_Edit_, Ano_Edit_, Folha_Edit_};
}

bool SheetHeaderForm::isHeaderEdit(const QObject *object) const {
    for (const QLineEdit *e : edits())
        if (e == object)
            return true;
    return false;
}

IndividualisedHeader SheetHeaderForm::typed() const {
    // A null edit gives an empty text, so a form without NHI and CBO still yields a full header.
    const auto text = [](const QLineEdit *e) { return e ? e->text() : QString(); };
    return {Unidade_Edit_->text(), text(NHI_Edit_),   text(CBO_Edit_),
            Mes_Edit_->text(),     Ano_Edit_->text(), Folha_Edit_->text()};
}

SheetHeader SheetHeaderForm::consolidated() const {
    return {Unidade_Edit_->text(), Mes_Edit_->text(), Ano_Edit_->text(), Folha_Edit_->text()};
}

void SheetHeaderForm::preset(const QString &establishment, const QString &month,
                             const QString &year, const QString &sheet,
                             const QString &professionalNhi, const QString &cbo) {
    // Quiet setting keeps the preset from moving focus to the next field.
    setQuietly(Unidade_Edit_, establishment);
    setQuietly(Mes_Edit_, month);
    setQuietly(Ano_Edit_, year);
    setQuietly(Folha_Edit_, sheet);
    if (NHI_Edit_)
        setQuietly(NHI_Edit_, professionalNhi);
    if (CBO_Edit_)
        setQuietly(CBO_Edit_, cbo);
}

void SheetHeaderForm::presetCompetence() {
    // The month is zero-padded, so a month of 3 is shown as "03".
    setQuietly(Mes_Edit_, Zeros_Esquerda(fieldNumber(state_.competenceMonth), 2));
    setQuietly(Ano_Edit_, state_.competenceYear);
}

bool SheetHeaderForm::keyFilled() const {
    // Only establishment, month, year and sheet count, so NHI and CBO may be blank.
    return allFilled({Unidade_Edit_, Mes_Edit_, Ano_Edit_, Folha_Edit_});
}

void SheetHeaderForm::setFieldsEnabled(bool enabled) {
    for (QLineEdit *e : edits())
        e->setEnabled(enabled);
}

void SheetHeaderForm::setQuietly(QLineEdit *e, const QString &text) {
    // quiet_ is true only for the duration of setText, which is when the textChanged handler runs.
    quiet_ = true;
    e->setText(text);
    quiet_ = false;
}

void SheetHeaderForm::autoAdvance(QLineEdit *e) {
    // Only typing into the focused edit advances; seven digits in ESTB, for example, move focus
    // on.
    if (quiet_ || !e->hasFocus())
        return;
    // The form is no window: the move goes along the screen's tab order.
    if (e->text().size() == e->maxLength())
        focusNextChild();
}

bool SheetHeaderForm::refuse(const QString &text, QLineEdit *focus) {
    prompter_.error(text);
    focus_.later(focus);
    // Returning true keeps the caller from moving on, while the queued focus brings the user back
    // to the field.
    return true;
}

bool SheetHeaderForm::leave(QLineEdit *e) {
    const QString text = e->text();
    std::optional<QString> message;
    if (e == Unidade_Edit_) {
        if ((message = establishmentExit(text)))
            return refuse(*message, e);
        // A valid establishment is rewritten as its seven-character form, quietly, so it does not
        // advance focus.
        setQuietly(e, establishment7(text));
        return false;
    }
    if (e == NHI_Edit_)
        message = professionalNhiExit(text);
    else if (e == CBO_Edit_)
        message = professionalCboExit(ref_, text);
    else if (e == Mes_Edit_)
        message = monthExit(text);
    else if (e == Ano_Edit_)
        return leaveYear();
    else if (e == Folha_Edit_) {
        // The sheet field always answers true: the load that follows decides where focus goes.
        emit loadRequested();
        return true;
    }
    // A field whose check found nothing lets focus move on.
    return message ? refuse(*message, e) : false;
}

bool SheetHeaderForm::leaveYear() {
    // The competence is taken from the month and year as typed.
    const bool competenceValid = inCompetenceWindow(typed().competence(), state_.competence);
    if (kind_ == Kind::Individualised) {
        // A month out of range is the month field's to tell.
        if (!validMonth(Mes_Edit_->text())) {
            focus_.later(Mes_Edit_);
            return true;
        }
        return competenceValid ? false : refuse(QStringLiteral("Competência inválida!"), Mes_Edit_);
    }
    if (!competenceValid)
        return refuse(QStringLiteral("Competência inválida!"), Mes_Edit_);
    // With a valid competence, a zero month still sends focus back to the month, without a
    // message.
    if (fieldNumber(Mes_Edit_->text()) == 0) {
        focus_.later(Mes_Edit_);
        return true;
    }
    return false;
}

bool SheetHeaderForm::readLocked(const std::function<void()> &read) {
    try {
        // begin runs inside the try, so a lock failure there is reported like a failed read.
        hold_.begin();
        read();
        return true;
    } catch (const SheetLocked &) {
        // The sheet belongs to another workstation for now: nothing of it
        // can be typed or saved here.
        tellSheetLocked(prompter_);
    } catch (const Error &e) {
        // Not a lock: the server's own words say more than the lock message.
        tellSheetUnreadable(prompter_, e.text());
    }
    // Each failed read releases the hold and reopens the fields so the header can be corrected,
    // starting at ESTB.
    hold_.release();
    setFieldsEnabled(true);
    focus_.later(Unidade_Edit_);
    return false;
}

void SheetHeaderForm::letGo() {
    hold_.release();
    loaded_.reset();
}

bool SheetHeaderForm::namesLoadedSheet() {
    if (!loaded_) {
        tellNoSheetLoaded(prompter_);
        focus_.now(Folha_Edit_);
        return false;
    }
    // The first field that differs from the loaded header gets focus at once.
    const Field changed = changedHeaderField(typed(), *loaded_);
    if (changed == Field::None)
        return true;
    tellHeaderLeftLoadedSheet(prompter_);
    focus_.now(edit(changed));
    return false;
}

bool SheetHeaderForm::writeAndCommit(const std::function<void()> &write) {
    // What the session held before (the sheet's locks, the patients the
    // line dialog recorded) stays pending when the writes fail.
    try {
        // The writes and the commit run as one unit, and hold_ hears of the commit only after both
        // succeed.
        session_.atomically([&] {
            write();
            session_.commit();
        });
        hold_.committed();
        return true;
    } catch (const SheetLocked &) {
        tellSheetLocked(prompter_);
    } catch (const Error &e) {
        prompter_.error(QStringLiteral("A folha não foi gravada; nada foi alterado.\r") + e.text());
    }
    return false;
}

bool SheetHeaderForm::mayDiscard(bool linesChanged) {
    // With no loaded sheet or no changed lines there is nothing to lose and no question is asked.
    return !loaded_ || !linesChanged ||
           prompter_.confirm(QStringLiteral("Sair sem gravar as alterações?"));
}

} // namespace zem
