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
//
// A paged block takes three more parameters: the most keys to give, whether
// to resume (1) after a key, and that key's values (NULL where the column
// is NULL); it gives the keys that follow it, in the same order.
QString distinctKeysBlock(const std::vector<KeyColumn> &keys, bool paged = false);

} // namespace zem
