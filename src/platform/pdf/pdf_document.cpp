#include "platform/pdf/pdf_document.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <zlib.h>

namespace pdf {

namespace {

// Objects written when the document starts; the page tree's root is
// written last, when its pages are known.
enum FixedObject : int { kCatalog = 1, kPageTree, kFont };

// Some readers take at most 32,767 kids in one node of the page tree, and a
// month's report can run to more pages: the pages hang from nodes of a
// thousand under the root.
constexpr size_t kPagesPerNode = 1000;

// Courier: every glyph 600 thousandths of the size wide, the ascent 629.
constexpr double kCourierWidth = 0.6;
constexpr double kCourierAscent = 0.629;

// Page contents are compressed at zlib's fastest level: a report's pages,
// mostly blanks and repeated words, still shrink to a sixth of the text
// file's size, and the writer keeps within the time of the text report.
constexpr int kCompression = 1;

// Positions are kept in thousandths of a point, so that the moves from
// line to line are exact.
qint64 milli(double points) {
    return std::llround(points * 1000);
}

// A length in thousandths of a point as a PDF number ("-10", "791.968").
void appendNumber(QByteArray &out, qint64 milli) {
    char digits[24];
    char *end = digits;
    if (milli < 0) {
        *end++ = '-';
        milli = -milli;
    }
    end = std::to_chars(end, digits + sizeof digits, milli / 1000).ptr;
    if (int fraction = int(milli % 1000)) {
        *end++ = '.';
        for (int unit = 100; fraction > 0; unit /= 10) {
            *end++ = char('0' + fraction / unit);
            fraction %= unit;
        }
    }
    out.append(digits, end - digits);
}

QByteArray number(double v) {
    QByteArray s;
    appendNumber(s, milli(v));
    return s;
}

QByteArray reference(int object) {
    return QByteArray::number(object) + " 0 R";
}

bool needsEscape(char c) {
    return c == '(' || c == ')' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
}

// A PDF string literal: the delimiters and the backslash escaped, control
// characters as octal codes.
void appendLiteral(QByteArray &out, const QByteArray &latin1) {
    out += '(';
    if (std::none_of(latin1.begin(), latin1.end(), needsEscape)) {
        out += latin1;
    } else {
        for (const char c : latin1) {
            const auto u = static_cast<unsigned char>(c);
            if (u < 0x20) {
                out += '\\';
                out += char('0' + (u >> 6));
                out += char('0' + ((u >> 3) & 7));
                out += char('0' + (u & 7));
            } else {
                if (needsEscape(c))
                    out += '\\';
                out += c;
            }
        }
    }
    out += ')';
}

} // namespace

// The compressor of the page contents.  One serves every page: setting
// one up afresh costs more than compressing a page.
class Document::Compressor {
  public:
    Compressor() {
        if (deflateInit(&z_, kCompression) != Z_OK)
            throw PdfError(QStringLiteral("o compressor do gerador de PDF não pôde ser iniciado"));
    }
    ~Compressor() { deflateEnd(&z_); }

    // The bytes as one zlib stream.
    QByteArray compress(const QByteArray &bytes) {
        deflateReset(&z_);
        QByteArray out(qsizetype(deflateBound(&z_, uLong(bytes.size()))), Qt::Uninitialized);
        z_.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
        z_.avail_in = uInt(bytes.size());
        z_.next_out = reinterpret_cast<Bytef *>(out.data());
        z_.avail_out = uInt(out.size());
        if (deflate(&z_, Z_FINISH) != Z_STREAM_END)
            throw PdfError(QStringLiteral("erro do compressor do gerador de PDF"));
        out.truncate(qsizetype(z_.total_out));
        return out;
    }

  private:
    z_stream z_{};
};

Document::Document(Sink sink) : sink_(std::move(sink)), compressor_(new Compressor) {
    for (int n = kCatalog; n <= kFont; ++n)
        newObject();
    // The comment of high bytes tells transfer programs the file is binary.
    send("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    beginObject(kCatalog);
    send("<< /Type /Catalog /Pages " + reference(kPageTree) + " >>\nendobj\n");
    beginObject(kFont);
    send("<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>\n"
         "endobj\n");
}

Document::~Document() = default;

int Document::newObject() {
    offsets_.push_back(0);
    return int(offsets_.size() - 1);
}

void Document::beginObject(int number) {
    offsets_[size_t(number)] = written_;
    send(QByteArray::number(number) + " 0 obj\n");
}

void Document::send(const QByteArray &bytes) {
    sink_(bytes);
    written_ += bytes.size();
}

void Document::writeState() {
    if (fontSize_ > 0)
        content_ += "/F1 " + number(fontSize_) + " Tf\n";
    if (scale_ != 100)
        content_ += number(scale_) + " Tz\n";
}

void Document::addPage() {
    if (pageOpen_)
        endPage();
    content_.resize(0); // keeps the room of the pages before
    content_ += "BT\n";
    lineX_ = lineY_ = 0;
    pageOpen_ = true;
    writeState();
}

void Document::selectFont(const QString &name, double size) {
    if (name != QStringLiteral("FixedWidth") && name != QStringLiteral("Courier"))
        throw PdfError(QStringLiteral("fonte não disponível no gerador de PDF: %1").arg(name));
    fontSize_ = size;
    if (pageOpen_)
        content_ += "/F1 " + number(size) + " Tf\n";
}

double Document::textWidth(const QByteArray &latin1) const {
    return latin1.size() * kCourierWidth * fontSize_;
}

void Document::setHorizontalScale(double percent) {
    scale_ = percent;
    if (pageOpen_)
        content_ += number(percent) + " Tz\n";
}

void Document::text(double xPoints, double yPoints, const QByteArray &latin1) {
    if (!pageOpen_ || fontSize_ <= 0)
        throw std::logic_error("PDF text outside a page or without a font");
    // PDF places a text by its baseline, measured from the bottom edge; each
    // text moves there from the start of the one before.
    const qint64 x = milli(xPoints);
    const qint64 y = milli(kA4Height - yPoints - kCourierAscent * fontSize_);
    appendNumber(content_, x - lineX_);
    content_ += ' ';
    appendNumber(content_, y - lineY_);
    content_ += " Td ";
    lineX_ = x;
    lineY_ = y;
    appendLiteral(content_, latin1);
    content_ += " Tj\n";
}

void Document::endPage() {
    content_ += "ET\n";
    const QByteArray stream = compressor_->compress(content_);
    pageOpen_ = false;
    const size_t node = pages_.size() / kPagesPerNode;
    if (node == nodes_.size())
        nodes_.push_back(newObject());
    const int contents = newObject();
    const int page = newObject();
    pages_.push_back(page);

    beginObject(contents);
    send("<< /Length " + QByteArray::number(stream.size()) + " /Filter /FlateDecode >>\nstream\n" +
         stream + "\nendstream\nendobj\n");
    beginObject(page);
    send("<< /Type /Page /Parent " + reference(nodes_[node]) +
         " /MediaBox [0 0 596 842] /Resources << /Font << /F1 " + reference(kFont) +
         " >> >> /Contents " + reference(contents) + " >>\nendobj\n");
}

void Document::writePageTree() {
    for (size_t n = 0; n < nodes_.size(); ++n) {
        const size_t first = n * kPagesPerNode;
        const size_t end = std::min(pages_.size(), first + kPagesPerNode);
        QByteArray kids;
        for (size_t p = first; p < end; ++p)
            kids += reference(pages_[p]) + ' ';
        beginObject(nodes_[n]);
        send("<< /Type /Pages /Parent " + reference(kPageTree) + " /Kids [" + kids + "] /Count " +
             QByteArray::number(qsizetype(end - first)) + " >>\nendobj\n");
    }
    QByteArray kids;
    for (const int node : nodes_)
        kids += reference(node) + ' ';
    beginObject(kPageTree);
    send("<< /Type /Pages /Kids [" + kids + "] /Count " +
         QByteArray::number(qsizetype(pages_.size())) + " >>\nendobj\n");
}

void Document::writeTrailer() {
    const qint64 xref = written_;
    QByteArray chunk =
        "xref\n0 " + QByteArray::number(qsizetype(offsets_.size())) + "\n0000000000 65535 f \n";
    for (size_t n = 1; n < offsets_.size(); ++n) {
        chunk += QByteArray::number(offsets_[n]).rightJustified(10, '0') + " 00000 n \n";
        if (chunk.size() >= (1 << 16)) {
            send(chunk);
            chunk.clear();
        }
    }
    chunk += "trailer\n<< /Size " + QByteArray::number(qsizetype(offsets_.size())) + " /Root " +
             reference(kCatalog) + " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    send(chunk);
}

void Document::finish() {
    if (pageOpen_)
        endPage();
    writePageTree();
    writeTrailer();
}

} // namespace pdf
