#pragma once
// SQL pieces shared by the files of the production writer.
#include <QString>
#include <vector>

namespace zem {

// Each column written through `pattern` (%1 the column), joined by `glue`.
QString columnList(const std::vector<const char *> &columns, const QString &pattern,
                   const QString &glue);

} // namespace zem
