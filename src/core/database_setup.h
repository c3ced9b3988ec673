#pragma once
#include "platform/batch_result.h"
#include <QString>

namespace zem {

class Session;
class Settings;
class Clock;

// Texts of the database creation shared by the folder dialog and the batch tool.
namespace setup_text {
QString alreadyExists(const QString &file); // "Arquivo " + file + " já existe!"
QString connectFailed(const QString &path); // "Erro ao conectar ao banco :" + path
} // namespace setup_text

// The start-up connection: the folder of "BANCO" as a plain path, then with
// "localhost:" in front.  True when connected; failures are silent.  An
// empty "BANCO" tries nothing.
bool connectFromSettings(Session &session, const Settings &settings);

// "OK" of the database-folder dialog: stores the folder, connects (plain,
// then "Localhost:") and tells the outcome.  True when connected.
bool connectToFolder(Session &session, Settings &settings, const Notify &notify,
                     const QString &folder);

// "&Novo" of the database-folder dialog: copies the shipped template
// ZEMREG.NEW (in the program's folder when portable) into the folder,
// connects and creates the schema.
// Tells the message of each failure.  True when a schema was created.
bool createDatabaseInFolder(Session &session, const Settings &settings, const Notify &notify,
                            const Clock &clock, const QString &folder);

} // namespace zem
