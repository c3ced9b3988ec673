#include "platform/pdf/pdf_document.h"

#include <cairo-pdf.h>
#include <cairo.h>

namespace pdf {

namespace {

// The framework's names of the standard fonts and the families asked of
// the font configuration, which answers with a metric-compatible face
// (Courier is Nimbus Mono PS where the URW fonts are installed).
const char *familyName(const QString &name) {
    if (name == QStringLiteral("FixedWidth") || name == QStringLiteral("Courier"))
        return "Courier";
    if (name == QStringLiteral("Helvetica") || name == QStringLiteral("Arial"))
        return "Helvetica";
    return "Times";
}

} // namespace

Document::Document(Sink sink) : sink_(std::move(sink)) {
    auto write = [](void *closure, const unsigned char *data, unsigned int length) {
        auto *doc = static_cast<Document *>(closure);
        if (doc->dropOutput_ || doc->sinkError_)
            return CAIRO_STATUS_WRITE_ERROR;
        try {
            doc->sink_(QByteArray::fromRawData(reinterpret_cast<const char *>(data), length));
        } catch (...) {
            // Exceptions must not cross the library; this one is thrown again
            // by the operation that wrote.
            doc->sinkError_ = std::current_exception();
            return CAIRO_STATUS_WRITE_ERROR;
        }
        return CAIRO_STATUS_SUCCESS;
    };
    surface_ = cairo_pdf_surface_create_for_stream(write, this, kA4Width, kA4Height);
    cr_ = cairo_create(surface_);
    check();
}

Document::~Document() {
    dropOutput_ = true;
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

void Document::check() const {
    if (sinkError_)
        std::rethrow_exception(sinkError_);
    cairo_status_t status = cairo_surface_status(surface_);
    if (status == CAIRO_STATUS_SUCCESS)
        status = cairo_status(cr_);
    if (status != CAIRO_STATUS_SUCCESS)
        throw PdfError(QStringLiteral("erro do gerador de PDF: %1")
                           .arg(QString::fromUtf8(cairo_status_to_string(status))));
}

void Document::addPage() {
    // Showing the page writes it out: nothing of it stays in memory.
    if (pageOpen_)
        cairo_show_page(cr_);
    pageOpen_ = true;
    check();
}

void Document::applyFont() {
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, fontSize_ * scale_, fontSize_);
    cairo_set_font_matrix(cr_, &m);
}

void Document::selectFont(const QString &name, double size) {
    cairo_select_font_face(cr_, familyName(name), CAIRO_FONT_SLANT_NORMAL,
                           CAIRO_FONT_WEIGHT_NORMAL);
    fontSize_ = size;
    applyFont();
    cairo_font_extents_t extents;
    cairo_font_extents(cr_, &extents);
    ascent_ = extents.ascent;
    check();
}

double Document::textWidth(const QString &text) const {
    cairo_text_extents_t extents;
    cairo_text_extents(cr_, text.toUtf8().constData(), &extents);
    check();
    return extents.x_advance;
}

void Document::setHorizontalScale(double percent) {
    scale_ = percent / 100;
    applyFont();
    check();
}

void Document::text(double x, double y, const QString &text) {
    cairo_move_to(cr_, x, y + ascent_);
    cairo_show_text(cr_, text.toUtf8().constData());
    check();
}

void Document::finish() {
    // The library would leave out a last page with nothing on it.
    if (pageOpen_)
        cairo_show_page(cr_);
    pageOpen_ = false;
    cairo_surface_finish(surface_);
    check();
}

} // namespace pdf
