#pragma once
#include "menu_table.h"
#include <QString>
#include <map>
#include <vector>

namespace zem {

class Session;

struct AccessRight {
    QString username, modulo, rotina, funcao; // trimmed
};

struct EntryState {
    bool enabled = false;
    bool visible = false;
};

// The rights of a user as the main window reads them: "SELECT * FROM
// Acesso WHERE Username = :u", taking rows while the trimmed user name
// equals u exactly.
std::vector<AccessRight> readAccessRights(Session &session, const QString &user);

// The access-right pass over the menu table: starts from each entry's
// default and only ever enables and shows.
std::map<QString, EntryState> applyAccessRights(const std::vector<AccessRight> &rights);

// True when the entry can be reached after the pass: it and its top-level
// entry are enabled and visible.  The batch tool checks its jobs with it.
bool canReach(const std::map<QString, EntryState> &states, const QString &entry);

} // namespace zem
