#pragma once
// Keys of the in-memory reference tables, built so that two keys are equal
// exactly when the database finds the values equal: each field is taken as
// single-byte text, trailing blanks do not count, and it is padded with
// blanks to its column width.  A value wider than its column matches nothing.
#include <QByteArray>
#include <QStringView>
#include <QtGlobal>
#include <cstring>
#include <optional>

namespace zem {

// Up to 15 characters of one or more fields; the 16th byte stays a blank, so
// no key is all zero bytes.
struct TableKey {
    quint64 lo = 0, hi = 0;
    friend bool operator==(const TableKey &, const TableKey &) = default;
};

// Length of the value once its trailing blanks are dropped.
template <typename Text> qsizetype significantLength(const Text &v) {
    qsizetype n = v.size();
    while (n > 0 && v[n - 1] == ' ')
        --n;
    return n;
}

inline qsizetype significantLength(QStringView v) {
    qsizetype n = v.size();
    while (n > 0 && v[n - 1] == QLatin1Char(' '))
        --n;
    return n;
}

// True when the value can equal a value of a text column of that width.
inline bool fitsColumn(QStringView v, int width) {
    return significantLength(v) <= width;
}

class KeyBuilder {
  public:
    KeyBuilder() { std::memset(bytes_, ' ', sizeof bytes_); }

    // A text value, as the client sends it: characters outside Latin-1 as "?".
    KeyBuilder &add(QStringView v, int width) {
        const qsizetype n = significantLength(v);
        if (n > width || pos_ + width > kMaxWidth) {
            ok_ = false;
            return *this;
        }
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = v[i].unicode();
            bytes_[pos_ + i] = c < 256 ? char(c) : '?';
        }
        pos_ += width;
        return *this;
    }

    // A column value as read from the database.
    KeyBuilder &add(const QByteArray &v, int width) {
        const qsizetype n = significantLength(v);
        if (n > width || pos_ + width > kMaxWidth) {
            ok_ = false;
            return *this;
        }
        std::memcpy(bytes_ + pos_, v.constData(), size_t(n));
        pos_ += width;
        return *this;
    }

    std::optional<TableKey> key() const {
        if (!ok_)
            return std::nullopt;
        TableKey k;
        std::memcpy(&k.lo, bytes_, 8);
        std::memcpy(&k.hi, bytes_ + 8, 8);
        return k;
    }

  private:
    static constexpr int kMaxWidth = 15;
    char bytes_[16];
    int pos_ = 0;
    bool ok_ = true;
};

// Column widths of the keys the rules look up.
namespace width {
constexpr int PA_ID = 9;
constexpr int PACBO_CBO = 6;
constexpr int PACID_CID = 4;
constexpr int CD_COD = 4;
constexpr int CODUF = 2;
constexpr int CODMUNIC = 4;
constexpr int CDN_TB = 2;
constexpr int CDN_IT = 8;
} // namespace width

} // namespace zem
