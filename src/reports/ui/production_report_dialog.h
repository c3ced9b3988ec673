#pragma once
#include "reports/production_report.h"
#include <QDialog>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;

namespace zem {

class Clock;
class PageCanvas;
class Prompter;
class Session;
struct AppState;

// The dialog of a production report: establishment, options and output,
// then the report.  TF_REL_ZEM and TF_REL_ZEI fix the kind.
class ProductionReportDialog : public QDialog {
    Q_OBJECT
  public:
    ProductionReportDialog(ReportKind kind, Session &session, Prompter &prompter,
                           const AppState &state, const Clock &clock, const QString &dataFolder,
                           QWidget *parent = nullptr);
    ~ProductionReportDialog() override;

    // The print dialog: a canvas on the chosen printer, or nothing when it
    // was cancelled.  Replaceable in tests.
    std::function<std::unique_ptr<PageCanvas>()> choosePrinter;

    // The file the report went to when it was written to one; empty for
    // the printer, or before a report.  The window beneath the dialog shows
    // it in its status bar.
    QString producedFile() const { return producedFile_; }

  protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void FormActivate(); // lists the establishments that have production
    void BitBtn1Click(); // writes the report to the chosen output
    QString chooseFile(bool pdf);
    void moveOutput(int step);
    void tellProducedFile();

    ReportKind kind_;
    Session &session_;
    Prompter &prompter_;
    const AppState &state_;
    const Clock &clock_;
    QString dataFolder_;
    bool activated_ = false;
    QString producedFile_;

    QComboBox *estb_;
    QCheckBox *errors_;
    QCheckBox *previa_;
    QRadioButton *printer_;
    QRadioButton *pdf_;
    QRadioButton *txt_;
    QPushButton *ok_;
    QPushButton *exit_;
};

// The consolidated production report dialog (menu entry RELCON).
class TF_REL_ZEM : public ProductionReportDialog {
    Q_OBJECT
  public:
    TF_REL_ZEM(Session &session, Prompter &prompter, const AppState &state, const Clock &clock,
               const QString &dataFolder, QWidget *parent = nullptr)
        : ProductionReportDialog(ReportKind::Consolidated, session, prompter, state, clock,
                                 dataFolder, parent) {}
};

// The individualised production report dialog (menu entry RELIND).
class TF_REL_ZEI : public ProductionReportDialog {
    Q_OBJECT
  public:
    TF_REL_ZEI(Session &session, Prompter &prompter, const AppState &state, const Clock &clock,
               const QString &dataFolder, QWidget *parent = nullptr)
        : ProductionReportDialog(ReportKind::Individualised, session, prompter, state, clock,
                                 dataFolder, parent) {}
};

} // namespace zem
