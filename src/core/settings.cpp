/*
 * Reads and writes the program's INI settings and works out where the settings file, the data and
 * the shipped files live. IniFile keeps no parsed state: each read scans the whole file again, and
 * each write reads it, edits the lines in memory and replaces the file whole. locatePlaces chooses
 * between the portable layout and the XDG folders. Settings keeps every key in the [IB] section of
 * one IniFile, and for an installed program it makes the settings folder before each write.
 */
#include "settings.h"
#include "platform/error.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringList>
#include <sys/stat.h>

namespace zem {

namespace {

// UTF-8 when the bytes are valid UTF-8; otherwise the file was written as
// Latin-1, where every byte is a character.
QString decode(const QByteArray &bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    // hasError is checked after the whole buffer is decoded, so a single invalid UTF-8 sequence
    // anywhere makes the whole file read as Latin-1.
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

QStringList readLines(const QString &path) {
    QFile f(path);
    // A missing or unreadable file gives no lines, so read returns the caller's default and write
    // starts a new file.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Lines end at CR LF, LF or CR alone, whichever tool wrote the file.
    QString all = decode(f.readAll());
    // CR LF is replaced first so that it becomes one line break: "a\r\nb" gives "a\nb", whereas
    // replacing CR first would give "a\n\nb", with an empty line between.
    all.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    // Text that ends with a line break leaves an empty last element; write trims these before it
    // edits.
    return all.split(u'\n');
}

bool isSection(const QString &line, QString *name) {
    const QString t = line.trimmed();
    // Both brackets are required, so "[]" is a section with an empty name and "[IB" is an ordinary
    // line.
    if (t.size() < 2 || !t.startsWith(u'[') || !t.endsWith(u']'))
        return false;
    if (name)
        *name = t.mid(1, t.size() - 2).trimmed();
    return true;
}

bool keyOf(const QString &line, QString *key, QString *value) {
    const QString t = line.trimmed();
    // Comment lines starting with ';' or '#' are never keys, so write carries them over unchanged.
    if (t.isEmpty() || t.startsWith(u';') || t.startsWith(u'#'))
        return false;
    const int eq = int(t.indexOf(u'='));
    // A line with no '=' (index -1) and a line with an empty key such as "=x" (index 0) are both
    // rejected.
    if (eq <= 0)
        return false;
    if (key)
        *key = t.left(eq).trimmed();
    // The value is everything after the first '=', so "A=b=c" gives key "A" and value "b=c".
    if (value)
        *value = t.mid(eq + 1).trimmed();
    return true;
}

} // namespace

QString IniFile::read(const QString &section, const QString &key, const QString &def) const {
    QString current;
    for (const QString &line : readLines(path_)) {
        QString name, k, v;
        // A section header that appears twice is entered again, so a key in either block is found.
        // The first match in file order wins.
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
    // Dropping trailing blank lines stops each rewrite from adding blank lines, and lets an
    // appended section follow the last content directly.
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    QString current;
    // This ends up just after the last non-blank line of the last block headed by the section, or
    // stays -1 when no such header exists.
    int sectionEnd = -1; // index after the last line of the section
    bool done = false;
    // The loop stops at the first matching key, so later duplicates of that key stay as they are.
    for (int i = 0; i < lines.size() && !done; ++i) {
        QString name, k;
        if (isSection(lines[i], &name)) {
            current = name;
            if (current.compare(section, Qt::CaseInsensitive) == 0)
                sectionEnd = i + 1;
        } else if (current.compare(section, Qt::CaseInsensitive) == 0) {
            if (keyOf(lines[i], &k, nullptr) && k.compare(key, Qt::CaseInsensitive) == 0) {
                // The key keeps the case it had in the file. The line is rebuilt trimmed, so any
                // indentation and the spaces around '=' are lost.
                lines[i] = k + u'=' + value;
                done = true;
            } else if (!lines[i].trimmed().isEmpty()) {
                // Blank lines do not move the end, so a new key goes right after the section's
                // last entry. For example, "[IB]", "BANCO=/x", "", "[Y]" plus SENHA inserts at
                // index 2, before the blank line.
                sectionEnd = i + 1;
            }
        }
    }
    if (!done) {
        // When the section is missing, it is appended at the end after a separating blank line,
        // unless the file is empty, and the key follows its header.
        if (sectionEnd < 0) {
            if (!lines.isEmpty())
                lines << QString();
            lines << u'[' + section + u']';
            sectionEnd = int(lines.size());
        }
        lines.insert(sectionEnd, key + u'=' + value);
    }
    const bool isNew = !QFile::exists(path_);
    // QSaveFile writes to a temporary file and only replaces the target at commit, so a failed
    // write leaves the previous settings in place.
    QSaveFile f(path_);
    if (!f.open(QIODevice::WriteOnly))
        throw Error(Error::Kind::File, QStringLiteral("cannot write ") + path_);
    // The file may hold the database password.  A rewrite keeps the mode
    // the file had.
    if (isNew && ::fchmod(f.handle(), S_IRUSR | S_IWUSR) != 0)
        throw Error(Error::Kind::File, QStringLiteral("cannot write ") + path_);
    // Lines are joined with CR LF and a final CR LF is added, so every line, the last one
    // included, ends the same way.
    f.write(lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
    if (!f.commit())
        throw Error(Error::Kind::File, QStringLiteral("cannot write ") + path_);
}

// Adds one slash only when it is missing; an empty folder becomes "/".
static QString withSlash(QString f) {
    if (!f.endsWith(u'/'))
        f += u'/';
    return f;
}

Places Places::portableIn(const QString &programFolder) {
    const QString folder = withSlash(programFolder);
    // Members in declaration order: the program folder, the INI path and the data and share
    // folders are all the program's folder, and portable is true.
    return {folder, folder + QStringLiteral("ZEMREG.ini"), folder, folder, true};
}

namespace {

// An XDG base folder: the variable when it holds an absolute path, else
// the fallback under the home folder.
QString xdgFolder(const QProcessEnvironment &env, const QString &variable,
                  const QString &homeFallback) {
    const QString value = env.value(variable);
    // An unset variable is empty and not absolute, so it falls back like a relative value.
    if (QDir::isAbsolutePath(value))
        return withSlash(value);
    QString home = env.value(QStringLiteral("HOME"));
    if (!QDir::isAbsolutePath(home))
        home = QDir::homePath();
    // For example, with XDG_CONFIG_HOME unset and HOME=/home/u, this gives "/home/u/.config/".
    return withSlash(home) + homeFallback;
}

} // namespace

Places locatePlaces(const QString &programFolder, const QProcessEnvironment &env) {
    Places places = Places::portableIn(programFolder);
    // The presence of the INI alone decides; the portable places come back unchanged.
    if (QFile::exists(places.iniPath))
        return places;
    places.portable = false;
    places.iniPath = xdgFolder(env, QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral(".config/")) +
                     QStringLiteral("zemreg/ZEMREG.ini");
    places.dataFolder =
        xdgFolder(env, QStringLiteral("XDG_DATA_HOME"), QStringLiteral(".local/share/")) +
        QStringLiteral("zemreg/");
    // When the template is beside the executable, shareFolder keeps the program folder from
    // portableIn. Otherwise "/opt/z/bin/" gives "/opt/z/share/zemreg/".
    if (!QFile::exists(places.programFolder + QStringLiteral("ZEMREG.NEW")))
        places.shareFolder =
            withSlash(QDir::cleanPath(places.programFolder + QStringLiteral("../share/zemreg")));
    return places;
}

bool makeOwnerOnlyFolder(const QString &folder) {
    // A relative folder is resolved against the current directory and cleaned, so ".." parts are
    // gone before the walk up.
    const QString path = QDir::cleanPath(QDir(folder).absolutePath());
    if (QFileInfo(path).isDir())
        return true;
    const QString parent = QFileInfo(path).path();
    // Recursion climbs until it finds an existing folder. At the root QFileInfo::path returns the
    // path itself, which ends the climb.
    if (parent != path && !makeOwnerOnlyFolder(parent))
        return false;
    // A failed mkdir still counts as success when the folder exists by now. Parents that already
    // existed keep their own modes.
    return QDir().mkdir(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) ||
           QFileInfo(path).isDir();
}

Settings::Settings(const QString &programFolder) : Settings(Places::portableIn(programFolder)) {}

Settings::Settings(const Places &places) : places_(places), ini_(places.iniPath) {}

Settings Settings::forProgram(const QString &programFolder) {
    // The environment is read once, when the Settings object is built.
    return Settings(locatePlaces(programFolder, QProcessEnvironment::systemEnvironment()));
}

QString Settings::programFolder() const {
    return places_.programFolder;
}
QString Settings::dataFolder() const {
    return places_.dataFolder;
}
QString Settings::shareFolder() const {
    return places_.shareFolder;
}

// An installed program's settings folder is made on the first write.
void Settings::write(const QString &key, const QString &value) {
    // The result is not checked here; a folder that cannot be made surfaces as the file error
    // thrown by ini_.write.
    if (!places_.portable)
        makeOwnerOnlyFolder(QFileInfo(ini_.path()).path());
    ini_.write(QStringLiteral("IB"), key, value);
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
    // The stored text is returned as written, with no trailing slash added, unlike the Places
    // folders.
    return ini_.read(QStringLiteral("IB"), QStringLiteral("BANCO"), places_.dataFolder);
}
void Settings::setDatabaseFolder(const QString &folder) {
    write(QStringLiteral("BANCO"), folder);
}
QString Settings::backup() const {
    return ini_.read(QStringLiteral("IB"), QStringLiteral("BACKUP"), places_.dataFolder);
}
void Settings::setBackup(const QString &folder) {
    write(QStringLiteral("BACKUP"), folder);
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
    // Only the first character is kept and upper-cased: "abc" gives "A". A key present with an
    // empty value gives "", not the default, because read returns what it found.
    return v.left(1).toUpper();
}

} // namespace zem
