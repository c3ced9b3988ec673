#pragma once
#include <QString>

namespace zem {

class Session;
class Prompter;
class Clock;

// Cria_Banco: creates every table, index and initial row of a new database
// (state "0103") on a connected session without user tables, commits, and
// shows the reminder.  A failing statement raises fb::DbError.
// The CREATE TABLE of the staging table; withLineColumns adds LINHA_TXT and the
// three duplicate marks (a new database has them; upgrade 0101 builds it without).
QString stagingTableDdl(bool withLineColumns);

void Cria_Banco(Session &session, Prompter &prompter, const Clock &clock,
                const QString &initialPassword);

} // namespace zem
