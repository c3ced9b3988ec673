#pragma once
#include <QDialog>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QTableWidget;

namespace zem {

class Session;
class CodeSearch;

// TFrm_Localizar: the search dialog opened with F1 from a code field.  The
// list narrows as the user types, by code prefix (mode "Código") or by
// text contained in the description (mode "Descrição"); F2 or a
// double-click choose the current row, Esc leaves.
class TFrm_Localizar : public QDialog {
    Q_OBJECT
  public:
    enum Kind {
        CID = 0,
        CharacterOfAttendance = 1,
        CBO = 2,
        Procedure = 3,
        Municipality = 4,
        Ethnicity = 5
    };

    explicit TFrm_Localizar(Session &session, QWidget *parent = nullptr);
    ~TFrm_Localizar() override;

    // Sets the kind and loads its whole list.
    void setKind(int kind);
    int kind() const { return kind_; }
    // The chosen value (trimmed code); empty unless a row was chosen.
    QString choice() const { return result_; }

    QTableWidget *grid() const { return grid_; }

    // Opens the dialog for the kind modally and returns the chosen code, or
    // an empty text.
    static QString search(Session &session, int kind, QWidget *parent = nullptr);

  protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void reload();
    void choose();
    bool searchKey(QKeyEvent *k);
    bool gridKey(QKeyEvent *k);

    std::unique_ptr<CodeSearch> search_;
    int kind_ = -1;
    bool byCode_ = false;
    QString result_;
    QComboBox *modeCombo_;
    QLineEdit *searchEdit_;
    QTableWidget *grid_;
    QLabel *status_;
};

} // namespace zem
