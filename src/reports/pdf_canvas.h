#pragma once
#include "reports/page_canvas.h"
#include <QString>
#include <memory>

namespace pdf {
class Document;
}

namespace zem {

class StagedFile;

// The PDF output of the report framework: A4 pages in points, the
// fixed-width standard font at 8 points.  Each page goes to a temporary
// file beside the file name as soon as it is complete; the file takes its
// name only when the report is complete.
class PdfCanvas : public PageCanvas {
  public:
    explicit PdfCanvas(const QString &fileName);
    ~PdfCanvas() override;

    void open(const QString &title) override;
    int pageHeight() const override;
    int pageWidth() const override;
    int lineAdvance() const override { return 10; }
    int marginStep() const override;
    int bottomReserve() const override { return 10; }
    double textWidth(int characters) const override;
    void setHorizontalScale(double fraction) override;
    void newPage() override;
    void text(int x, int y, const QString &line) override;
    void close() override;
    void abandon() override;

  private:
    QString fileName_;
    std::unique_ptr<StagedFile> file_;
    std::unique_ptr<pdf::Document> doc_;
    double scale_ = 1;
};

} // namespace zem
