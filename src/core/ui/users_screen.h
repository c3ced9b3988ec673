#pragma once
#include "core/users.h"
#include <QDialog>
#include <vector>

class QComboBox;
class QTableWidget;

namespace zem {

class Session;
class Prompter;

// "Usuários": the administrator adds and deletes users, resets their
// passwords and grants their rights.
class UsersScreen : public QDialog {
    Q_OBJECT
  public:
    UsersScreen(Session &session, Prompter &prompter, QWidget *parent = nullptr);

    // The marks of the grid's rows: " > " granted, a blank text otherwise.
    QStringList marks() const;

  protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

  private:
    void fillUsers(const QStringList &names);
    void markRights();
    void toggle(int row);
    void Grava_ButtonClick();     // saves the chosen user's rights
    void ADICIONAR_BUTTONClick(); // adds a user
    void ALTERA_BUTTONClick();    // sets a new password for the chosen user
    void ELIMINAR_BUTTONClick();  // deletes the chosen user

    Session &session_;
    Prompter &prompter_;
    std::vector<OptionRow> options_;
    QComboBox *users_;
    QTableWidget *grid_;
};

} // namespace zem
