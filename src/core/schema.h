#pragma once
#include "platform/batch_result.h"
#include <QString>
#include <QStringList>

namespace zem {

class Session;
class Clock;

// The statements that create S_PRD_FOLHA, the register of sheets ever
// opened for typing: one row per sheet key, unique, which the entry screens
// lock while a sheet is open, so that a sheet with no stored line yet is
// held as firmly as a stored one.
QStringList sheetRegisterDdl();

// The statement that holds a sheet's row of the register, writing it when
// the sheet was never opened.  Its values are :ORG, :UID, :CMP, :FLH,
// :NHIMED and :CBO: the parameters of a statement of its own, or the
// variables of a block that runs it.  A workstation that holds the row, or
// has just written it and not committed, makes it fail at once (a lock
// conflict or a unique violation).
QString sheetHoldStatement();

// The statements that create the record of exports: S_EXPORTACAO, one row
// per export written in the transaction that empties S_PRD (so a row means
// the export completed), and S_EXPORTACAO_ARQ, one row per file the export
// wrote (transmission files and control reports, with their SHA-256), and
// the sequence that numbers the exports.  Each statement is committed
// before the next (the files' table refers to the exports' table).  They
// replace what a run stopped halfway left, so an upgrade that finds the
// files' table missing runs them all again (no export can be recorded
// before it exists).
QStringList exportRecordDdl();

// Cria_Banco: creates every table, index and initial row of a new database
// (state "0103") on a connected session without user tables, commits, and
// tells the reminder.  A failing statement raises fb::DbError.
void Cria_Banco(Session &session, const Notify &notify, const Clock &clock,
                const QString &initialPassword);

} // namespace zem
