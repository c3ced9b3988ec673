#pragma once
#include <QString>
#include <vector>

namespace zem {

// What the main window does once the screen of a menu entry has closed.
enum class AfterAction {
    None,
    RefreshLabels,     // Muda_Label_CMP
    RefreshAndUpgrade, // Muda_Label_CMP, then the upgrades; a failed upgrade ends the program
    Reconnect,         // connect again (ending the program when that fails), then Muda_Label_CMP
    CloseMainWindow,   // the entry opens no screen and closes the main window
};

// One entry of the main window's menu: its name (the key of the access
// rights), caption, default state, Tag, status-bar hint and what follows
// its screen.  Top-level entries have no parent.  The screen an entry opens
// is plugged into the main window by the entry's name.
struct MenuEntry {
    const char *name;
    const char *parent; // nullptr for a top-level entry
    const char *caption;
    bool enabled;
    bool visible;
    int tag;
    const char *hint;
    AfterAction after;
};

// The whole menu tree, in menu order.
const std::vector<MenuEntry> &menuTable();
const MenuEntry *findMenuEntry(const QString &name);

} // namespace zem
