/*
 * Rewrites a statement written with colon-prefixed names into the positional "?" form, scanning it
 * one character at a time. String literals, quoted identifiers and comments are copied unchanged,
 * so colons inside them never become parameters. parametersEnd first fixes the last position at
 * which a parameter may start; each name found is upper-cased and appended in the same order as
 * its "?".
 */
#include "sql_params.h"
#include <QRegularExpression>

namespace fb {

static bool isNameStart(QChar c) {
    return c.isLetter() || c == u'_';
}
static bool isNameChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// Where the parameters of the statement end: in an EXECUTE BLOCK, the body
// after the declared inputs names its own variables with a colon, so only
// the parenthesised input list can hold parameters; elsewhere, the end.
static int parametersEnd(const QString &sql) {
    static const QRegularExpression block(QStringLiteral("^\\s*EXECUTE\\s+BLOCK\\s*"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = block.match(sql);
    if (!m.hasMatch())
        return int(sql.size());
    int i = int(m.capturedEnd());
    // An EXECUTE BLOCK with no "(" straight after it has no input list, so nothing past the
    // keywords counts as a parameter.
    if (i >= sql.size() || sql[i] != u'(')
        return i;
    // Counts nesting so that "EXECUTE BLOCK (a INT = :x) AS ..." ends just past the matching ")",
    // keeping :x; unbalanced parentheses run to the end.
    for (int depth = 0; i < sql.size(); ++i) {
        if (sql[i] == u'(')
            ++depth;
        else if (sql[i] == u')' && --depth == 0)
            return i + 1;
    }
    return i;
}

ParsedSql parseNamedParams(const QString &sql) {
    ParsedSql out;
    QString text;
    text.reserve(sql.size());
    const int n = int(sql.size());
    const int paramsEnd = parametersEnd(sql);
    for (int i = 0; i < n;) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"') { // literal or quoted identifier, doubled quote escapes
            int j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // An unterminated literal runs to the end of the text; otherwise j moves past the
            // closing quote.
            j = std::min(j + 1, n);
            text += sql.mid(i, j - i);
            i = j;
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            // The newline itself is left for the default branch to copy.
            int j = int(sql.indexOf(u'\n', i));
            if (j < 0)
                j = n;
            text += sql.mid(i, j - i);
            i = j;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            int j = int(sql.indexOf(QStringLiteral("*/"), i + 2));
            j = j < 0 ? n : j + 2;
            text += sql.mid(i, j - i);
            i = j;
        } else if (c == u':' && i < paramsEnd && i + 1 < n && isNameStart(sql[i + 1])) {
            int j = i + 1;
            while (j < n && isNameChar(sql[j]))
                ++j;
            out.names << sql.mid(i + 1, j - i - 1).toUpper();
            text += u'?';
            i = j;
        } else {
            text += c;
            ++i;
        }
    }
    out.sql = text.toLatin1();
    return out;
}

} // namespace fb
