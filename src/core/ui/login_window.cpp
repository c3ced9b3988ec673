/*
 * A login dialog that builds its own title layout, filters Enter and Esc on its two fields and
 * checks credentials through checkLogin. mayClose_ gates done and closeEvent. The dialog leaves
 * only through tryLogin's success or through giveUp, and each of these reports a user through
 * onUser_ and sets the flag first. showEvent clears the fields and the flag each time the dialog
 * is shown.
 */
#include "login_window.h"
#include "core/login.h"
#include "core/session.h"
#include "upper_case_edit.h"
#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace zem {

TFrmSplash::TFrmSplash(Session &session, const QString &version,
                       std::function<void(const QString &)> onUser, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), session_(session),
      onUser_(std::move(onUser)) {
    setObjectName(QStringLiteral("FrmSplash"));
    setModal(true);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 20, 28, 20);
    // The title drawn twice with a small offset, as a shadow.
    auto *titleBox = new QWidget(this);
    titleBox->setFixedHeight(70);
    auto *shadow = new QLabel(QStringLiteral("ZEMREG"), titleBox);
    auto *title = new QLabel(QStringLiteral("ZEMREG"), titleBox);
    QFont big = title->font();
    big.setPointSize(36);
    big.setBold(true);
    for (QLabel *l : {shadow, title}) {
        l->setFont(big);
        l->adjustSize();
    }
    shadow->setStyleSheet(QStringLiteral("color: #9a9a9a"));
    title->setStyleSheet(QStringLiteral("color: #0b3d91"));
    // Shifted 4 pixels right and down; the title, created later, is stacked above it and covers
    // the shadow except at that offset.
    shadow->move(4, 4);
    title->move(0, 0);
    layout->addWidget(titleBox);
    for (const char *line :
         {"Registro da Produção Ambulatorial", "Boletins consolidados e individualizados",
          "Secretaria de Saúde - Sistema de Informações Ambulatoriais"})
        layout->addWidget(new QLabel(QString::fromUtf8(line), this));
    auto *versionLabel = new QLabel(QStringLiteral("VERSÃO: ") + version, this);
    versionLabel->setObjectName(QStringLiteral("Versao_Label"));
    layout->addWidget(versionLabel);
    ms1_ = new QLabel(QStringLiteral("..."), this);
    ms1_->setObjectName(QStringLiteral("MS1"));
    ms1_->setStyleSheet(QStringLiteral("color: #b00000"));
    layout->addWidget(ms1_);

    auto *grid = new QGridLayout;
    user_ = new UpperCaseEdit(15, this);
    user_->setObjectName(QStringLiteral("USERNAME"));
    password_ = new UpperCaseEdit(6, this);
    password_->setObjectName(QStringLiteral("PASSWORD"));
    password_->setEchoMode(QLineEdit::Password);
    grid->addWidget(new QLabel(QStringLiteral("Usuário "), this), 0, 0);
    grid->addWidget(user_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Senha "), this), 1, 0);
    grid->addWidget(password_, 1, 1);
    layout->addLayout(grid);
    // Filtering the fields lets the dialog handle Enter and Esc before QDialog's default-button
    // and reject handling.
    user_->installEventFilter(this);
    password_->installEventFilter(this);
    setWindowTitle(QStringLiteral("ZEMREG"));
}

QString TFrmSplash::message() const {
    return ms1_->text();
}

void TFrmSplash::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    user_->clear();
    password_->clear();
    // Reset on each show, so a reopened dialog again closes only by login or Esc.
    mayClose_ = false;
    user_->setFocus();
}

bool TFrmSplash::eventFilter(QObject *watched, QEvent *event) {
    if ((watched == user_ || watched == password_) && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            (watched == user_ ? static_cast<QWidget *>(password_) : static_cast<QWidget *>(user_))
                ->setFocus();
            if (!password_->text().isEmpty())
                tryLogin();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            giveUp();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFrmSplash::tryLogin() {
    const LoginResult r = checkLogin(session_, user_->text(), password_->text());
    switch (r) {
    case LoginResult::UnknownUser:
        // A failed check shows its message and returns the focus to the field to retype; the
        // dialog stays open.
        ms1_->setText(loginMessage(r));
        user_->setFocus();
        break;
    case LoginResult::WrongPassword:
        ms1_->setText(loginMessage(r));
        password_->setFocus();
        break;
    case LoginResult::Ok:
        if (onUser_)
            onUser_(user_->text());
        // The flag has to be set before accept, because accept goes through done, which would
        // otherwise return without closing.
        mayClose_ = true;
        accept();
        break;
    }
}

void TFrmSplash::giveUp() {
    password_->setFocus();
    if (onUser_)
        onUser_(QStringLiteral(" "));
    mayClose_ = true;
    // QDialog::reject is called directly because this class's reject calls giveUp and would
    // recurse.
    QDialog::reject();
}

// Esc reaches the dialog itself when the focus is elsewhere.
void TFrmSplash::reject() {
    giveUp();
}

void TFrmSplash::done(int r) {
    // Without the flag, accept, reject and any other path to done are ignored.
    if (!mayClose_)
        return;
    // The session's query is closed on each close that goes ahead.
    session_.query().close();
    QDialog::done(r);
}

void TFrmSplash::closeEvent(QCloseEvent *event) {
    if (!mayClose_)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

} // namespace zem
