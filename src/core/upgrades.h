#pragma once
#include "platform/batch_result.h"
#include <QString>
#include <functional>

namespace zem {

class Session;

namespace upgrade_text {
QString stepFailed();  // a step could not record its state
QString programEnds(); // the callers' box before the program ends on a failed upgrade
QString waiting();     // told once while another workstation's upgrade holds the lock
QString busy();        // that upgrade did not end within the wait
} // namespace upgrade_text

// Atualiza_Banco: brings the database from the state in *stateLabel (the
// main window's state label, trimmed) up to "0105", one step at a time.
// One workstation at a time (see UpgradeLock): a second one waits, told
// upgrade_text::waiting(), reads the state again once the lock is its own
// (the label follows it) and runs only the steps still missing; after
// minutes without the lock it tells upgrade_text::busy() and returns false.
// Each step writes its new state into CTR_TAB, only over the state it
// started from, and into the label (onLabel is called so a screen can
// repaint) and tells its success message.
// Returns false, after telling upgrade_text::stepFailed(), when S_CTR has
// no row to record a state in.  A failing statement propagates as
// fb::DbError with the server's text; the states recorded until then stay.
bool Atualiza_Banco(Session &session, const Notify &notify, QString &stateLabel,
                    const std::function<void()> &onLabel = {});

// Widens SYSUAF.SENHA to hold the hashed form when an older database
// declares it narrower; true when it changed the column (and committed).
bool ensureStoredPasswordWidth(Session &session);

// Existence tests against the system tables.
bool columnExists(Session &session, const QString &table, const QString &column);
bool tableExists(Session &session, const QString &table);

} // namespace zem
