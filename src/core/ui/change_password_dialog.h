#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zem {

class Session;
class Prompter;

// The change-password dialog.
// TF_GASISPAS: the logged-in user changes his own password.
class TF_GASISPAS : public QDialog {
    Q_OBJECT
  public:
    TF_GASISPAS(Session &session, Prompter &prompter, const QString &user,
                QWidget *parent = nullptr);

  protected:
    void keyPressEvent(QKeyEvent *e) override;
    void showEvent(QShowEvent *e) override;

  private:
    void OKBtnClick(); // changes the password

    Session &session_;
    Prompter &prompter_;
    QString user_;
    QLineEdit *old_;
    QLineEdit *new_;
    QLineEdit *verify_;
};

} // namespace zem
