#include "grid_columns.h"
#include <QHeaderView>
#include <QSet>
#include <QStyle>
#include <QTableWidget>
#include <algorithm>

namespace zem {

void fitColumnsToContents(QTableWidget *grid, const QVector<int> &minimumWidths) {
    const QFontMetrics metrics(grid->font());
    // The item delegate pads a text by the focus frame's margin and one
    // pixel on each side, and the grid line takes one more; a little air
    // keeps the last letter off the line.
    const int padding =
        2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1) + 1 +
        metrics.averageCharWidth() / 2;
    for (int c = 0; c < grid->columnCount(); ++c) {
        int width = std::max(minimumWidths.value(c), grid->horizontalHeader()->sectionSizeHint(c));
        // Lists repeat a few texts in most columns: each is measured once.
        QSet<QString> measured;
        for (int r = 0; r < grid->rowCount(); ++r) {
            const QTableWidgetItem *item = grid->item(r, c);
            if (!item || measured.contains(item->text()))
                continue;
            measured.insert(item->text());
            width = std::max(width, metrics.horizontalAdvance(item->text()) + padding);
        }
        if (grid->columnWidth(c) != width)
            grid->setColumnWidth(c, width);
    }
}

} // namespace zem
