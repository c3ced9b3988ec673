#pragma once
#include "core/ui/field_helpers.h"
#include <QDialog>
#include <functional>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace zem {

class Session;
class Prompter;
struct ManagerProfile;

// The manager-profile screen.
// TF_Cad_Gestor: the type of managing body, the manager's name and
// municipality and how the establishment registry is reached, saved into
// S_CTR.
class TF_Cad_Gestor : public QDialog {
    Q_OBJECT
  public:
    TF_Cad_Gestor(Session &session, Prompter &prompter, QWidget *parent = nullptr);
    ~TF_Cad_Gestor() override;

    // The municipality list (Mostra_Consulta of kind "CADMUN"): the chosen
    // code, empty when cancelled.  Replaceable in tests.
    std::function<QString()> findMunicipality;
    // Ends the program after the database refused the save.  Replaceable
    // in tests.
    std::function<void()> endProgram;

  protected:
    void showEvent(QShowEvent *e) override;

  private:
    void load();
    void chooseType(int index);
    ManagerProfile typed() const;
    void focusChanged(QWidget *old, QWidget *now);
    void leaveName();
    bool leaveMunicipality();
    void Procura_MN_SpeedButtonClick(); // picks the municipality from its list
    void Procura_sestb_ButtonClick();   // picks the establishment registry's file
    void BitBtn1Click();                // checks and saves the profile

    Session &session_;
    Prompter &prompter_;
    QueuedFocus focus_{this};
    QButtonGroup *types_;
    QLabel *typeName_;
    QLabel *establishmentLabel_;
    QLineEdit *establishment_;
    QLineEdit *name_;
    QLineEdit *municipality_;
    QLineEdit *municipalityName_;
    QToolButton *findMunicipality_;
    QRadioButton *online_;
    QRadioButton *offline_;
    QLineEdit *path_;
    QToolButton *findPath_;
    QPushButton *ok_;
    QPushButton *cancel_;
};

// Opens the manager profile modally (menu entry OPEPER).
void openManagerProfile(Session &session, Prompter &prompter, QWidget *parent);

} // namespace zem
