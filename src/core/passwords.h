#pragma once
#include <QString>

namespace zem {

// Width of SYSUAF.SENHA: the text form of an Argon2id hash with its salt
// and parameters.
constexpr int kStoredPasswordWidth = 128;

// The stored form of a password: a salted Argon2id hash in the library's
// self-describing text form ("$argon2id$v=19$m=...,t=...,p=...$salt$hash").
// Throws a system Error (platform/error.h) when the hashing library cannot
// start or runs out of memory; so does verifyPassword.
QString hashPassword(const QString &clear);

// True when the stored value is in the hashed form.
bool isHashedPassword(const QString &stored);

// Checks a typed password against the stored value.  A stored value that
// is not hashed is compared as clear text (trimmed); *needsRehash is then
// set on a match so the caller can store the hash instead.
bool verifyPassword(const QString &stored, const QString &typed, bool *needsRehash = nullptr);

} // namespace zem
