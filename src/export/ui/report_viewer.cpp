#include "report_viewer.h"
#include "core/prompter.h"
#include "core/ui/enter_moves_on.h"
#include "report_printing.h"
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

namespace zem {

namespace {

// The report's lines as the file holds them: Latin-1, ended by CR LF.
QStringList reportLines(const QByteArray &bytes) {
    QStringList lines = QString::fromLatin1(bytes).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the end of the last line, not a line of its own
    return lines;
}

// The widest control report line: the stars, "Versao banco :" and a kit
// version of a dozen characters; a longer kit version widens the viewer.
constexpr int kReportColumns = 90;

// 8-point Courier New, or the platform's fixed-pitch face when it lacks it.
QFont reportFont() {
    QFont font(QStringLiteral("Courier New"), 8);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    if (QFontInfo(font).fixedPitch())
        return font;
    // The report's columns only line up in a fixed-pitch face.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSize(8);
    return fixed;
}

} // namespace

bool choosePrinterWithDialog(QPrinter &printer, QWidget *parent) {
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

TFImp_Relexp::TFImp_Relexp(const QString &reportPath, Prompter &prompter,
                           PrinterChoice choosePrinter, QWidget *parent)
    : QDialog(parent), path_(reportPath), prompter_(prompter),
      choosePrinter_(std::move(choosePrinter)) {
    setObjectName(QStringLiteral("FImp_Relexp"));
    setWindowTitle(QStringLiteral("Relexp.prn"));
    setModal(true);

    memo_ = new QPlainTextEdit(this);
    memo_->setObjectName(QStringLiteral("Relexp_Memo"));
    memo_->setReadOnly(true);
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo_->setFont(reportFont());
    memo_->setTabChangesFocus(true);

    auto *print = new QPushButton(QStringLiteral("&Imprimir"), this);
    print->setObjectName(QStringLiteral("BitBtn1"));
    auto *exit = new QPushButton(QStringLiteral("&Sair"), this);
    exit->setObjectName(QStringLiteral("Sair_BitBtn"));
    for (QPushButton *b : {print, exit})
        b->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(print);
    buttons->addWidget(exit);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(memo_, 1);
    layout->addLayout(buttons);

    fitTo(QString(kReportColumns, u'W'));

    connect(print, &QPushButton::clicked, this, &TFImp_Relexp::BitBtn1Click);
    connect(exit, &QPushButton::clicked, this, &QDialog::accept);
    enterPressesButtons(this);
    // The report is read first, with the arrows and page keys.
    memo_->setFocus();
}

void TFImp_Relexp::fitTo(const QString &widestLine) {
    // Wide enough for the widest line and tall enough for a page of lines,
    // as far as the screen allows.
    const QFontMetrics fm(memo_->font());
    const int scroll = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int buttons = findChild<QPushButton *>(QStringLiteral("BitBtn1"))->sizeHint().height();
    QSize size(fm.horizontalAdvance(widestLine) + scroll + 48,
               fm.lineSpacing() * 52 + scroll + buttons + 48);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 0.95);
    resize(size.expandedTo(this->size()));
}

QString TFImp_Relexp::text() const {
    return memo_->toPlainText();
}

void TFImp_Relexp::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    if (!e->spontaneous())
        load();
}

void TFImp_Relexp::load() {
    memo_->clear();
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) {
        prompter_.error(file.errorString());
        return;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        prompter_.error(file.errorString());
        return;
    }
    const QStringList lines = reportLines(bytes);
    memo_->setPlainText(lines.join(u'\n'));
    setWindowTitle(path_);
    const QFontMetrics fm(memo_->font());
    const auto widest =
        std::max_element(lines.begin(), lines.end(), [&fm](const QString &a, const QString &b) {
            return fm.horizontalAdvance(a) < fm.horizontalAdvance(b);
        });
    if (widest != lines.end())
        fitTo(*widest);
}

void TFImp_Relexp::BitBtn1Click() {
    QPrinter printer;
    printer.setDocName(QStringLiteral("Relexp.prn"));
    if (!choosePrinter_ || !choosePrinter_(printer, this))
        return;
    if (!printReportLines(printer, memo_->toPlainText().split(u'\n'), memo_->font()))
        prompter_.error(QStringLiteral("Erro ao imprimir o relatório"));
}

void showControlReport(const QString &reportPath, Prompter &prompter, QWidget *parent) {
    TFImp_Relexp viewer(reportPath, prompter, choosePrinterWithDialog, parent);
    viewer.exec();
}

} // namespace zem
