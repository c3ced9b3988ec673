/*
 * Hashes and checks user passwords in libsodium's Argon2id string form, and accepts a stored
 * clear-text value once so the caller can replace it with a hash. Each function that calls the
 * library first runs initSodium.
 */
#include "passwords.h"
#include "platform/error.h"
#include <sodium.h>

namespace zem {

namespace {
void initSodium() {
    // The static runs sodium_init once per process; a failure is remembered, and every later call
    // throws again.
    static const bool ok = sodium_init() >= 0;
    if (!ok)
        throw Error(Error::Kind::System, QStringLiteral("libsodium could not be initialised"));
}
} // namespace

QString hashPassword(const QString &clear) {
    initSodium();
    const QByteArray pw = clear.toLatin1();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, pw.constData(), (unsigned long long)pw.size(),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw Error(Error::Kind::System, QStringLiteral("out of memory while hashing a password"));
    return QString::fromLatin1(out);
}

bool isHashedPassword(const QString &stored) {
    // Only the prefix is checked, so any stored text starting with it goes to the library
    // verifier.
    return stored.trimmed().startsWith(QStringLiteral("$argon2"));
}

bool verifyPassword(const QString &stored, const QString &typed, bool *needsRehash) {
    if (needsRehash)
        *needsRehash = false;
    const QString s = stored.trimmed();
    if (isHashedPassword(s)) {
        initSodium();
        const QByteArray h = s.toLatin1();
        const QByteArray pw = typed.toLatin1();
        return crypto_pwhash_str_verify(h.constData(), pw.constData(),
                                        (unsigned long long)pw.size()) == 0;
    }
    // A password kept as typed by an older release: compare once, then rehash.
    const bool match = !typed.isEmpty() && s == typed.trimmed();
    if (match && needsRehash)
        *needsRehash = true;
    return match;
}

} // namespace zem
