#pragma once

// The key combination that runs a launcher action, in the one normal form every device stores: lowercase
// parts joined by "+", the modifiers first in the order "ctrl", "alt", "cmd", "shift", then the keys as given
// ("cmd+shift+k"). The stored names are the account's: "cmd" is Ctrl on this computer, "ctrl" is Super,
// "alt" is Alt, as the app's key map reads them. Pure functions, any thread.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvan {

struct AccountAction;

namespace ActionShortcut {

// Refusal texts.
inline constexpr std::string_view kNeedsModifier = "That shortcut needs Ctrl or Super and one key.";
inline constexpr std::string_view kTabKey = "Ctrl and a digit choose the launcher’s tabs: choose another shortcut.";

// What was typed or recorded in normal form; none when nothing but "+" and white space is left.
std::optional<std::string> normalize(std::string_view text);

// The normal form as people read it here ("cmd+shift+k" reads "Ctrl+Shift+K"); empty for none.
std::string words(const std::optional<std::string>& shortcut);

// Ctrl (stored "cmd") with one digit: the launcher's tab keys.
bool isTabKey(std::string_view shortcut);

// Why the shortcut may not be used, or none when it may: the modifier rule, the tab keys, another Mac action
// of the account holding exactly this text (not the one being edited, `editing`), then the app's own keys
// (normal form → name). Callers pass normal forms.
std::optional<std::string> conflict(const std::optional<std::string>& shortcut,
                                    const std::optional<std::string>& editing,
                                    const std::vector<AccountAction>& actions,
                                    const std::map<std::string, std::string>& appKeys);

}  // namespace ActionShortcut

}  // namespace orvan
