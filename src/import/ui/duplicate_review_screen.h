#pragma once
#include <QDialog>

class QPushButton;
class QTableWidget;

namespace zem {

class Session;
class Prompter;

// The duplicate-review screen.
// TFrmIportacaoDuplicada: lists the keys a remittance import held back in
// the staging table and saves every staged line that is not a duplicate.
class TFrmIportacaoDuplicada : public QDialog {
    Q_OBJECT
  public:
    TFrmIportacaoDuplicada(Session &session, Prompter &prompter, QWidget *parent = nullptr);

  private:
    void refresh();
    void BtnGravarClick(); // saves the staged lines that are not duplicates

    Session &session_;
    Prompter &prompter_;
    QTableWidget *consolidated_;
    QTableWidget *individualised_;
    QPushButton *saveButton_;
    QPushButton *exitButton_;
};

} // namespace zem
