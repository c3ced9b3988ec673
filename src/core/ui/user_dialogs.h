#pragma once
#include <QDialog>

class QLineEdit;

namespace zem {

// "Adiciona Usuário": the name and password of a new user.
class AddUserDialog : public QDialog {
    Q_OBJECT
  public:
    explicit AddUserDialog(QWidget *parent = nullptr);
    QString userName() const;
    QString password() const;

  protected:
    void keyPressEvent(QKeyEvent *e) override;
    void showEvent(QShowEvent *e) override;

  private:
    QLineEdit *user_;
    QLineEdit *password_;
};

// "Altera Senha" of the users screen: the administrator's reset, no old
// password asked.
class ResetPasswordDialog : public QDialog {
    Q_OBJECT
  public:
    explicit ResetPasswordDialog(QWidget *parent = nullptr);
    QString password() const;

  protected:
    void keyPressEvent(QKeyEvent *e) override;
    void showEvent(QShowEvent *e) override;

  private:
    QLineEdit *password_;
};

} // namespace zem
