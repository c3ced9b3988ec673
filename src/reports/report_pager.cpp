/*
 * Relatorio lays report lines out in pages, on a text file or on a page canvas (PDF or printer).
 * The expected order is: setters, Inicia_Relatorio, then Nova_Folha and Imprime_Linha, then
 * Finaliza_Relatorio, or abandon on failure. For text output, position_ counts lines, written as
 * Latin-1 with CRLF and flushed in 1 MiB chunks. For canvases it counts canvas units. Each page
 * gets a four-line header, body lines up to bodyLimit_, and then the footers at a fixed place.
 */
#include "reports/report_pager.h"
#include "core/clock.h"
#include "platform/files/staged_file.h"
#include "reports/page_canvas.h"
#include "reports/pdf_canvas.h"
#include "rules/text_helpers.h"

#include <stdexcept>

namespace zem {

namespace {

// Text files are written in chunks of this size.
constexpr qsizetype kTextChunk = 1 << 20;

// A text page with no footer line ends after line 59.
constexpr int kTextPageLines = 59;
// The header of a canvas page starts this far from the top edge.
constexpr int kHeaderTop = 5;

const QChar kBlank = u' ';

} // namespace

// Pads each side by k = (w - length) / 2 + 1; "ABC" with w 10 gives k 4 and 11 characters.
QString Centraliza(const QString &text, int w, QChar c) {
    if (text.size() > w)
        return text.left(w);
    const int k = int((w - text.size()) / 2) + 1;
    return QString(k, c) + text + QString(k, c);
}

Relatorio::Relatorio(const Clock &clock) : clock_(clock) {}

Relatorio::~Relatorio() {
    if (open_)
        abandon();
}

// Only footers with more than one non-blank character are printed, so only they take room.
int Relatorio::countedFooters() const {
    int n = 0;
    for (const QString &f : footer_)
        if (f.trimmed().size() > 1)
            ++n;
    return n;
}

void Relatorio::Inicia_Relatorio() {
    page_ = 0;
    bodyLines_ = 0;
    buffer_.clear();
    canvas_ = nullptr;
    switch (output_) {
    case Output::Text:
        file_ = std::make_unique<StagedFile>(fileName_);
        file_->open();
        advance_ = 1;
        // For example, four footers leave 55 body lines.
        bodyLimit_ = kTextPageLines - countedFooters();
        open_ = true;
        return;
    case Output::Pdf:
        pdf_ = std::make_unique<PdfCanvas>(fileName_);
        canvas_ = pdf_.get();
        break;
    case Output::Printer:
        if (!printer_)
            throw std::logic_error("printer output without a printer");
        canvas_ = printer_;
        break;
    }
    canvas_->open(title_);
    open_ = true;
    advance_ = canvas_->lineAdvance();
    // For example, on the PDF canvas (reserve 10, advance 10) four footers leave the page height
    // minus 50.
    bodyLimit_ = canvas_->pageHeight() - canvas_->bottomReserve() - advance_ * countedFooters();
    leftOffset_ = canvas_->marginStep() * margin_;
    // Wide reports keep every column on the page by narrowing the glyphs
    // rather than losing the end of their lines past the right edge.
    if (widestLine_ > 0) {
        // The room left is the page width minus the left margin and one margin step on the right.
        const double room = canvas_->pageWidth() - leftOffset_ - canvas_->marginStep();
        const double needed = canvas_->textWidth(widestLine_);
        if (needed > room)
            canvas_->setHorizontalScale(room / needed);
    }
}

void Relatorio::writeTextLine(const QString &line) {
    buffer_ += line.toLatin1();
    buffer_ += "\r\n";
    flushText(false);
}

void Relatorio::flushText(bool force) {
    if (!buffer_.isEmpty() && (force || buffer_.size() >= kTextChunk)) {
        file_->write(buffer_);
        buffer_.clear();
    }
}

void Relatorio::place(const QString &text) {
    if (!text.isEmpty())
        canvas_->text(leftOffset_, position_, text);
    position_ += advance_;
}

void Relatorio::writeHeader() {
    const bool text = output_ == Output::Text;
    const QString lines[4] = {
        QStringLiteral("Folha: ") + Completa_Esquerda(QString::number(page_), 3, kBlank) +
            Completa_Esquerda(QStringLiteral("Versao: ") + version_, text ? 67 : 69, u'*'),
        QStringLiteral("QV/LUR/VELDORA/ZEM") +
            Centraliza(Completa_Direita(QStringLiteral("SISTEMA TUK"), 36, kBlank), 39, kBlank) +
            Completa_Esquerda(QStringLiteral("Data Comp"), 20, kBlank),
        Completa_Direita(clock_.today().toString(QStringLiteral("dd/MM/yyyy")), 17, kBlank) +
            Centraliza(title_, 39, kBlank) + Completa_Esquerda(competenceText_, 20, kBlank),
        QString(79, u'*'),
    };
    if (text) {
        writeTextLine(QString());
        for (const QString &l : lines)
            writeTextLine(Espacos(margin_) + l);
        // One blank line and four header lines make five lines.
        position_ = 5;
        return;
    }
    position_ = kHeaderTop;
    for (const QString &l : lines)
        place(l);
}

void Relatorio::Nova_Folha() {
    // The first page has no earlier page to close.
    if (page_ != 0) {
        Fecha_Folha();
        if (canvas_)
            canvas_->newPage();
    }
    ++page_;
    writeHeader();
}

void Relatorio::Imprime_Linha(const QString &text) {
    // A canvas page is full when the next line would reach the limit; a text page is full when the
    // line count reaches it.
    const bool full =
        output_ == Output::Text ? position_ >= bodyLimit_ : position_ + advance_ >= bodyLimit_;
    // The first page is opened by the first line printed.
    if (full || page_ == 0)
        Nova_Folha();
    ++bodyLines_;
    if (output_ == Output::Text) {
        writeTextLine(Espacos(margin_) + text);
        ++position_;
        return;
    }
    place(text);
}

void Relatorio::Fecha_Folha() {
    if (output_ == Output::Text) {
        // Blank lines fill the body so that the footers always fall at the same place.
        while (position_ <= bodyLimit_) {
            writeTextLine(QString());
            ++position_;
        }
        for (const QString &f : footer_) {
            if (f.trimmed().size() > 1) {
                writeTextLine(Espacos(margin_) + f);
                ++position_;
            }
        }
    } else {
        while (position_ < bodyLimit_)
            position_ += advance_;
        for (const QString &f : footer_)
            if (f.trimmed().size() > 1)
                place(f);
    }
    // The page is full whatever the footer held.
    position_ = std::max(position_, bodyLimit_ + 1);
}

void Relatorio::Finaliza_Relatorio() {
    // Without any page there is nothing to close; the empty output is still published.
    if (page_ != 0)
        Fecha_Folha();
    if (output_ == Output::Text) {
        flushText(true);
        file_->finish();
        file_->publish();
        file_.reset();
    } else {
        // This also closes a printer canvas.
        canvas_->close();
        pdf_.reset();
    }
    open_ = false;
}

// Releases only what Inicia_Relatorio managed to create, so it also works after an open that
// failed partway.
void Relatorio::abandon() {
    open_ = false;
    buffer_.clear();
    if (file_) {
        file_->discard();
        file_.reset();
    }
    if (canvas_)
        canvas_->abandon();
    pdf_.reset();
    canvas_ = nullptr;
}

} // namespace zem
