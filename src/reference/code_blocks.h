#pragma once
// Short codes (up to 8 single-byte characters, blank-padded into 64 bits)
// kept in one array as small open-addressing blocks, one block per owner:
// the occupations and ICD-10 codes each procedure accepts.  Once the owner
// is found, a membership test touches one small region of memory.
#include <QtGlobal>

#include <algorithm>
#include <vector>

namespace zem {

class CodeBlocks {
  public:
    struct Block {
        quint32 base = 0;
        quint32 size = 0; // a power of two; 0 for an empty block
    };

    // Places the codes (none of them 0) in a new block.
    Block add(std::vector<quint64> codes) {
        std::sort(codes.begin(), codes.end());
        codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
        if (codes.empty())
            return {};
        quint32 size = 4;
        while (size < codes.size() * 4 / 3 + 1) // at most three quarters full
            size *= 2;
        const Block b{quint32(slots_.size()), size};
        slots_.resize(slots_.size() + size, 0);
        for (quint64 code : codes) {
            quint32 i = indexOf(b, code);
            while (slots_[b.base + i] != 0)
                i = (i + 1) & (b.size - 1);
            slots_[b.base + i] = code;
        }
        return b;
    }

    bool contains(const Block &b, quint64 code) const {
        if (b.size == 0)
            return false;
        for (quint32 i = indexOf(b, code);; i = (i + 1) & (b.size - 1)) {
            const quint64 s = slots_[b.base + i];
            if (s == code)
                return true;
            if (s == 0)
                return false;
        }
    }

    void shrinkToFit() { slots_.shrink_to_fit(); }

  private:
    static quint32 indexOf(const Block &b, quint64 code) {
        return quint32((code * 0x9E3779B97F4A7C15ull) >> 32) & (b.size - 1);
    }

    std::vector<quint64> slots_;
};

} // namespace zem
