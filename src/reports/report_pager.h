#pragma once
#include <QString>
#include <memory>

namespace zem {

class Clock;
class PageCanvas;
class StagedFile;

// Relatorio: the paging of the production reports.  Lines of fixed-width
// text go to one output (the printer, a PDF file or a text file) with the
// four-line page header, the page footer and the page breaks of every
// report page.  Files are written under a temporary name in their folder
// and take their name only when the report is complete.
//
// Failures (a file that cannot be written, the PDF writer, the printer)
// throw; the output is then abandoned and nothing carries the file name.
class Relatorio {
  public:
    enum class Output { Printer, Pdf, Text };

    explicit Relatorio(const Clock &clock);
    ~Relatorio();
    Relatorio(const Relatorio &) = delete;
    Relatorio &operator=(const Relatorio &) = delete;

    // Set before Inicia_Relatorio.
    void setOutput(Output output) { output_ = output; }
    // The printer's canvas, made by the screen that chose the printer.
    void setPrinter(PageCanvas *printer) { printer_ = printer; }
    void setTitle(const QString &t) { title_ = t; }
    void setFileName(const QString &f) { fileName_ = f; }
    void setVersion(const QString &v) { version_ = v; }
    void setCompetenceText(const QString &c) { competenceText_ = c; }
    void setFooter(int n, const QString &line) { footer_[n - 1] = line; } // n = 1..4
    void setMargin(int m) { margin_ = m; }
    // The widest body line the report writes, in characters without the
    // margin: on a page too narrow for it the glyphs are narrowed so that
    // no column is cut at the right edge.
    void setWidestLine(int characters) { widestLine_ = characters; }

    void Inicia_Relatorio();                 // opens the output
    void Nova_Folha();                       // ends the page under way, starts the next
    void Imprime_Linha(const QString &text); // one body line, breaking the page when full
    void Fecha_Folha();                      // ends the page with its footer
    void Finaliza_Relatorio();               // ends the last page and completes the output
    // Drops an unfinished report: no file is left under the final name.
    void abandon();

    int pageNumber() const { return page_; }
    int bodyLimit() const { return bodyLimit_; }
    qint64 bodyLines() const { return bodyLines_; }

  private:
    int countedFooters() const;
    void writeHeader();
    void writeTextLine(const QString &line);
    void place(const QString &text);
    void flushText(bool force);

    const Clock &clock_;
    Output output_ = Output::Text;
    PageCanvas *printer_ = nullptr;
    QString title_;
    QString fileName_;
    QString version_;
    QString competenceText_ = QStringLiteral(" ");
    QString footer_[4];
    int margin_ = 1;
    int widestLine_ = 0;

    int bodyLimit_ = 0;
    int position_ = 0;
    int page_ = 0;
    int leftOffset_ = 50;
    int advance_ = 1;
    qint64 bodyLines_ = 0;
    bool open_ = false;

    std::unique_ptr<PageCanvas> pdf_;
    PageCanvas *canvas_ = nullptr;
    std::unique_ptr<StagedFile> file_;
    QByteArray buffer_;
};

// Centraliza: text centred in width w with fill c (w + 1 or w + 2
// characters), or its first w characters when longer.
QString Centraliza(const QString &text, int w, QChar c);

} // namespace zem
