#pragma once
#include <QString>
#include <vector>

namespace zem {

// A key column of a sheet and its declared width in S_PRD.
struct KeyColumn {
    const char *name;
    int width;
};

// An EXECUTE BLOCK giving the distinct values of the key columns among the
// lines of S_PRD whose PRD_ORG is its one parameter, in index order, one
// row per key, without sorting the lines.
QString distinctKeysBlock(const std::vector<KeyColumn> &keys);

} // namespace zem
