#pragma once
#include <QByteArrayView>
#include <QtGlobal>
#include <vector>

namespace zem {

// A set of keys of fixed size whatever their number (a Bloom filter): it
// may answer "seen" for a key never added, but never "not seen" for one
// that was.  The remittance survey uses it to prove that no key repeats
// inside a file without holding the keys.
class KeyFilter {
  public:
    // 2^27 bits (16 MiB): with a million keys a false "seen" comes about
    // once in a hundred million lookups.
    explicit KeyFilter(int log2Bits = 27);
    // A size for about this many keys: 128 bits a key, from 8 KiB for
    // small files up to the 16 MiB above.
    static int log2BitsFor(qint64 keys);

    // Adds the key; true when it may have been added before.
    bool insert(QByteArrayView key);
    // True when the key may have been added.
    bool mayContain(QByteArrayView key) const;

  private:
    std::vector<quint64> words_;
    quint64 mask_;
};

} // namespace zem
