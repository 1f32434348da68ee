#pragma once

// The application scan: the desktop entries of the XDG data folders, as the desktop's own menus list them.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/panel/items/LauncherItem.h"

namespace orvan::InstalledApplications {

// Scans the folders in order, each recursively (hidden entries skipped). An entry's desktop-file id is its
// path below the folder with "/" turned into "-"; the first folder that has an id decides it, so a user's
// own entry (also a Hidden one) masks the system's. Listed: entries of Type Application that are neither
// Hidden nor NoDisplay, that OnlyShowIn and NotShowIn show in `currentDesktops` (XDG_CURRENT_DESKTOP's
// colon-separated list; empty when none is set), whose TryExec program (when named) is installed and whose
// Exec parses (%i %c %k expanded) or that are D-Bus activatable under a valid bus name; a file
// reached twice through symbolic links is listed once, first found first. Sorted by name in the locale's
// file-browser order, stable. A Terminal entry's program runs in x-terminal-emulator. Blocking (file
// reads); never fails: unreadable folders and files are skipped.
std::vector<InstalledApplication> scan(const std::vector<std::filesystem::path>& folders, std::string_view locale,
                                       std::string_view currentDesktops);
// The same with no current desktop set.
std::vector<InstalledApplication> scan(const std::vector<std::filesystem::path>& folders, std::string_view locale);
// The same over the desktop's applicationFolders() (os/desktopentry) in the user's locale (LC_MESSAGES, LC_ALL or
// LANG) and the desktops of XDG_CURRENT_DESKTOP.
std::vector<InstalledApplication> scan();

}  // namespace orvan::InstalledApplications
