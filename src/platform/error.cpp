/*
 * Builds Error values and formats them for a log. The constructor also hands the user text to
 * std::runtime_error, so what() carries the same words as text(). logText joins the kind's
 * lowercase name with the text, for example Kind::File, "not found" and detail "/tmp/x" give
 * "file: not found [/tmp/x]".
 */
#include "error.h"

namespace zem {

Error::Error(Kind kind, const QString &text, const QString &detail)
    : std::runtime_error(text.toStdString()), kind_(kind), text_(text), detail_(detail) {}

QString Error::kindName(Kind kind) {
    switch (kind) {
    case Kind::Database:
        return QStringLiteral("database");
    case Kind::File:
        return QStringLiteral("file");
    case Kind::Format:
        return QStringLiteral("format");
    case Kind::Refused:
        return QStringLiteral("refused");
    case Kind::System:
        return QStringLiteral("system");
    }
    // Reached only for a value outside the enumerators, which gets an empty name.
    return {};
}

QString Error::logText() const {
    QString line = kindName(kind_) + QStringLiteral(": ") + text_;
    if (!detail_.isEmpty())
        line += QStringLiteral(" [") + detail_ + u']';
    return line;
}

} // namespace zem
