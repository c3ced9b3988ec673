#pragma once
#include "platform/fb/database.h"
#include <QString>
#include <QStringList>

namespace zem {

// What a backup holds, read from its restored copy before that copy
// replaces the session's database: the competence and the installation's
// name (S_CTR.CTR_MVM and CTR_NOME).
struct BackupIdentity {
    QString competence;
    QString installation;
};

// The outcome of looking into a restored copy: the parts of a database of
// this program it lacks (empty for one of ours) and what its control row
// says.
struct RestoredCopy {
    QStringList missing;
    BackupIdentity identity;
};

// Opens the restored copy and looks for the control table with its row,
// the users and the production tables.  Throws fb::DbError when the copy
// cannot be opened.
RestoredCopy inspectRestoredCopy(const QString &databaseName, const fb::Credentials &credentials);

// Removes a database: through the engine (a failed restore leaves it in
// single-user maintenance, which still admits this attachment), or as a
// plain file when the engine cannot open it and it is local.
void dropDatabase(const QString &databaseName, const fb::Credentials &credentials);

// Puts the complete database file copy in the place of live, in one
// rename: the copy takes the owner, group and mode of the file it
// replaces (where the system allows), and reaches the disk before its new
// name does.  Throws a file Error with the reason; live is then as it was.
void putInPlace(const QString &copy, const QString &live);

} // namespace zem
