#pragma once
#include <QString>
#include <QStringList>

namespace zem {

class Session;

// The manager profile kept in S_CTR: the type of managing body, the
// establishment code, the manager's name and municipality, and how the
// establishment registry is reached.
struct ManagerProfile {
    QString type;          // CTR_TIPO: "E", "M", "R", "D", "C"; empty when none is chosen
    QString establishment; // CTR_CODUNI, up to 7 characters
    QString name;          // CTR_NOME, up to 40
    QString municipality;  // CTR_MN, six-digit IBGE code
    bool online = false;   // CTR_NHI_ONLINE "S"
    QString registryPath;  // CTR_DIR_NHI, the registry's database file
};

// The choices of the type, in the order of the screen's radio group, with
// their letters and the names shown for the chosen one.
const QStringList &managerTypeItems();
const QStringList &managerTypeNames();
QString managerTypeLetter(int index);        // "E", "M", "R", "D", "C"
int managerTypeIndex(const QString &letter); // -1 for another letter

// The S_CTR row as the screen shows it; false, with *profile untouched,
// when S_CTR has no row.  A letter other than the five reads as no type.
bool readManagerProfile(Session &session, ManagerProfile *profile);

enum class ProfileCheck { Ok, NoType, NoEstablishment, NoName, NoMunicipality, NoRegistryPath };

// "OK"'s checks, in order.
ProfileCheck checkManagerProfile(const ManagerProfile &profile);
QString profileCheckMessage(ProfileCheck check);
QString profileSavedMessage();      // "Informações Gravadas com Sucesso"
QString profileSaveFailedMessage(); // shown when the database refuses the save

// Writes the profile into S_CTR (an insert when the table has no row, else
// every row updated with the name stripped of accents) and commits.  The
// establishment code is written whatever the type.  On a database error
// nothing of it stays and the error goes on to the caller.
void saveManagerProfile(Session &session, const ManagerProfile &profile);

} // namespace zem
