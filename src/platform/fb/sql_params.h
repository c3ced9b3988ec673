#pragma once
#include <QByteArray>
#include <QStringList>

namespace fb {

// A statement written with named parameters (":name") turned into the
// positional form the server takes.  Names are kept in order of appearance,
// upper-cased; a name used twice occupies two positions.
struct ParsedSql {
    QByteArray sql;    // with "?" in place of every parameter
    QStringList names; // one entry per "?"
};

// Parameters inside string literals, quoted identifiers and comments are left
// alone, and so are the variables in the body of an EXECUTE BLOCK (only its
// input list takes parameters).
ParsedSql parseNamedParams(const QString &sql);

} // namespace fb
