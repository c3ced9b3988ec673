#pragma once
#include "core/ui/field_helpers.h"
#include "entry/consolidated_sheet.h"
#include "entry/sheet_store.h"
#include "entry/ui/entry_fields.h"
#include "entry/ui/sheet_screen_base.h"
#include <QDialog>
#include <QHash>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zem {

class Session;
class Prompter;
struct AppState;

// TFTotFolha, the sheet-total dialog: asks for the sheet's total quantity.  Enter closes it keeping
// the text, Esc cancels it, and leaving QTDTOT_Edit closes it as Enter does.
class TFTotFolha : public QDialog {
    Q_OBJECT
  public:
    explicit TFTotFolha(QWidget *parent = nullptr);

    void setTotal(qint64 total);
    // 0 when cancelled, else the number in QTDTOT_Edit (0 when not a number).
    qint64 enteredTotal() const;

    // Shows the dialog modally with the computed total and answers the
    // entered total.
    static qint64 informa(qint64 computed, QWidget *parent);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    QLineEdit *edit_;
};

// TFCad_ZEM, the consolidated sheet screen: entry of one sheet of a consolidated bulletin (origin
// "ZEM"): a header (establishment, month, year, sheet number) and 20 lines of procedure, CBO, age
// and quantity, each field judged when it is left. A field in error is painted red and its flag
// kept with the line; saving confirms the total, writes the 20 lines and commits.  The lines can be
// typed and saved only while a sheet is loaded (and locked), and a save
// writes that sheet only: with none loaded, or a header that no longer
// names it, the save is refused.
class TFCad_ZEM : public SheetScreenBase {
    Q_OBJECT
  public:
    TFCad_ZEM(Session &session, Prompter &prompter, const AppState &state,
              QWidget *parent = nullptr);

    // What the listing does before showing the screen: fills the header
    // with the loading flag raised.  Empty texts open a new sheet; the four
    // values of a stored sheet make the screen load it when shown.
    void presetHeader(const QString &establishment, const QString &month, const QString &year,
                      const QString &sheet);

    // Replaceable sheet-total dialog, for tests (computed total -> entered
    // total).
    void setTotalDialog(std::function<qint64(qint64)> dialog) { totalDialog_ = std::move(dialog); }

    // Operations on the screen's own fields and state; lines are "01".."20"
    // as text, 1..20 as numbers.
    // Puts one stored line into the line's fields, with its flags.
    void inclui_campos(const QString &line, const QString &procedure, const QString &cbo,
                       const QString &age, qint64 quantity, const QString &procedureFlag,
                       const QString &cboFlag, const QString &ageFlag, const QString &quantityFlag);
    qint64 Traz_Cod_prd(const QString &line) const;  // The line's procedure code as a number.
    QString Traz_Cod_CBO(const QString &line) const; // The line's CBO as typed.
    bool IDADE_HABILITADO(int line) const;           // Whether the line's age field is open.
    void HABILITA_IDADE(int line);                   // Opens the line's age field.
    void DESABILITA_IDADE(int line); // Closes and hides the line's age field (age 000).
    // Opens or closes the line's age field by whether the procedure asks
    // for an age.
    void PROCED_EXIGE_IDADE(const QString &procedure, int line);
    // Paint the procedure, CBO, age or quantity field of the line by its
    // flag (red when in error) and keep the flag.
    void muda_cor_Proced(int line, const QString &flag);
    void muda_cor_CBO(int line, const QString &flag);
    void muda_cor_IDADE(int line, const QString &flag);
    void muda_cor_QTD(int line, const QString &flag);
    // The duplicate-line check of the line against the earlier ones (see
    // zem::Verifica_Duplicidade_linha).
    int Verifica_Duplicidade_linha(int line) const;
    // The F8 or + repeat: the previous line's procedure and CBO, with their
    // flags, into line n.
    void Altera_PA_CBO(const QString &procedure, const QString &cbo, int line);

    // The line's four flags (procedure, CBO, age, quantity) as kept.
    QStringList lineFlags(int line) const;
    int currentLine() const { return currentLine_; }
    bool loading() const { return loading_; }

  protected:
    void showEvent(QShowEvent *event) override;

    HeaderFault loadFault() const override;
    HeaderFault saveFault() override;
    void resetLines() override;
    void clearLinesForLoad() override;
    void readStoredLines() override;
    void showStoredLines() override;
    void linesLoaded() override;
    void setLinesEnabled(bool enabled) override;
    bool linesChangedSinceLoad() const override;
    bool linesReadyToSave() override;
    void writeLines() override;
    std::optional<bool> lineKey(QWidget *target, QKeyEvent *event) override;
    bool leaveLineField(QWidget *old, QWidget *now) override;
    void enterLineField(QWidget *now) override;

  private:
    enum class Column { Procedure, Cbo, Age, Quantity };
    struct Field {
        Column column;
        int line; // 1..20
    };

    void buildForm();
    QWidget *buildLines();
    QLineEdit *makeEdit(const QString &name, int maxLength, bool digitsOnly, bool upperCase,
                        const QString &widest);
    void repeatLine();
    void deleteLine();

    // Field exits, given where the focus is going; each answers true when
    // it sends the focus elsewhere (back to the field, or to another one).
    bool leaveProcedure(int n, QWidget *to);
    bool leaveCbo(int n, QWidget *to);
    bool leaveAge(int n, QWidget *to);
    bool leaveQuantity(int n, QWidget *to);
    void enterProcedure(int n);
    void autoAdvance(QLineEdit *edit);
    void setQuietly(QLineEdit *edit, const QString &text);

    const Field *fieldOf(QObject *w) const;
    SheetHeader header() const;
    // The key of the sheet the last load read and locked (one was).
    ConsolidatedSheetKey loadedSheet() const;
    SheetLine lineValues(int n) const;
    SheetLines lines() const;
    QLineEdit *edit(Column c, int n) const;
    // The competence the lines are judged and saved in: the loaded sheet's.
    QString sheetCompetence() const;

    std::function<qint64(qint64)> totalDialog_;

    bool loading_ = true;
    bool quiet_ = false;
    int currentLine_ = 0;
    qint64 enteredTotal_ = 0;
    std::vector<ConsolidatedStoredLine> storedLines_; // as the last load read them
    SheetLines loadedLines_;                          // the lines as the load left them
    struct Flags {
        QString procedure, cbo, age, quantity;
    };
    std::array<Flags, kSheetLines> flags_;

    QWidget *linesPanel_;
    std::array<QLineEdit *, kSheetLines> proc_{}, cbo_{}, idade_{}, qtd_{};
    QPushButton *RepeteLinha_BitBtn_, *APG_LIN_BitBtn_;
    QHash<const QObject *, Field> fields_;
};

} // namespace zem
