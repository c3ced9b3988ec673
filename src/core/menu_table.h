#pragma once
#include <QString>
#include <vector>

namespace zem {

// One entry of the main window's menu: its name (the key of the access
// rights), caption, default state and Tag.  Top-level entries have no parent.
struct MenuEntry {
    const char *name;
    const char *parent; // nullptr for a top-level entry
    const char *caption;
    bool enabled;
    bool visible;
    int tag;
    const char *hint;
};

// The whole menu tree, in menu order.
const std::vector<MenuEntry> &menuTable();
const MenuEntry *findMenuEntry(const QString &name);

} // namespace zem
