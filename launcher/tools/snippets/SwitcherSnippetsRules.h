#pragma once

// The rules of the settings pane "Switcher & snippets", without Qt: the switcher key's check, the screen
// choices, adding and removing app exceptions, and the snippet editor's checks and summary line.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "launcher/foundation/TextSnippet.h"
#include "launcher/tools/switcher/WindowSwitcherPreferences.h"
#include "os/hotkeys/Shortcut.h"

namespace orvan::switcher_settings {

inline constexpr std::string_view keyNeedsModifier = "The switcher\u2019s key needs Ctrl, Alt or Super.";
inline constexpr std::string_view desktopHolds = "The desktop uses that key. Choose another.";
inline constexpr std::string_view previewNeedsListener =
    "Enable the switcher and allow Accessibility before previewing.";
inline constexpr std::string_view keywordTakenText = "Another snippet uses this keyword.";
inline constexpr std::string_view keywordRule =
    "A keyword is 2 to 64 characters with no spaces; the text is up to 4,000 characters.";

// The switcher's default key, Alt+Tab (the desktop's own switcher key, which it may take over).
inline constexpr Shortcut switcherDefault{Shortcut::tabKey, Shortcut::option};

// Why a recorded key cannot be the switcher's, or none. Alt+Tab is accepted although the desktop uses it.
std::optional<std::string> switcherKeyRefusal(const Shortcut& pressed, bool desktopHolds);

// The "Show on" choices: (stored value, title); the label of the stored value ("active"'s for any other).
const std::vector<std::pair<std::string, std::string>>& displayChoices();
std::string displayLabel(const std::string& display);

// The exceptions with a rule added for the trimmed class, hiding its windows; none when the text is empty or
// a rule has exactly that class already.
std::optional<std::vector<SwitcherException>> withException(const std::vector<SwitcherException>& exceptions,
                                                            std::string_view bundleID);
std::vector<SwitcherException> withoutException(const std::vector<SwitcherException>& exceptions, const UUID& id);
// The window class a desktop entry names (its StartupWMClass, else the file name without ".desktop").
std::optional<std::string> desktopEntryClass(std::string_view fileName, std::string_view contents);

// The editor: another snippet (by id) has exactly this keyword; whether Save may run.
bool keywordTaken(const std::vector<TextSnippet>& snippets, const TextSnippet& edited);
bool canSave(const std::vector<TextSnippet>& snippets, const TextSnippet& edited);
bool isExisting(const std::vector<TextSnippet>& snippets, const TextSnippet& edited);
// "No snippets yet", else the count and " snippets".
std::string summary(std::size_t count);

}  // namespace orvan::switcher_settings
