#pragma once

// The rules of the settings window's content, without Qt: which panes the sidebar lists for a search, what
// Return in the search opens, the header's title and accessory, each pane's scope tags, and which panes are
// shown signed out (the others show the sign-in line instead). Main thread only.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "windows/settings/SettingsPane.h"

namespace orvan {

class SettingsNavigation;

namespace SettingsTexts {
inline constexpr std::string_view signInGate = "Sign in to Orvan to change this.";
inline constexpr std::string_view signIn = "Sign in with your Orvan Account";
inline constexpr std::string_view searchPlaceholder = "Search";
inline constexpr std::string_view searchLabel = "Search settings";
inline constexpr std::string_view scopeTags = "Scope tags:";
inline constexpr std::string_view allActions = "All actions";
inline constexpr std::string_view clipboardHint = "Launcher tab Ctrl+4";
inline constexpr std::string_view windowTitle = "Orvan settings";
inline constexpr std::string_view thisComputer = "This computer";
inline constexpr std::string_view notInThisBuild = "These settings are not in this version of Orvan yet.";
}  // namespace SettingsTexts

// What the header shows at its trailing end.
enum class SettingsAccessory { none, scopeTags, shortcutsHeader, allActions, clipboardHint };

namespace settings_window {

// The panes whose title or search words hold the search (trimmed of blanks and tabs, lower-cased), in listing
// order; every pane for an empty search.
std::vector<SettingsPane> visiblePanes(std::string_view search);
// Return in the search: the first listed pane becomes the pane; false when none is listed.
bool openFirstMatch(SettingsNavigation& navigation);
// The pane's title, or "Actions · " and the edited action's name (or "New action") while one is edited.
std::string headerTitle(const SettingsNavigation& navigation);
SettingsAccessory accessory(const SettingsNavigation& navigation);
std::span<const std::string_view> scopeTags(SettingsPane pane);
// General, Appearance, Shortcuts and Switcher & snippets are shown signed out.
bool shownSignedOut(SettingsPane pane);
bool showsGate(SettingsPane pane, bool signedIn);

}  // namespace settings_window
}  // namespace orvan
