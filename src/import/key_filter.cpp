/*
 * A Bloom filter of 64-bit words. log2BitsFor picks a size and the constructor allocates it.
 * insert sets six bits per key, found by double hashing, and mayContain checks the same six bits.
 */
#include "key_filter.h"
#include <QHash>
#include <algorithm>

namespace zem {

namespace {

constexpr int kProbes = 6;

// Two independent hashes; probe i looks at h1 + i * h2 (double hashing).
struct Hashes {
    quint64 h1, h2;
};

Hashes hashesOf(QByteArrayView key) {
    const quint64 h1 = qHash(key, size_t(0x9e3779b97f4a7c15ULL));
    // Setting the low bit makes the step odd, so with a power-of-two bit count the six probes land
    // on six different bits.
    const quint64 h2 = qHash(key, size_t(0xc2b2ae3d27d4eb4fULL)) | 1;
    return {h1, h2};
}

} // namespace

int KeyFilter::log2BitsFor(qint64 keys) {
    int bits = 16;
    // For example, 1000 keys need 128000 bits: 2^16 is too small, so 17 is returned. A negative
    // count is treated as zero.
    while (bits < 27 && (quint64(1) << bits) < quint64(std::max<qint64>(keys, 0)) * 128)
        ++bits;
    return bits;
}

KeyFilter::KeyFilter(int log2Bits)
    : words_(size_t(1) << (log2Bits - 6)), mask_((quint64(1) << log2Bits) - 1) {}

bool KeyFilter::insert(QByteArrayView key) {
    const Hashes h = hashesOf(key);
    bool all = true;
    for (int i = 0; i < kProbes; ++i) {
        const quint64 bit = (h.h1 + quint64(i) * h.h2) & mask_;
        quint64 &word = words_[bit >> 6];
        const quint64 m = quint64(1) << (bit & 63);
        if (!(word & m)) {
            all = false;
            word |= m;
        }
    }
    // This is true only when all six bits were already set before this call.
    return all;
}

bool KeyFilter::mayContain(QByteArrayView key) const {
    const Hashes h = hashesOf(key);
    for (int i = 0; i < kProbes; ++i) {
        const quint64 bit = (h.h1 + quint64(i) * h.h2) & mask_;
        if (!(words_[bit >> 6] & (quint64(1) << (bit & 63))))
            return false;
    }
    return true;
}

} // namespace zem
