#pragma once
#include <QString>
#include <QStringList>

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

// The statements that create S_PRD_FOLHA, the register of sheets ever
// opened for typing: one row per sheet key, unique, which the entry screens
// lock while a sheet is open, so that a sheet with no stored line yet is
// held as firmly as a stored one.
QStringList sheetRegisterDdl();

void Cria_Banco(Session &session, Prompter &prompter, const Clock &clock,
                const QString &initialPassword);

} // namespace zem
