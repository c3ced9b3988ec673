#pragma once
#include "reports/page_canvas.h"
#include <QFont>
#include <QPainter>

class QPrinter;

namespace zem {

// The printer output of the report framework: text at pixel positions of
// the printer, in "Courier New" 8 points when the printer offers it.
class PrinterCanvas : public PageCanvas {
  public:
    explicit PrinterCanvas(QPrinter &printer);

    void open(const QString &title) override;
    int pageHeight() const override;
    int pageWidth() const override;
    int lineAdvance() const override;
    int marginStep() const override;
    int bottomReserve() const override { return 0; }
    double textWidth(int characters) const override;
    void setHorizontalScale(double fraction) override;
    void newPage() override;
    void text(int x, int y, const QString &line) override;
    void close() override;
    void abandon() override;

  private:
    QPrinter &printer_;
    QPainter painter_;
    QFont font_;
};

} // namespace zem
