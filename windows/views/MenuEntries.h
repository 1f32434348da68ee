#pragma once

#include <QKeySequence>

#include <string_view>
#include <vector>

#include "windows/views/SidebarFilterMenu.h"

class QMenu;

namespace orvan {

// Fills the Qt menu with the entries (after clearing it): toggles checkable and checked, submenus as
// submenus, dividers as separators. Choosing an entry runs its action once the menu has closed.
void fillMenu(QMenu& menu, const std::vector<MenuEntry>& entries);

// A key text of the key map ("alt+cmd+S") as Qt's key sequence: cmd is Ctrl, ctrl is Meta (the Super key),
// alt and option are Alt. Empty when the text names no key.
QKeySequence keySequence(std::string_view keyText);

}  // namespace orvan
