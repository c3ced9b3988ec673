#pragma once
// An open-addressing hash table keyed by TableKey, for the reference
// snapshot: keys live inline in one array, so a lookup usually touches a
// single cache line.  Built once, read many times; no removal.
#include "rules/reference_keys.h"

#include <utility>
#include <vector>

namespace zem {

struct NoValue {};

template <typename V> class FlatKeyTable {
  public:
    const V *find(const TableKey &key) const {
        if (slots_.empty())
            return nullptr;
        for (size_t i = indexOf(key);; i = (i + 1) & mask_) {
            const Slot &s = slots_[i];
            if (s.key == key)
                return &s.value;
            if (isEmpty(s.key))
                return nullptr;
        }
    }

    bool contains(const TableKey &key) const { return find(key) != nullptr; }

    // The value under the key, inserted default-constructed when absent.
    V &operator[](const TableKey &key) {
        if (size_t(2 * (size_ + 1)) > slots_.size())
            rehash(slots_.empty() ? 16 : 2 * slots_.size());
        size_t i = indexOf(key);
        for (; !isEmpty(slots_[i].key); i = (i + 1) & mask_)
            if (slots_[i].key == key)
                return slots_[i].value;
        slots_[i].key = key;
        ++size_;
        return slots_[i].value;
    }

    qsizetype size() const { return size_; }

    template <typename Fn> void forEachEntry(Fn fn) {
        for (Slot &s : slots_)
            if (!isEmpty(s.key))
                fn(s.key, s.value);
    }

  private:
    struct Slot {
        TableKey key;
        [[no_unique_address]] V value{};
    };

    // No real key is all zero bytes: the last byte of every key is a blank.
    static bool isEmpty(const TableKey &k) { return k.lo == 0 && k.hi == 0; }

    size_t indexOf(const TableKey &k) const {
        quint64 h =
            k.lo * 0x9E3779B97F4A7C15ull ^ (k.hi + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
        h ^= h >> 31;
        return size_t(h) & mask_;
    }

    void rehash(size_t capacity) {
        std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(capacity));
        mask_ = capacity - 1;
        for (Slot &s : old) {
            if (isEmpty(s.key))
                continue;
            size_t i = indexOf(s.key);
            while (!isEmpty(slots_[i].key))
                i = (i + 1) & mask_;
            slots_[i] = std::move(s);
        }
    }

    std::vector<Slot> slots_;
    size_t mask_ = 0;
    qsizetype size_ = 0;
};

} // namespace zem
