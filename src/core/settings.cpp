#include "settings.h"
#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <stdexcept>

namespace zem {

namespace {

QStringList readLines(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Lines end at CR LF, LF or CR alone, whichever tool wrote the file.
    QString all = QString::fromLatin1(f.readAll());
    all.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    return all.split(u'\n');
}

bool isSection(const QString &line, QString *name) {
    const QString t = line.trimmed();
    if (t.size() < 2 || !t.startsWith(u'[') || !t.endsWith(u']'))
        return false;
    if (name)
        *name = t.mid(1, t.size() - 2).trimmed();
    return true;
}

bool keyOf(const QString &line, QString *key, QString *value) {
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(u';') || t.startsWith(u'#'))
        return false;
    const int eq = int(t.indexOf(u'='));
    if (eq <= 0)
        return false;
    if (key)
        *key = t.left(eq).trimmed();
    if (value)
        *value = t.mid(eq + 1).trimmed();
    return true;
}

} // namespace

QString IniFile::read(const QString &section, const QString &key, const QString &def) const {
    QString current;
    for (const QString &line : readLines(path_)) {
        QString name, k, v;
        if (isSection(line, &name))
            current = name;
        else if (current.compare(section, Qt::CaseInsensitive) == 0 && keyOf(line, &k, &v) &&
                 k.compare(key, Qt::CaseInsensitive) == 0)
            return v;
    }
    return def;
}

void IniFile::write(const QString &section, const QString &key, const QString &value) {
    QStringList lines = readLines(path_);
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    QString current;
    int sectionEnd = -1; // index after the last line of the section
    bool done = false;
    for (int i = 0; i < lines.size() && !done; ++i) {
        QString name, k;
        if (isSection(lines[i], &name)) {
            current = name;
            if (current.compare(section, Qt::CaseInsensitive) == 0)
                sectionEnd = i + 1;
        } else if (current.compare(section, Qt::CaseInsensitive) == 0) {
            if (keyOf(lines[i], &k, nullptr) && k.compare(key, Qt::CaseInsensitive) == 0) {
                lines[i] = k + u'=' + value;
                done = true;
            } else if (!lines[i].trimmed().isEmpty()) {
                sectionEnd = i + 1;
            }
        }
    }
    if (!done) {
        if (sectionEnd < 0) {
            if (!lines.isEmpty())
                lines << QString();
            lines << u'[' + section + u']';
            sectionEnd = int(lines.size());
        }
        lines.insert(sectionEnd, key + u'=' + value);
    }
    QSaveFile f(path_);
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + path_.toStdString());
    f.write(lines.join(QStringLiteral("\r\n")).toLatin1() + "\r\n");
    if (!f.commit())
        throw std::runtime_error("cannot write " + path_.toStdString());
}

static QString withSlash(QString f) {
    if (!f.endsWith(u'/'))
        f += u'/';
    return f;
}

Settings::Settings(const QString &programFolder)
    : folder_(withSlash(programFolder)), ini_(folder_ + QStringLiteral("ZEMREG.ini")) {}

QString Settings::programFolder() const {
    return folder_;
}

const char *Settings::defaultDbUser() {
    return "sysdba";
}
const char *Settings::defaultDbPassword() {
    return "plumbcove";
}
const char *Settings::defaultInitialPassword() {
    return "Z";
}

QString Settings::databaseFolder() const {
    return ini_.read(QStringLiteral("IB"), QStringLiteral("BANCO"), folder_);
}
void Settings::setDatabaseFolder(const QString &folder) {
    ini_.write(QStringLiteral("IB"), QStringLiteral("BANCO"), folder);
}
QString Settings::backup() const {
    return ini_.read(QStringLiteral("IB"), QStringLiteral("BACKUP"), folder_);
}
void Settings::setBackup(const QString &folder) {
    ini_.write(QStringLiteral("IB"), QStringLiteral("BACKUP"), folder);
}
QString Settings::dbUser() const {
    return ini_.read(QStringLiteral("IB"), QStringLiteral("USUARIO"),
                     QString::fromLatin1(defaultDbUser()));
}
QString Settings::dbPassword() const {
    return ini_.read(QStringLiteral("IB"), QStringLiteral("SENHA"),
                     QString::fromLatin1(defaultDbPassword()));
}
QString Settings::initialPassword() const {
    const QString v = ini_.read(QStringLiteral("IB"), QStringLiteral("SENHA_INICIAL"),
                                QString::fromLatin1(defaultInitialPassword()));
    return v.left(1).toUpper();
}

} // namespace zem
