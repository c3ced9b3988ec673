/*
 * Two small modal dialogs for the users screen: one asks for a new user's name and password, the
 * other for a new password only. Both build their fields with edit(), which gives upper-case line
 * edits wide enough for their limit, and share the OK/Cancel row from okCancel. Their buttons are
 * not auto-default, so enterMovesOn, tried first in each keyPressEvent, gets Enter before the
 * dialog's own handling. Focus goes to the first field every time a dialog is shown, and callers
 * read the fields after exec returns.
 */
#include "user_dialogs.h"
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

QLineEdit *edit(const QString &name, int maxLength, QWidget *parent) {
    auto *e = new UpperCaseEdit(maxLength, parent);
    e->setObjectName(name);
    const QFontMetrics fm(e->font());
    // The width is maxLength capital W's plus 16 pixels of margin, so the widest allowed text
    // fits: a 15-character name gets fifteen W advances plus 16.
    e->setMinimumWidth(fm.horizontalAdvance(QString(maxLength, u'W')) + 16);
    return e;
}

// "OK" and "Cancel" at the bottom of a small dialog.
QHBoxLayout *okCancel(QDialog *dialog) {
    auto *ok = new QPushButton(QStringLiteral("&OK"), dialog);
    ok->setObjectName(QStringLiteral("OKBtn"));
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    for (QPushButton *b : {ok, cancel})
        b->setAutoDefault(false); // Enter moves between the fields
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

} // namespace

AddUserDialog::AddUserDialog(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AddUserDialog"));
    setWindowTitle(QStringLiteral("Adiciona Usuário"));
    setModal(true);
    // Name up to 15 characters, password up to 6, both turned to upper case as typed, so the
    // password stored is the upper-cased text.
    user_ = edit(QStringLiteral("ADD_USERNAME_EDT"), 15, this);
    password_ = edit(QStringLiteral("add_password_edt"), 6, this);
    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Usuário"), this), 0, 0);
    grid->addWidget(user_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Senha"), this), 1, 0);
    grid->addWidget(password_, 1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(okCancel(this));
}

// Focus is set after the base showEvent and on every show, so the name field takes it even when
// the dialog is reused.
void AddUserDialog::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    user_->setFocus();
}

QString AddUserDialog::userName() const {
    return user_->text();
}

QString AddUserDialog::password() const {
    return password_->text();
}

// Keys that enterMovesOn handles are consumed. Every other key, Escape included, reaches QDialog,
// whose Escape rejects the dialog.
void AddUserDialog::keyPressEvent(QKeyEvent *e) {
    if (!enterMovesOn(this, e))
        QDialog::keyPressEvent(e);
}

ResetPasswordDialog::ResetPasswordDialog(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ResetPasswordDialog"));
    setWindowTitle(QStringLiteral("Altera Senha"));
    setModal(true);
    password_ = edit(QStringLiteral("NOVA_PASSWORD_EDT"), 6, this);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Nova Senha"), this));
    row->addWidget(password_);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(okCancel(this));
}

void ResetPasswordDialog::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    password_->setFocus();
}

QString ResetPasswordDialog::password() const {
    return password_->text();
}

void ResetPasswordDialog::keyPressEvent(QKeyEvent *e) {
    if (!enterMovesOn(this, e))
        QDialog::keyPressEvent(e);
}

} // namespace zem
