#pragma once
#include <QVector>

class QTableWidget;

namespace zem {

// Widens every column of the grid to its title and to the widest text of
// all its rows (not only those in view), so that nothing a user reads is
// cut; a column never gets narrower than its minimum width (pixels, one
// per column; missing ones count as 0).
void fitColumnsToContents(QTableWidget *grid, const QVector<int> &minimumWidths = {});

} // namespace zem
