/*
 * Builds the modal dialog in which the logged-in user changes his own password: three masked,
 * upper-casing fields, with Enter moving between them. OK hands the three texts to
 * changeOwnPassword and reports the outcome through the prompter, and the dialog closes only when
 * the change succeeded.
 */
#include "change_password_dialog.h"
#include "core/prompter.h"
#include "core/users.h"
#include "enter_moves_on.h"
#include "upper_case_edit.h"
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zem {

namespace {

QLineEdit *passwordEdit(const QString &name, QWidget *parent) {
    auto *e = new UpperCaseEdit(6, parent);
    e->setObjectName(name);
    e->setEchoMode(QLineEdit::Password);
    return e;
}

QPushButton *button(const QString &name, const QString &text, QWidget *parent) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false); // Enter moves between the fields
    return b;
}

} // namespace

TF_GASISPAS::TF_GASISPAS(Session &session, Prompter &prompter, const QString &user, QWidget *parent)
    : QDialog(parent), session_(session), prompter_(prompter), user_(user) {
    setObjectName(QStringLiteral("F_GASISPAS"));
    setWindowTitle(QStringLiteral("Altera Senha"));
    setModal(true);

    auto *userLabel = new QLabel(user, this);
    userLabel->setObjectName(QStringLiteral("USERNAME_LABEL"));
    userLabel->setAlignment(Qt::AlignCenter);
    QFont bold = userLabel->font();
    bold.setBold(true);
    userLabel->setFont(bold);
    old_ = passwordEdit(QStringLiteral("oldpass_edt"), this);
    new_ = passwordEdit(QStringLiteral("newpass_edt"), this);
    verify_ = passwordEdit(QStringLiteral("verificpass_edt"), this);
    auto *ok = button(QStringLiteral("OKBtn"), QStringLiteral("&OK"), this);
    auto *cancel = button(QStringLiteral("CancelBtn"), QStringLiteral("Cancel"), this);

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Senha anterior"), this), 0, 0);
    grid->addWidget(old_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Nova senha"), this), 1, 0);
    grid->addWidget(new_, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Confirme a nova senha "), this), 2, 0);
    grid->addWidget(verify_, 2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(userLabel);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &TF_GASISPAS::OKBtnClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TF_GASISPAS::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    // Focus is set on every show, so reopening the dialog always starts at the old password.
    old_->setFocus();
}

void TF_GASISPAS::keyPressEvent(QKeyEvent *e) {
    // enterMovesOn returns true when it handled the key; any other key gets QDialog's normal
    // handling, such as Escape rejecting.
    if (!enterMovesOn(this, e))
        QDialog::keyPressEvent(e);
}

void TF_GASISPAS::OKBtnClick() {
    // All checks, such as a wrong old password or a confirmation that does not match, are made by
    // changeOwnPassword; the dialog only passes the texts.
    const PasswordChange r =
        changeOwnPassword(session_, user_, old_->text(), new_->text(), verify_->text());
    if (r != PasswordChange::Changed) {
        prompter_.error(passwordChangeMessage(r));
        // On failure the dialog stays open with the fields as typed, so the user can correct them.
        return;
    }
    prompter_.info(passwordChangeMessage(r));
    // The success notice is shown before the dialog closes as accepted.
    accept();
}

} // namespace zem
