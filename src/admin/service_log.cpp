/*
 * Turns one verbose progress line of the server's backup or restore service into one Portuguese
 * log line. The line is trimmed and loses its "gbak:" prefix. Any line that mentions "ERROR", in
 * any case, is returned with the server's own text. Every other line is tried against the
 * translation table in order, and the first pattern that matches supplies the output. A line that
 * matches none gives an empty string, which callers take as nothing to show.
 */
#include "service_log.h"
#include "rules/number_text.h"
#include <QRegularExpression>
#include <vector>

namespace zem {

namespace {

// One kind of service line: its pattern (on the line without the "gbak:"
// prefix) and the Portuguese line, where %1 is the first captured text.
struct Translation {
    const char *pattern;
    const char *portuguese;
    bool count; // the captured text is a count, written the Brazilian way
};

// Entry i here belongs to compiled pattern i below, so entries may be added or reordered only in
// this one array.
const Translation kTranslations[] = {
    {"^readied database (.+) for backup$", "Preparando o banco %1 para o backup", false},
    {"^creating file (.+)$", "Criando o arquivo %1", false},
    {"^writing data for table (\\S+)$", "Copiando a tabela %1", false},
    {"^(\\d+) records written$", "   %1 registro(s) copiado(s)", true},
    {"^closing file, committing, and finishing\\. (\\d+) bytes written$",
     "Arquivo de backup fechado: %1 bytes gravados", true},
    {"^opened file (.+)$", "Lendo o arquivo de backup %1", false},
    {"^created database (.+), page_size \\d+ bytes$", "Banco %1 criado", false},
    {"^restoring data for table (\\S+)$", "Restaurando a tabela %1", false},
    {"^(\\d+) records restored$", "   %1 registro(s) restaurado(s)", true},
    {"^(creating indexes)$", "Criando os índices", false},
    {"^(finishing, closing, and going home)$", "Restauração terminada", false},
};

} // namespace

QString serviceLogLine(const QString &serviceLine) {
    QString line = serviceLine.trimmed();
    if (line.startsWith(QLatin1String("gbak:")))
        line = line.mid(5).trimmed();
    // The error test runs before the patterns, so an error line is kept even if it also fits a
    // translation.
    if (line.contains(QLatin1String("ERROR"), Qt::CaseInsensitive))
        return QStringLiteral("Erro informado pelo servidor: ") + line;
    // Compiled once, on the first call, in table order. The initialisation of a function-local
    // static is thread-safe.
    static const std::vector<QRegularExpression> patterns = [] {
        std::vector<QRegularExpression> out;
        for (const Translation &t : kTranslations)
            out.emplace_back(QString::fromLatin1(t.pattern));
        return out;
    }();
    for (size_t i = 0; i < patterns.size(); ++i) {
        const QRegularExpressionMatch m = patterns[i].match(line);
        if (!m.hasMatch())
            continue;
        const Translation &t = kTranslations[i];
        const QString captured = m.captured(1);
        // A count is only ever digits, because every count pattern captures \d+. Digits too many
        // for a long long read as 0.
        return QString::fromUtf8(t.portuguese)
            .arg(t.count ? brazilianCount(captured.toLongLong()) : captured);
    }
    // The line only tells of an inner step and is left out of the log.
    return {};
}

} // namespace zem
