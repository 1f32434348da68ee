#pragma once

// The launcher's keyboard: every key press in the launcher window reaches this router before the views, and
// it takes the launcher's keys by the launcher's mode (lists, tabs, Escape, copy, the result's keys, the
// calculator, the emoji grid, the clipboard and Files tabs). Keys it does not take go on to the focused view.
// Keys are Shortcuts: X keysyms with the app's modifiers (command = Ctrl, option = Alt, control = Super).

#include <functional>
#include <optional>
#include <string>

#include "launcher/foundation/LauncherConfiguration.h"
#include "os/hotkeys/Shortcut.h"

namespace orvan {

class AppState;
class OrvanKeyMap;

// Keysyms of the keys the router names.
namespace LauncherKeys {
inline constexpr std::uint32_t returnKey = 0xff0d;
inline constexpr std::uint32_t tab = 0xff09;
inline constexpr std::uint32_t backspace = 0xff08;  // "Delete" on a Mac keyboard
inline constexpr std::uint32_t forwardDelete = 0xffff;
inline constexpr std::uint32_t escape = 0xff1b;
inline constexpr std::uint32_t left = 0xff51;
inline constexpr std::uint32_t up = 0xff52;
inline constexpr std::uint32_t right = 0xff53;
inline constexpr std::uint32_t down = 0xff54;
inline constexpr std::uint32_t space = 0x20;
}  // namespace LauncherKeys

// The text a key types: a letter upper-cased with Shift, any other printable key as it is; none for keys that
// type nothing.
std::optional<std::string> typedCharacters(const Shortcut& key);

// Whether a configured launcher hotkey is the pressed key: exactly the named modifiers, and the key by name
// ("return" also keypad Enter, "delete" also forward delete, "tab", "space", the arrows) or by its character.
bool hotkeyMatches(const AppConfig::ActionHotkey& hotkey, const Shortcut& key);

// What the window knows about the focus at the moment of the key press.
struct LauncherKeyContext {
    // A modal dialog of the panel or of the app is open.
    bool modal = false;
    // The focused text view holds composing (input method) text.
    bool composing = false;
    // The focused text view has a selection: copies it.
    std::function<void()> copySelection;
};

class CommandKeyRouter {
public:
    CommandKeyRouter(AppState& state, OrvanKeyMap& keys) : state_(state), keys_(keys) {}

    // True when the key was taken.
    bool handleKeyDown(const Shortcut& key, const LauncherKeyContext& context);
    // The key goes to the router before a view's own shortcut of the same keys (Ctrl+8 asks the chat about
    // the clipboard item, where the tab strip's Ctrl+8 would open the chat tab).
    bool takesBeforeShortcuts(const Shortcut& key, const LauncherKeyContext& context) const;

private:
    bool handlePinKey(const Shortcut& key, const LauncherKeyContext& context);
    bool handleCopyKey(const Shortcut& key, const LauncherKeyContext& context);
    bool handleChatKeys(const Shortcut& key, const LauncherKeyContext& context);
    bool handleClipboardChatKey(const Shortcut& key, const LauncherKeyContext& context);
    bool handleBackHotkey(const Shortcut& key);
    bool handleResultHotkeys(const Shortcut& key);
    bool handleAccountActionShortcut(const Shortcut& key, const LauncherKeyContext& context);
    bool handleCalculator(const Shortcut& key, bool& goOn);
    bool handleCharacters(const Shortcut& key);
    bool handleClipboard(const Shortcut& key);
    bool handleFiles(const Shortcut& key, bool& goOn);
    bool handleCommonKeys(const Shortcut& key);

    AppState& state_;
    OrvanKeyMap& keys_;
};

}  // namespace orvan
