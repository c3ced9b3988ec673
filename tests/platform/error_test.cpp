/*
 * Checks that each zem::Error kind gives the text a screen shows and the line a log writes. It
 * also checks that a thrown fb::DbError is caught as the base Error and still answers its SQL and
 * engine codes.
 */
#include "platform/error.h"
#include "platform/fb/db_error.h"
#include <gtest/gtest.h>

namespace {

using zem::Error;

// What a screen shows (text) and what a log writes (logText) for each kind.
TEST(Error, EachKindShowsItsTextAndLogsKindAndDetail) {
    const fb::DbError lock(QStringLiteral("lock conflict on no wait transaction"), -901, 335544345);
    // Log lines take the form "kind: text", with the codes or the file path added in brackets only
    // when the error carries them; for example, the lock case logs -901 and 335544345 after its
    // text.
    const struct {
        Error error;
        Error::Kind kind;
        const char *text;
        const char *log;
    } cases[] = {
        {lock, Error::Kind::Database, "lock conflict on no wait transaction",
         "database: lock conflict on no wait transaction [SQLCODE -901, GDS 335544345]"},
        {fb::DbError(QStringLiteral("Banco de dados não conectado")), Error::Kind::Database,
         "Banco de dados não conectado", "database: Banco de dados não conectado"},
        {Error(Error::Kind::File, QStringLiteral("Erro ao ler o arquivo!"),
               QStringLiteral("/dados/REMESSA.MAI")),
         Error::Kind::File, "Erro ao ler o arquivo!",
         "file: Erro ao ler o arquivo! [/dados/REMESSA.MAI]"},
        {Error(Error::Kind::Format, QStringLiteral("Arquivo S_PA.DBF danificado")),
         Error::Kind::Format, "Arquivo S_PA.DBF danificado", "format: Arquivo S_PA.DBF danificado"},
        {Error(Error::Kind::Refused, QStringLiteral("A Competência é a atual!")),
         Error::Kind::Refused, "A Competência é a atual!", "refused: A Competência é a atual!"},
        {Error(Error::Kind::System, QStringLiteral("out of memory while hashing a password")),
         Error::Kind::System, "out of memory while hashing a password",
         "system: out of memory while hashing a password"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.error.kind(), c.kind);
        EXPECT_EQ(c.error.text(), QString::fromUtf8(c.text));
        // what() must give the same text as UTF-8 bytes, since the expected C strings hold
        // accented characters.
        EXPECT_STREQ(c.error.what(), c.text);
        EXPECT_EQ(c.error.logText(), QString::fromUtf8(c.log));
    }
}

// A caller catches the one base and still tells a database error by its codes.
TEST(Error, ADatabaseErrorIsCaughtAsTheBaseWithItsCodes) {
    try {
        throw fb::DbError(QStringLiteral("violation of PRIMARY or UNIQUE KEY"), -803, 335544665);
    } catch (const Error &e) {
        ASSERT_EQ(e.kind(), Error::Kind::Database);
        // A reference dynamic_cast throws std::bad_cast if the caught object is not a DbError, and
        // that would fail the test.
        const auto &db = dynamic_cast<const fb::DbError &>(e);
        EXPECT_EQ(db.sqlCode(), -803);
        // SQLCODE -803 with engine code 335544665 is expected to read as a unique-key violation
        // and not as a lock conflict.
        EXPECT_TRUE(db.isUniqueViolation());
        EXPECT_FALSE(db.isLockConflict());
    }
}

} // namespace
