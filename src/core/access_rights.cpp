/*
 * Turns a user's rows of Acesso into the state of each menu entry. readAccessRights fetches the
 * rows through the session's shared query. applyAccessRights lays them over the defaults of
 * menuTable, and canReach answers for one entry from that result by checking the entry and its
 * parent.
 */
#include "access_rights.h"
#include "session.h"

namespace zem {

std::vector<AccessRight> readAccessRights(Session &s, const QString &user) {
    std::vector<AccessRight> out;
    fb::Query &q = s.query();
    q.close();
    q.setSql(QStringLiteral("SELECT * FROM Acesso\nWHERE Username =:parametro0"));
    q.bind(0, user);
    q.open();
    while (q.next()) {
        AccessRight r{q.text(QStringLiteral("USERNAME")).trimmed(),
                      q.text(QStringLiteral("MODULO")).trimmed(),
                      q.text(QStringLiteral("ROTINA")).trimmed(),
                      q.text(QStringLiteral("FUNCAO")).trimmed()};
        // Rows are read until the first whose trimmed USERNAME is not exactly user; that row and
        // any after it are dropped, not skipped.
        if (r.username != user)
            break;
        out.push_back(r);
    }
    q.close();
    return out;
}

std::map<QString, EntryState> applyAccessRights(const std::vector<AccessRight> &rights) {
    std::map<QString, EntryState> states;
    for (const MenuEntry &e : menuTable())
        states[QString::fromLatin1(e.name)] = {e.enabled, e.visible};
    for (const AccessRight &r : rights) {
        const QString full = r.modulo + r.rotina + r.funcao;
        // A routine right names its entry by module + routine; only a module
        // row (routine and function blank) names the top-level entry, so a
        // routine right alone never opens its menu.
        const bool moduleRow = r.rotina.isEmpty() && r.funcao.isEmpty();
        for (const MenuEntry &e : menuTable()) {
            const QString name = QString::fromLatin1(e.name);
            // TUDO opens every entry whose tag is 0, so OPEPER (tag 1) still needs its own right.
            // Example: a right OPE/BKP/blank gives full "OPEBKP", which opens OPEBKP but leaves
            // OPE at its default, enabled and hidden.
            if ((r.modulo == QStringLiteral("TUDO") && e.tag == 0) ||
                (moduleRow && name == r.modulo) || name == full)
                states[name] = {true, true};
        }
    }
    return states;
}

bool canReach(const std::map<QString, EntryState> &states, const QString &entry) {
    const MenuEntry *e = findMenuEntry(entry);
    if (!e)
        return false;
    auto ok = [&](const QString &n) {
        auto it = states.find(n);
        return it != states.end() && it->second.enabled && it->second.visible;
    };
    if (!ok(entry))
        return false;
    return e->parent == nullptr || ok(QString::fromLatin1(e->parent));
}

} // namespace zem
