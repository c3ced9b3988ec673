#pragma once
#include <QDialog>
#include <functional>

class QPlainTextEdit;
class QPrinter;
class QPushButton;

namespace zem {

class Prompter;

// Asks which printer to use (the print dialog); false when cancelled.
using PrinterChoice = std::function<bool(QPrinter &printer, QWidget *parent)>;

// The print dialog of the platform.
bool choosePrinterWithDialog(QPrinter &printer, QWidget *parent);

// The control-report viewer.
// TFImp_Relexp: shows a control report just written by the export and
// prints it.
class TFImp_Relexp : public QDialog {
    Q_OBJECT
  public:
    TFImp_Relexp(const QString &reportPath, Prompter &prompter,
                 PrinterChoice choosePrinter = choosePrinterWithDialog, QWidget *parent = nullptr);

    QString text() const;

  protected:
    void showEvent(QShowEvent *e) override;

  private:
    void load();
    void fitTo(const QString &widestLine);
    void BitBtn1Click(); // prints the report

    QString path_;
    Prompter &prompter_;
    PrinterChoice choosePrinter_;
    QPlainTextEdit *memo_;
};

// Opens the viewer on a report, modally.
void showControlReport(const QString &reportPath, Prompter &prompter, QWidget *parent);

} // namespace zem
