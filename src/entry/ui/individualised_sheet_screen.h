#pragma once
#include "core/ui/field_helpers.h"
#include "entry/individualised_sheet.h"
#include "entry/sheet_store.h"
#include "entry/ui/entry_fields.h"
#include "entry/ui/sheet_screen_base.h"
#include <QDialog>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace zem {

class Session;
class Prompter;
struct AppState;

// TFCad_ZEI, the individualised sheet screen: entry of one sheet of an individualised bulletin
// (origin "ZEI"): a header (establishment, professional NHI and CBO, month, year, sheet number) and
// a read-only grid of up to 20 attendances, each typed in the line dialog.  Loading a sheet locks
// its stored lines and opens the dialog for line 1; each confirmed line opens the next.  Saving
// computes each patient's age, writes the 20 lines and commits.  A save writes only the sheet the
// screen loaded and locked: with none loaded, or a header that no longer names it, the save is
// refused.
class TFCad_ZEI : public SheetScreenBase {
    Q_OBJECT
  public:
    // Opens the line dialog for a line and answers the line as confirmed,
    // or nothing when the dialog was left with Esc.
    using LineEditor = std::function<std::optional<IndividualisedLine>(const IndividualisedLine &,
                                                                       const LineDialogContext &)>;

    TFCad_ZEI(Session &session, Prompter &prompter, const AppState &state,
              QWidget *parent = nullptr);

    // What the listing does before showing the screen: blank texts open a
    // new sheet; a stored sheet's establishment, month, year and sheet
    // number make the screen load it when shown.
    void presetHeader(const QString &establishment, const QString &month, const QString &year,
                      const QString &sheet, const QString &professionalNhi, const QString &cbo);

    // Replaceable line dialog, for tests.
    void setLineEditor(LineEditor editor) { lineEditor_ = std::move(editor); }

    // Puts one stored line into the grid row of the line number (1..20);
    // dates in their shown form, race/colour as its code.
    void inclui_campos(const QString &seq, const QString &patientNhi, const QString &name,
                       const QString &sex, const QString &birthDate, const QString &municipality,
                       const QString &attendanceDate, const QString &procedure, qint64 quantity,
                       const QString &cid, const QString &caten, const QString &authorisation,
                       const QString &procedureFlag, const QString &quantityFlag,
                       const QString &generalFlag, const QString &catenFlag,
                       const QString &municipalityFlag, const QString &cidFlag,
                       const QString &raceColour, const QString &ethnicity);

    // Line n (1..20) as the grid holds it.
    const IndividualisedLine &line(int n) const { return lines_.at(n - 1); }
    QTableWidget *grid() const { return grid_; }

  protected:
    HeaderFault loadFault() const override;
    HeaderFault saveFault() override;
    void resetLines() override;
    void newSheetStarted() override;
    void loadRefused() override;
    void clearLinesForLoad() override;
    void readStoredLines() override;
    void showStoredLines() override;
    void linesLoaded() override;
    void setLinesEnabled(bool enabled) override;
    bool linesChangedSinceLoad() const override;
    bool linesReadyToSave() override;
    void writeLines() override;
    std::optional<bool> lineKey(QWidget *target, QKeyEvent *event) override;

  private:
    void buildForm();
    void buildGrid();
    // Opens the line dialog for line n; with chain, a confirmed line below
    // 20 opens the next one after the current event.
    void editLine(int n, bool chain);
    void queueLineDialog(int n);
    void clearLines();
    void clearLine(int n);
    void setLine(int n, const IndividualisedLine &line);
    void showLine(int n);
    // Makes a cell of line n the current one, scrolled into view.
    void showCell(int n, int column);
    void fitColumns();

    IndividualisedHeader header() const;

    LineEditor lineEditor_;

    IndividualisedLines lines_;
    IndividualisedLines loadedLines_; // the lines as the load left them
    IndividualisedLoad stored_;       // as the last load read them
    bool editing_ = false;

    QTableWidget *grid_;
};

} // namespace zem
