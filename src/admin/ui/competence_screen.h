#pragma once
#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace zem {

class Session;
class Prompter;

// The competence-change screen.
// TFALT_CMP: sets a new current competence (month and year), refused while
// production is stored.
class TFALT_CMP : public QDialog {
    Q_OBJECT
  public:
    TFALT_CMP(Session &session, Prompter &prompter, QWidget *parent = nullptr);

  protected:
    void showEvent(QShowEvent *e) override;

  private:
    void activate();
    void Grava_BitBtnClick(); // saves the chosen competence

    Session &session_;
    Prompter &prompter_;
    QComboBox *month_;
    QLineEdit *year_;
    QPushButton *save_;
    QPushButton *exit_;
};

// Opens the competence change modally (menu entry OPECMP).
void openCompetenceChange(Session &session, Prompter &prompter, QWidget *parent);

} // namespace zem
