#pragma once
#include <QMap>
#include <QString>

namespace zem {

// A plain INI file (sections in brackets, key=value lines).  A missing file
// or key reads as the default the caller gives.  Keys and sections keep the
// case they were written with and are matched without regard to case.
class IniFile {
  public:
    explicit IniFile(const QString &path) : path_(path) {}
    const QString &path() const { return path_; }
    QString read(const QString &section, const QString &key, const QString &def) const;
    // Rewrites the file with the key set; throws std::runtime_error when it cannot.
    void write(const QString &section, const QString &key, const QString &value);

  private:
    QString path_;
};

// The program's settings file ZEMREG.ini beside the executable.
class Settings {
  public:
    // folder: the program's folder (with a trailing slash or not).
    explicit Settings(const QString &programFolder);

    QString programFolder() const; // always ends with "/"
    QString iniPath() const { return ini_.path(); }

    // [IB] BANCO: folder of ZEMREG.GDB; default the program's folder.
    QString databaseFolder() const;
    void setDatabaseFolder(const QString &folder);
    // [IB] BACKUP: folder of the backup dialogs; default the program's folder.
    QString backup() const;
    void setBackup(const QString &folder);
    // [IB] USUARIO / SENHA: the database server's user and password.
    QString dbUser() const;
    QString dbPassword() const;
    // [IB] SENHA_INICIAL: the one-letter initial password of user MESTRE.
    QString initialPassword() const;

    static const char *defaultDbUser();
    static const char *defaultDbPassword();
    static const char *defaultInitialPassword();

  private:
    QString folder_;
    IniFile ini_;
};

} // namespace zem
