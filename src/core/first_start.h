#pragma once
#include "platform/batch_result.h"
#include <QString>

namespace zem {

class Session;
class Settings;
class Clock;

namespace first_start_text {
QString cannotCreateFolder(const QString &folder); // "Não foi possível criar a pasta " + folder
} // namespace first_start_text

// The first start of an installed program for a user: no settings file yet
// in the user's configuration folder.  Creates that folder and the data
// folder for the owner only, an embedded database in the data folder from
// the shipped template (unless one is there already), readable by its owner
// only, and the settings file naming it, so that the start-up goes straight
// to the login.  A portable program, or a user who has a settings file, is
// left alone.  Failures are told through notify and nothing is written to
// the settings, so the next start tries again; the start-up then goes on
// as usual (the database-folder dialog).  True when the user's data are ready.
bool prepareFirstStart(Settings &settings, Session &session, const Notify &notify,
                       const Clock &clock);

} // namespace zem
