/*
 * Builds the modal dialog of a production report: an establishment list, two options and a choice
 * of printer, PDF or text output. The list is filled on the first show. On OK the printer goes
 * through choosePrinter, and a file output asks for a file name. produceReport then runs under a
 * wait cursor, and any Error it throws is shown through the prompter. A file that was written is
 * named in the status bar of the window beneath, and the dialog accepts. An event filter on the
 * three outputs makes the arrow keys move the checked output rather than only the focus.
 */
#include "reports/ui/production_report_dialog.h"
#include "core/app_state.h"
#include "core/prompter.h"
#include "platform/error.h"
#include "platform/files/staged_file.h"
#include "platform/pdf/pdf_document.h"
#include "reports/ui/printer_canvas.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusTipEvent>
#include <QVBoxLayout>
#include <algorithm>

namespace zem {

namespace {

// A printer chosen in the print dialog and the canvas drawing on it.
class ChosenPrinter : public PageCanvas {
  public:
    // Holds the QPrinter and the canvas together, so the printer lives exactly as long as the
    // canvas that is handed out through a PageCanvas pointer. Every call is forwarded unchanged.
    ChosenPrinter() : canvas_(printer_) {}
    QPrinter &printer() { return printer_; }
    void open(const QString &t) override { canvas_.open(t); }
    int pageHeight() const override { return canvas_.pageHeight(); }
    int pageWidth() const override { return canvas_.pageWidth(); }
    int lineAdvance() const override { return canvas_.lineAdvance(); }
    int marginStep() const override { return canvas_.marginStep(); }
    int bottomReserve() const override { return canvas_.bottomReserve(); }
    double textWidth(int n) const override { return canvas_.textWidth(n); }
    void setHorizontalScale(double f) override { canvas_.setHorizontalScale(f); }
    void newPage() override { canvas_.newPage(); }
    void text(int x, int y, const QString &l) override { canvas_.text(x, y, l); }
    void close() override { canvas_.close(); }
    void abandon() override { canvas_.abandon(); }

  private:
    // Declared before canvas_, so it is built first and the canvas constructor receives a
    // constructed printer.
    QPrinter printer_{QPrinter::HighResolution};
    PrinterCanvas canvas_;
};

} // namespace

ProductionReportDialog::ProductionReportDialog(ReportKind kind, Session &session,
                                               Prompter &prompter, const AppState &state,
                                               const Clock &clock, const QString &dataFolder,
                                               QWidget *parent)
    : QDialog(parent), kind_(kind), session_(session), prompter_(prompter), state_(state),
      clock_(clock), dataFolder_(dataFolder) {
    setObjectName(kind == ReportKind::Consolidated ? QStringLiteral("TF_REL_ZEM")
                                                   : QStringLiteral("TF_REL_ZEI"));
    setWindowTitle(report_text::caption(kind));
    setModal(true);

    auto *estbLabel = new QLabel(QStringLiteral("ESTB"), this);
    estb_ = new QComboBox(this);
    estb_->setObjectName(QStringLiteral("ESTB_ComboBox"));
    estb_->setMinimumWidth(140);
    estbLabel->setBuddy(estb_);
    errors_ = new QCheckBox(QStringLiteral("Apenas Procedimentos com Erro"), this);
    errors_->setObjectName(QStringLiteral("Erros_CheckBox"));
    previa_ = new QCheckBox(QStringLiteral("Incluir Previa"), this);
    previa_->setObjectName(QStringLiteral("Previa_CheckBox"));

    auto *output = new QGroupBox(QStringLiteral("SAIDA"), this);
    printer_ = new QRadioButton(QStringLiteral("Impressora"), output);
    printer_->setObjectName(QStringLiteral("Impressora_RadioButton"));
    pdf_ = new QRadioButton(QStringLiteral("Arquivo padrão PDF"), output);
    pdf_->setObjectName(QStringLiteral("ArqPDF_RadioButton"));
    txt_ = new QRadioButton(QStringLiteral("Arquivo padrão TXT"), output);
    txt_->setObjectName(QStringLiteral("ArqTXT_RadioButton"));
    // Text output is the default. The loop below reads it to give the text button the Tab stop.
    txt_->setChecked(true);
    auto *outputLayout = new QVBoxLayout(output);
    outputLayout->addWidget(printer_);
    outputLayout->addWidget(pdf_);
    outputLayout->addWidget(txt_);

    ok_ = new QPushButton(QStringLiteral("&OK"), this);
    ok_->setObjectName(QStringLiteral("BitBtn1"));
    ok_->setDefault(true);
    exit_ = new QPushButton(QStringLiteral("&Saida"), this);
    exit_->setObjectName(QStringLiteral("BitBtn2"));

    auto *estbRow = new QHBoxLayout;
    estbRow->addWidget(estbLabel);
    estbRow->addWidget(estb_, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(exit_);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(estbRow);
    layout->addWidget(errors_);
    layout->addWidget(previa_);
    layout->addWidget(output);
    layout->addLayout(buttons);
    // Wide enough for the whole caption beside the title bar's buttons.
    setMinimumWidth(fontMetrics().horizontalAdvance(windowTitle()) + 200);

    connect(ok_, &QPushButton::clicked, this, &ProductionReportDialog::BitBtn1Click);
    connect(exit_, &QPushButton::clicked, this, &QDialog::reject);
    for (QRadioButton *r : {printer_, pdf_, txt_}) {
        // Lets eventFilter see the key presses of each output button.
        r->installEventFilter(this);
        // One stop of Tab for the outputs, on the one chosen, as the arrows
        // then move the choice.
        connect(r, &QRadioButton::toggled, this,
                [r](bool on) { r->setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus); });
        // toggled fires only on a change, so the starting policy is set here from the current
        // check.
        r->setFocusPolicy(r->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
    }
    estb_->setFocus();

    // The print dialog edits the printer inside the new ChosenPrinter. On cancel the returned null
    // lets the unique_ptr destroy it.
    choosePrinter = [this]() -> std::unique_ptr<PageCanvas> {
        auto chosen = std::make_unique<ChosenPrinter>();
        QPrintDialog dialog(&chosen->printer(), this);
        if (dialog.exec() != QDialog::Accepted)
            return nullptr;
        return chosen;
    };
}

ProductionReportDialog::~ProductionReportDialog() = default;

void ProductionReportDialog::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    // FormActivate runs only on the first show. Later shows keep the list and any choice made.
    if (!activated_) {
        activated_ = true;
        FormActivate();
    }
}

void ProductionReportDialog::FormActivate() {
    estb_->clear();
    // Entry 0 is the all-establishments item, and BitBtn1Click reads only an index above 0 as one
    // establishment.
    estb_->addItem(report_text::allEstablishments());
    const QStringList codes = establishmentsWithProduction(session_, kind_);
    estb_->addItems(codes);
    estb_->setCurrentIndex(0);
    // With no establishment listed, OK stays disabled and the prompter says so. The
    // all-establishments entry is still shown.
    if (codes.isEmpty()) {
        ok_->setEnabled(false);
        prompter_.plain(report_text::noSheets(kind_));
    }
}

bool ProductionReportDialog::eventFilter(QObject *watched, QEvent *event) {
    // On the output choices the arrows change the choice itself, not only
    // the focus, so that Enter then produces the output shown.
    if (event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Up:
        case Qt::Key_Left:
            moveOutput(-1);
            // Returning true consumes the key, so the default arrow handling of the buttons does
            // not also run.
            return true;
        case Qt::Key_Down:
        case Qt::Key_Right:
            moveOutput(1);
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ProductionReportDialog::moveOutput(int step) {
    // From the output that has the focus (a click may have put it on one
    // not chosen), else from the one chosen.
    QRadioButton *const outputs[] = {printer_, pdf_, txt_};
    int current = 0;
    // Stops at index 2, so a focus on none leaves current at 2, and the check below then searches
    // for the checked button instead.
    while (current < 2 && !outputs[current]->hasFocus())
        ++current;
    if (!outputs[current]->hasFocus()) {
        current = 0;
        while (current < 2 && !outputs[current]->isChecked())
            ++current;
    }
    // Clamped at both ends, so Up on the printer stays on the printer and Down on text stays on
    // text.
    QRadioButton *next = outputs[std::clamp(current + step, 0, 2)];
    next->setChecked(true);
    next->setFocus(Qt::TabFocusReason);
}

void ProductionReportDialog::tellProducedFile() {
    // Named in the status bar of the window beneath, where the user finds
    // it without a box to close.
    if (producedFile_.isEmpty() || !parentWidget())
        return;
    // The status tip event goes to the top-level window of the parent. A QMainWindow shows such a
    // tip in its status bar.
    QStatusTipEvent tip(QStringLiteral("Relatório gravado em ") +
                        QDir::toNativeSeparators(producedFile_));
    QCoreApplication::sendEvent(parentWidget()->window(), &tip);
}

QString ProductionReportDialog::chooseFile(bool pdf) {
    // The proposed file lies in the data folder, named by reportFileName for the kind and the
    // format.
    const QString proposed = QDir(dataFolder_).filePath(reportFileName(kind_, pdf));
    QString path = prompter_.saveFile(QString(), proposed,
                                      pdf ? QStringLiteral("Arquivos PDF (*.pdf)")
                                          : QStringLiteral("Arquivos texto (*.txt)"));
    // A suffix is added only when the name has none. "rel" becomes "rel.txt", but "rel.old" stays
    // as given.
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty())
        path += pdf ? QStringLiteral(".pdf") : QStringLiteral(".txt");
    return path;
}

void ProductionReportDialog::BitBtn1Click() {
    ReportRequest request;
    request.options.kind = kind_;
    request.options.errorsOnly = errors_->isChecked();
    request.options.previa = previa_->isChecked();
    // Index 0 leaves the establishment unset, so every establishment is reported.
    if (estb_->currentIndex() > 0)
        request.options.establishment = estb_->currentText();
    request.competenceText = state_.competenceDisplay;

    // Declared outside the branch so the canvas outlives produceReport. request.printer is only a
    // raw pointer to it.
    std::unique_ptr<PageCanvas> printer;
    if (printer_->isChecked()) {
        printer = choosePrinter();
        if (!printer)
            return;
        request.output = Relatorio::Output::Printer;
        request.printer = printer.get();
    } else {
        const bool pdf = pdf_->isChecked();
        request.fileName = chooseFile(pdf);
        if (request.fileName.isEmpty())
            return;
        request.output = pdf ? Relatorio::Output::Pdf : Relatorio::Output::Text;
    }

    QApplication::setOverrideCursor(Qt::WaitCursor);
    ReportCounts counts;
    QString failure;
    try {
        // The callback receives a count it does not use. It only keeps the window painting during
        // the run.
        counts = produceReport(session_, clock_, request, [](qint64) {
            // One thread does everything: let the screen repaint.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    } catch (const Error &e) {
        failure = e.text();
    }
    // Restored on both paths: after success and after a caught Error.
    QApplication::restoreOverrideCursor();
    if (!failure.isEmpty()) {
        prompter_.error(failure);
        return;
    }
    // A report with no pages is announced, but the dialog still accepts.
    if (counts.pages == 0)
        prompter_.info(report_text::noLines());
    // Stays empty for the printer, since fileName is set only for file outputs, and
    // tellProducedFile then does nothing.
    producedFile_ = request.fileName;
    tellProducedFile();
    accept();
}

} // namespace zem
