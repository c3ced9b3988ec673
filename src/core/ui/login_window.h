#pragma once
#include <QDialog>
#include <functional>

class QLabel;

namespace zem {

class Session;
class UpperCaseEdit;

// The login window TFrmSplash: user and password, Enter to log in, Esc to
// give up.  It cannot be closed any other way.
class TFrmSplash : public QDialog {
    Q_OBJECT
  public:
    // onUser receives the logged-in user (a single blank after Esc).
    TFrmSplash(Session &session, const QString &version,
               std::function<void(const QString &)> onUser, QWidget *parent = nullptr);

    QString message() const;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void reject() override;
    void done(int r) override;

  private:
    void tryLogin();
    void giveUp();

    Session &session_;
    std::function<void(const QString &)> onUser_;
    UpperCaseEdit *user_;
    UpperCaseEdit *password_;
    QLabel *ms1_;
    bool mayClose_ = false;
};

} // namespace zem
