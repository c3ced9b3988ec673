#pragma once
#include "entry/individualised_line.h"
#include <QDialog>
#include <QHash>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zem {

class Session;
class Prompter;
class ReferenceData;
class QueuedFocus;
struct AppState;
enum class LineField;

// TF_cad_Seq_ZEI, the individualised line dialog: typing or changing one line of an individualised
// sheet: the patient (NHI number, name, birth date, sex, race/colour, ethnicity, municipality) and
// the attendance (date, procedure, quantity, ICD-10 code, character of attendance, authorisation
// number).  Each field is judged when it is left; a field in error turns red and keeps its flag
// when the user goes on.  OK runs the final checks, records the patient in CADNHI (Salva_NHI,
// uncommitted) and closes with the close mark 10; Esc closes with 20 and changes nothing.
class TF_cad_Seq_ZEI : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kClosedByOk = 10;
    static constexpr int kClosedByEsc = 20;

    TF_cad_Seq_ZEI(Session &session, Prompter &prompter, const AppState &state,
                   QWidget *parent = nullptr);
    ~TF_cad_Seq_ZEI() override;

    // What the sheet screen does before showing the dialog: fills the fields
    // from the grid row, with the loading flag raised.
    void fill(const IndividualisedLine &line, const LineDialogContext &context);

    // 10 after OK, 20 after Esc; 0 while open.
    int closeMark() const { return closeMark_; }

    // The line as OK wrote it back: the 13 cells and the six flags.
    IndividualisedLine line() const { return written_; }

    // The search dialog (kind of TFrm_Localizar -> code, or empty); tests
    // replace it.
    void setSearch(std::function<QString(int kind)> search) { search_ = std::move(search); }

    // Opens the dialog modally: the edited line on OK, nothing on Esc.
    static std::optional<IndividualisedLine>
    edit(Session &session, Prompter &prompter, const AppState &state,
         const IndividualisedLine &line, const LineDialogContext &context, QWidget *parent);

    bool loading() const { return loading_; }

    // Salva_NHI: records the dialog's patient in CADNHI.
    void Salva_NHI();

  public slots:
    void reject() override;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

  private:
    void buildForm();
    QLineEdit *makeEdit(const char *name, int maxLength, const QString &widest);
    QLineEdit *makeDateEdit(const char *name);
    bool keyPress(QWidget *target, QKeyEvent *event);
    void search(QLineEdit *edit, int kind);
    void repeatPrevious();
    void autoAdvance(QLineEdit *edit);
    void setLoaded(QLineEdit *edit, const QString &text);
    void setRaceColour(const QString &text);
    void ok();

    void onFocusChanged(QWidget *old, QWidget *now);
    void enterField(QWidget *now);
    // Field exits; each answers true when it sends the focus elsewhere.
    bool leaveNhi();
    bool leaveName();
    bool leaveBirthDate();
    bool leaveSex();
    bool leaveRaceColour();
    bool leaveEthnicity();
    bool leaveMunicipality();
    bool leaveAttendanceDate();
    bool leaveProcedure();
    bool leaveQuantity();
    bool leaveCid();
    bool leaveCaten();
    bool returnTo(QWidget *field);
    // The question for a field in error: true when the focus goes back.
    bool keepsError(QWidget *field, const QString &key, bool withWords = false);

    QWidget *controlOf(QWidget *w) const;
    QWidget *widgetFor(LineField field) const;
    IndividualisedLine values() const;
    QString dateText(const QLineEdit *edit) const;

    Session &session_;
    Prompter &prompter_;
    const AppState &state_;
    std::unique_ptr<ReferenceData> ref_;
    std::unique_ptr<QueuedFocus> focus_;
    std::function<QString(int)> search_;

    LineDialogContext context_;
    IndividualisedLine written_;
    bool loading_ = true;
    bool handlingFocus_ = false;
    bool shownOnce_ = false;
    int closeMark_ = 0;
    int age_ = 0;
    QString procedureFlag_, catenFlag_, quantityFlag_, generalFlag_, municipalityFlag_, cidFlag_;

    QLabel *Sequencia_Label_, *CMP_Label_, *Label7_;
    QLabel *Etniadesc_Label_, *MUNDSCR_Label_, *PRDDESCR_Label_, *CIDDSCR_Label_,
        *CARATEN_DSCR_Label_;
    QLineEdit *NHI_Edit_, *Nome_Edit_, *DT_NASC_MaskEdit_, *Sexo_Edit_, *Etnia_Edit_,
        *Municipio_Edit_;
    QComboBox *RacaCor_ComboBox_;
    QLineEdit *DT_ATEND_MaskEdit_, *PA_Edit_, *QTD_Edit_, *CID_Edit_, *CATEN_Edit_, *NumAuto_Edit_;
    QPushButton *BitBtn1_;
};

} // namespace zem
