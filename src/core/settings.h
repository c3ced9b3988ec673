#pragma once
#include <QMap>
#include <QProcessEnvironment>
#include <QString>

namespace zem {

// A plain INI file (sections in brackets, key=value lines).  A missing file
// or key reads as the default the caller gives.  Keys and sections keep the
// case they were written with and are matched without regard to case.  The
// file is read as UTF-8 when it is valid UTF-8 and as Latin-1 otherwise (as
// older tools wrote it), and written as UTF-8.
class IniFile {
  public:
    explicit IniFile(const QString &path) : path_(path) {}
    const QString &path() const { return path_; }
    QString read(const QString &section, const QString &key, const QString &def) const;
    // Rewrites the file with the key set; throws Error (a file error) when it
    // cannot.  A file it creates is readable by its owner only.
    void write(const QString &section, const QString &key, const QString &value);

  private:
    QString path_;
};

// Where the program finds its settings file, keeps its data and finds the
// files it ships with.  Folders end with "/".
struct Places {
    QString programFolder; // the executable's folder
    QString iniPath;       // ZEMREG.ini
    QString dataFolder;    // default of BANCO and BACKUP, and of the files the program writes
    QString shareFolder;   // the template ZEMREG.NEW and ZEM_LEIAME.txt
    bool portable = true;  // everything in the program's folder

    // The portable layout: all of it in the program's folder.
    static Places portableIn(const QString &programFolder);
};

// An executable beside a ZEMREG.ini runs portable.  Otherwise (an installed
// program) the settings file is $XDG_CONFIG_HOME/zemreg/ZEMREG.ini, the data
// live in $XDG_DATA_HOME/zemreg/ (defaults ~/.config and ~/.local/share;
// relative values are ignored, as the XDG rules say) and the shipped files
// in ../share/zemreg/ beside the executable's folder, unless the template
// sits beside the executable (a build folder).  Nothing is created here.
Places locatePlaces(const QString &programFolder, const QProcessEnvironment &env);

// Creates the folder and any missing parent; the folders it creates are
// open to their owner only.  False when the folder cannot be had.
bool makeOwnerOnlyFolder(const QString &folder);

// The program's settings file ZEMREG.ini.
class Settings {
  public:
    // The portable layout in the program's folder (with a trailing slash or not).
    explicit Settings(const QString &programFolder);
    explicit Settings(const Places &places);
    // The places of the running program, found from its folder and environment.
    static Settings forProgram(const QString &programFolder);

    QString programFolder() const; // always ends with "/"
    QString dataFolder() const;    // always ends with "/"
    QString shareFolder() const;   // always ends with "/"
    bool isPortable() const { return places_.portable; }
    QString iniPath() const { return ini_.path(); }

    // [IB] BANCO: folder of ZEMREG.GDB; default the data folder.
    QString databaseFolder() const;
    void setDatabaseFolder(const QString &folder);
    // [IB] BACKUP: folder of the backup dialogs; default the data folder.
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
    void write(const QString &key, const QString &value);

    Places places_;
    IniFile ini_;
};

} // namespace zem
