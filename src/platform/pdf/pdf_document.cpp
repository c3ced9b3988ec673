#include "platform/pdf/pdf_document.h"

#include <hpdf.h>

namespace pdf {

struct Document::Handles {
    HPDF_Doc doc = nullptr;
    HPDF_Page page = nullptr;
    HPDF_Font font = nullptr;
    double fontSize = 0;
    double ascent = 0; // of the current font, in points
    bool inText = false;
    HPDF_STATUS error = HPDF_OK;
    HPDF_STATUS detail = HPDF_OK;
};

namespace {

// libharu reports errors through a callback; the code is kept and turned
// into an exception once control is back in our code.
void onError(HPDF_STATUS error, HPDF_STATUS detail, void *data) {
    auto *h = static_cast<Document::Handles *>(data);
    if (h->error == HPDF_OK) {
        h->error = error;
        h->detail = detail;
    }
}

// The framework's names of the standard fonts and libharu's.
const char *baseFontName(const QString &name) {
    if (name == QStringLiteral("FixedWidth") || name == QStringLiteral("Courier"))
        return "Courier";
    if (name == QStringLiteral("Helvetica") || name == QStringLiteral("Arial"))
        return "Helvetica";
    return "Times-Roman";
}

} // namespace

Document::Document() : h_(new Handles) {
    h_->doc = HPDF_New(onError, h_);
    if (!h_->doc) {
        delete h_;
        throw PdfError(QStringLiteral("não foi possível criar o documento PDF"));
    }
    HPDF_SetCompressionMode(h_->doc, HPDF_COMP_ALL);
    check("HPDF_SetCompressionMode");
    // One node of the page tree holds at most 32,767 pages; a month's report
    // can run to more, so the pages hang from nodes of a thousand.
    HPDF_SetPagesConfiguration(h_->doc, 1000);
    check("HPDF_SetPagesConfiguration");
}

Document::~Document() {
    HPDF_Free(h_->doc);
    delete h_;
}

void Document::check(const char *what) const {
    if (h_->error == HPDF_OK)
        return;
    const QString text = QStringLiteral("erro do gerador de PDF em %1: 0x%2/%3")
                             .arg(QString::fromLatin1(what))
                             .arg(uint(h_->error), 4, 16, QLatin1Char('0'))
                             .arg(uint(h_->detail));
    h_->error = HPDF_OK;
    HPDF_ResetError(h_->doc);
    throw PdfError(text);
}

void Document::endText() {
    if (h_->inText && h_->page) {
        HPDF_Page_EndText(h_->page);
        h_->inText = false;
        check("HPDF_Page_EndText");
    }
}

void Document::addPage() {
    endText();
    h_->page = HPDF_AddPage(h_->doc);
    check("HPDF_AddPage");
    HPDF_Page_SetWidth(h_->page, HPDF_REAL(kA4Width));
    HPDF_Page_SetHeight(h_->page, HPDF_REAL(kA4Height));
    check("HPDF_Page_SetHeight");
    h_->font = nullptr;
}

void Document::selectFont(const QString &name, double size) {
    h_->font = HPDF_GetFont(h_->doc, baseFontName(name), "WinAnsiEncoding");
    check("HPDF_GetFont");
    h_->fontSize = size;
    h_->ascent = HPDF_Font_GetAscent(h_->font) * size / 1000.0;
    if (!h_->inText) {
        HPDF_Page_BeginText(h_->page);
        h_->inText = true;
        check("HPDF_Page_BeginText");
    }
    HPDF_Page_SetFontAndSize(h_->page, h_->font, HPDF_REAL(size));
    check("HPDF_Page_SetFontAndSize");
}

double Document::pageHeight() const {
    return h_->page ? HPDF_Page_GetHeight(h_->page) : kA4Height;
}

double Document::pageWidth() const {
    return h_->page ? HPDF_Page_GetWidth(h_->page) : kA4Width;
}

double Document::textWidth(const QByteArray &latin1) const {
    const double w = HPDF_Page_TextWidth(h_->page, latin1.constData());
    check("HPDF_Page_TextWidth");
    return w;
}

void Document::setHorizontalScale(double percent) {
    HPDF_Page_SetHorizontalScalling(h_->page, HPDF_REAL(percent));
    check("HPDF_Page_SetHorizontalScalling");
}

void Document::text(double x, double y, const QByteArray &latin1) {
    // PDF places a text by its baseline, measured from the bottom edge.
    const double baseline = pageHeight() - y - h_->ascent;
    HPDF_Page_TextOut(h_->page, HPDF_REAL(x), HPDF_REAL(baseline), latin1.constData());
    check("HPDF_Page_TextOut");
}

void Document::save(const std::function<void(const QByteArray &)> &sink) {
    endText();
    HPDF_SaveToStream(h_->doc);
    check("HPDF_SaveToStream");
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (;;) {
        HPDF_UINT32 size = HPDF_UINT32(chunk.size());
        const HPDF_STATUS st =
            HPDF_ReadFromStream(h_->doc, reinterpret_cast<HPDF_BYTE *>(chunk.data()), &size);
        if (size > 0)
            sink(chunk.left(int(size)));
        if (st == HPDF_STREAM_EOF) {
            // The end of the stream is no error, whatever the callback heard.
            if (h_->error == HPDF_STREAM_EOF) {
                h_->error = HPDF_OK;
                HPDF_ResetError(h_->doc);
            }
            break;
        }
        if (st != HPDF_OK)
            check("HPDF_ReadFromStream");
    }
    // The stream can go now that its bytes are out.
    HPDF_ResetStream(h_->doc);
}

} // namespace pdf
