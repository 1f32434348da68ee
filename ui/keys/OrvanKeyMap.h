#pragma once

#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "base/Observable.h"
#include "os/hotkeys/Shortcut.h"

namespace orvan {

class UserDefaults;

// The keys of the app's in-window commands: a default key text per command and the user's overrides,
// stored whole under the defaults key "orvan.keys". Main thread only.
//
// Key text: tokens joined by "+", the modifiers first ("ctrl", "alt", "cmd", "shift" in that order in the
// canonical form), then the key ("enter", "space", "tab" or the key's character). The app's modifier names
// stand for the Linux keys as in Qt: cmd is Ctrl, alt is Alt, ctrl is Super, shift is Shift. Texts are
// shown to people with the Linux names ("Ctrl+Shift+N").
class OrvanKeyMap {
public:
    enum class Command {
        newChat,
        newCanvas,
        record,
        importAudio,
        activity,
        search,
        insert,
        share,
        read,
        explain,
        chatAboutThis,
        finish,
        newWindow,
        nextWindow,
        attach,
        folder,
        settings,
        stop,
        pinAnswer,
        modelPicker,
        cycleEffort,
    };

    // A key and modifiers as menu items and buttons take them. `key` is "Return", "Space", "Tab",
    // "Backspace" or the key's character as written.
    struct KeyboardShortcut {
        std::string key;
        std::uint32_t modifiers = 0;  // Shortcut's modifier bits
        bool operator==(const KeyboardShortcut&) const = default;
        // The portable text Qt's key sequences read ("Ctrl+Shift+N", "Ctrl+Return").
        std::string portableText() const;
    };

    static constexpr std::string_view kDefaultsKey = "orvan.keys";

    // Loads the overrides; a stored value that is not a dictionary of texts is logged and ignored.
    explicit OrvanKeyMap(UserDefaults& defaults);
    // The app's key map over the standard defaults.
    static OrvanKeyMap& shared();

    static std::span<const Command> allCommands();
    static std::string_view rawValue(Command command);
    static std::optional<Command> command(std::string_view rawValue);
    static std::string_view title(Command command);
    static std::string_view defaultShortcut(Command command);

    const std::map<std::string, std::string>& overrides() const { return overrides_; }
    // The override as stored, else the default.
    std::string shortcut(Command command) const;
    // Stores the text as the command's override, or removes the override when it equals the default exactly.
    void setShortcut(const std::string& keyText, Command command);
    // Forgets every override and removes the stored dictionary.
    void resetAll();
    // The first other command, in listing order, whose keys equal the text ignoring letter case.
    std::optional<Command> commandUsing(std::string_view keyText, Command except) const;
    // Whether the pressed keys are the command's current keys.
    bool matches(const Shortcut& pressed, Command command) const;
    std::optional<KeyboardShortcut> keyboardShortcut(Command command) const;

    // The canonical key text of pressed keys; nullopt without Ctrl (cmd) or Super (ctrl), or for a key
    // without a character.
    static std::optional<std::string> keyText(const Shortcut& pressed);
    static std::optional<KeyboardShortcut> keyboardShortcut(std::string_view keyText);
    // The form shown to people: "cmd+shift+N" reads "Ctrl+Shift+N"; a text without "+" is shown unchanged.
    static std::string displayText(std::string_view keyText);
    // The launcher panel's own keys, lower case.
    static const std::set<std::string>& launcherKeys();

    // Notified after the overrides change.
    const Observable& changes() const { return changes_; }

private:
    void save();

    UserDefaults& defaults_;
    std::map<std::string, std::string> overrides_;
    Observable changes_;
};

}  // namespace orvan
