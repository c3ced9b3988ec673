#pragma once
#include <QDialog>

class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace zem {

class Session;
class Prompter;

// The local-data screen.
// TFDados_Locais: the body responsible for the information, its state and
// the destination secretariat, saved into S_CTR.
class TFDados_Locais : public QDialog {
    Q_OBJECT
  public:
    TFDados_Locais(Session &session, Prompter &prompter, QWidget *parent = nullptr);

  protected:
    void keyPressEvent(QKeyEvent *e) override;
    void showEvent(QShowEvent *e) override;

  private:
    void activate();
    void Button2Click(); // saves the typed local data

    Session &session_;
    Prompter &prompter_;
    QLineEdit *name_;
    QLineEdit *acronym_;
    QLineEdit *cnpj_;
    QListWidget *uf_;
    QLineEdit *secretariat_;
    QRadioButton *municipal_;
    QRadioButton *state_;
    QPushButton *save_;
    QPushButton *exit_;
};

// Opens the local-data screen modally (menu entry OPEGES).
void openLocalData(Session &session, Prompter &prompter, QWidget *parent);

} // namespace zem
