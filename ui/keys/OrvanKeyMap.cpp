/*
 * Resolves each command's key text from the user's overrides, falling back to a fixed table, and
 * converts between key text, pressed keys, Qt's portable form and the form shown to people.
 * Overrides are keyed by a command's raw name. A change alters the map first, then the stored
 * defaults, and notifies last, so observers read the new keys. Clashes and presses are compared as
 * text, while shortcuts for actions go through the parser.
 */
#include "ui/keys/OrvanKeyMap.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/Text.h"
#include "os/defaults/UserDefaults.h"
#include "os/log/Log.h"

namespace orvan {

namespace {

using Command = OrvanKeyMap::Command;

// One command's fixed data. The raw name is also the key under which an override is stored, so
// renaming it would leave saved overrides without a command.
struct CommandRow {
    Command command;
    std::string_view raw;
    std::string_view title;
    std::string_view keys;
};

// Rows must stand in the order of the Command enum, because row() uses the enum value as the
// index. The order also decides which command commandUsing() reports first.
constexpr std::array<CommandRow, 21> kCommands = {{
    {Command::newChat, "newChat", "New chat", "cmd+N"},
    {Command::newCanvas, "newCanvas", "New canvas", "cmd+shift+N"},
    {Command::record, "record", "Record", "cmd+shift+R"},
    {Command::importAudio, "importAudio", "Import audio", "cmd+shift+I"},
    {Command::activity, "activity", "Activity", "cmd+shift+A"},
    {Command::search, "search", "Search / history", "cmd+shift+H"},
    {Command::insert, "insert", "Insert the last answer into the front app", "cmd+enter"},
    {Command::share, "share", "Share\u2026", "cmd+shift+S"},
    {Command::read, "read", "Read mode (canvas)", "cmd+R"},
    {Command::explain, "explain", "Explain selection (reader)", "cmd+shift+B"},
    {Command::chatAboutThis, "chatAboutThis", "Chat about this recording", "cmd+shift+C"},
    {Command::finish, "finish", "Finish recording", "cmd+shift+F"},
    {Command::newWindow, "newWindow", "Open in new window", "alt+cmd+N"},
    {Command::nextWindow, "nextWindow", "Next window", "cmd+`"},
    {Command::attach, "attach", "Attach files", "cmd+O"},
    {Command::folder, "folder", "Chat over a folder", "cmd+shift+O"},
    {Command::settings, "settings", "Settings", "cmd+,"},
    {Command::stop, "stop", "Stop", "cmd+."},
    {Command::pinAnswer, "pinAnswer", "Pin the answer", "cmd+P"},
    {Command::modelPicker, "modelPicker", "Choose the model", "cmd+/"},
    {Command::cycleEffort, "cycleEffort", "Cycle the effort", "cmd+shift+/"},
}};

// Derived from the table at compile time, so the list keeps its order. Its static storage keeps
// the span from allCommands() valid.
constexpr std::array<Command, 21> kAll = [] {
    std::array<Command, 21> all{};
    for (std::size_t i = 0; i < kCommands.size(); ++i) all[i] = kCommands[i].command;
    return all;
}();

const CommandRow& row(Command command) { return kCommands[static_cast<std::size_t>(command)]; }

// Splits at "+" and drops empty pieces: "cmd+shift+N" gives three pieces, while "" and "+" give
// none.
std::vector<std::string> pieces(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // The start may equal the size after a trailing "+"; the last piece is then empty and the loop
    // ends.
    while (start <= text.size()) {
        const std::size_t end = text.find('+', start);
        const std::string_view piece =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!piece.empty()) out.emplace_back(piece);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

// The modifier a name stands for, compared ignoring case; 0 for any other name.
std::uint32_t modifierNamed(std::string_view name) {
    const std::string n = text::asciiLowercased(name);
    if (n == "command" || n == "cmd" || n == "\u2318") return Shortcut::command;
    if (n == "option" || n == "alt" || n == "\u2325") return Shortcut::option;
    if (n == "shift" || n == "\u21e7") return Shortcut::shift;
    if (n == "control" || n == "ctrl" || n == "\u2303") return Shortcut::control;
    return 0;
}

}  // namespace

std::string OrvanKeyMap::KeyboardShortcut::portableText() const {
    std::string text;
    if (modifiers & Shortcut::command) text += "Ctrl+";
    if (modifiers & Shortcut::option) text += "Alt+";
    if (modifiers & Shortcut::shift) text += "Shift+";
    if (modifiers & Shortcut::control) text += "Meta+";
    // A single character is uppercased, so "n" with command gives "Ctrl+N"; names such as "Return"
    // stay as they are.
    return text + (key.size() == 1 ? text::asciiUppercased(key) : key);
}

OrvanKeyMap::OrvanKeyMap(UserDefaults& defaults) : defaults_(defaults) {
    auto stored = defaults_.value(kDefaultsKey);
    if (!stored) return;
    auto dictionary = stored->dictionary();
    if (!dictionary) {
        log::app().error("stored in-window keys are not a dictionary; using the defaults");
        return;
    }
    // Entries are collected aside and taken over only when the whole dictionary is good, so one
    // value that is not a text leaves no overrides at all. Names that match no command are kept,
    // and save() writes them back.
    std::map<std::string, std::string> loaded;
    for (const auto& [key, value] : *dictionary) {
        auto text = value.string();
        if (!text) {
            log::app().error("stored in-window keys hold a value that is not a text; using the defaults");
            return;
        }
        loaded.emplace(key, *text);
    }
    overrides_ = std::move(loaded);
}

OrvanKeyMap& OrvanKeyMap::shared() {
    // Built on the first call, which is when the stored overrides are read.
    static OrvanKeyMap map(UserDefaults::standard());
    return map;
}

std::span<const Command> OrvanKeyMap::allCommands() { return kAll; }
std::string_view OrvanKeyMap::rawValue(Command command) { return row(command).raw; }
std::string_view OrvanKeyMap::title(Command command) { return row(command).title; }
std::string_view OrvanKeyMap::defaultShortcut(Command command) { return row(command).keys; }

std::optional<Command> OrvanKeyMap::command(std::string_view rawValue) {
    // The comparison is exact, so "NewChat" finds nothing although "newChat" is a command.
    for (const CommandRow& r : kCommands) {
        if (r.raw == rawValue) return r.command;
    }
    return std::nullopt;
}

// An override wins even when it is empty, which is how a command can be left without keys.
std::string OrvanKeyMap::shortcut(Command command) const {
    auto found = overrides_.find(std::string(rawValue(command)));
    return found != overrides_.end() ? found->second : std::string(defaultShortcut(command));
}

void OrvanKeyMap::setShortcut(const std::string& keyText, Command command) {
    // The comparison counts letter case: "cmd+n" is stored as an override of "cmd+N", though both
    // match the same press. The text is not checked for being parsable.
    if (keyText == defaultShortcut(command)) {
        overrides_.erase(std::string(rawValue(command)));
    } else {
        overrides_[std::string(rawValue(command))] = keyText;
    }
    save();
    // Observers read the map back during the notification, so it comes after the change and the
    // save.
    changes_.notify();
}

void OrvanKeyMap::resetAll() {
    overrides_.clear();
    // Removing the key also drops stored names that match no command; saving an empty dictionary
    // would leave the key present.
    defaults_.remove(kDefaultsKey);
    changes_.notify();
}

// Replaces the stored dictionary as a whole, so an override erased from the map disappears from
// the defaults too.
void OrvanKeyMap::save() {
    DefaultsValue::Dictionary dictionary;
    for (const auto& [key, value] : overrides_) dictionary.emplace(key, DefaultsValue(value));
    defaults_.set(kDefaultsKey, DefaultsValue(std::move(dictionary)));
}

std::optional<Command> OrvanKeyMap::commandUsing(std::string_view keyText, Command except) const {
    const std::string wanted = text::asciiLowercased(keyText);
    // Goes by the current keys, so a default that the user has overridden no longer counts as
    // taken.
    for (Command command : kAll) {
        if (command != except && text::asciiLowercased(shortcut(command)) == wanted) return command;
    }
    return std::nullopt;
}

bool OrvanKeyMap::matches(const Shortcut& pressed, Command command) const {
    const auto pressedText = keyText(pressed);
    // keyText() writes modifiers in the canonical order, so an override must use that order to
    // match. Pressing Ctrl+N gives "cmd+n", which equals the default "cmd+N" ignoring case;
    // "shift+cmd+p" does not equal "cmd+shift+p".
    return pressedText && text::equalsIgnoringASCIICase(*pressedText, shortcut(command));
}

std::optional<OrvanKeyMap::KeyboardShortcut> OrvanKeyMap::keyboardShortcut(Command command) const {
    return keyboardShortcut(shortcut(command));
}

std::optional<std::string> OrvanKeyMap::keyText(const Shortcut& pressed) {
    // Shift or Alt alone does not make a command key, so a press such as Shift+K yields no text.
    if ((pressed.modifiers & (Shortcut::command | Shortcut::control)) == 0) return std::nullopt;
    std::string key;
    if (pressed.key == Shortcut::returnKey) {
        // These keys are tested before the character lookup so that they get the names used in key
        // texts.
        key = "enter";
    } else if (pressed.key == Shortcut::spaceKey) {
        key = "space";
    } else if (pressed.key == Shortcut::tabKey) {
        key = "tab";
    } else if (auto character = pressed.keyCharacter()) {
        key = text::asciiLowercased(*character);
    } else {
        return std::nullopt;
    }
    std::string text;
    // This order is the canonical form that matches() and the launcher's keys rely on; changing it
    // would break those comparisons.
    if (pressed.modifiers & Shortcut::control) text += "ctrl+";
    if (pressed.modifiers & Shortcut::option) text += "alt+";
    if (pressed.modifiers & Shortcut::command) text += "cmd+";
    if (pressed.modifiers & Shortcut::shift) text += "shift+";
    return text + key;
}

std::optional<OrvanKeyMap::KeyboardShortcut> OrvanKeyMap::keyboardShortcut(std::string_view keyText) {
    auto parts = pieces(keyText);
    if (parts.empty()) return std::nullopt;
    KeyboardShortcut result;
    // The last piece is the key, whatever its name. The lowercase copy serves for recognising
    // names; another key keeps its spelling, so "cmd+N" yields "N".
    const std::string key = text::asciiLowercased(parts.back());
    if (key == "enter" || key == "return") {
        result.key = "Return";
    } else if (key == "space") {
        result.key = "Space";
    } else if (key == "tab") {
        result.key = "Tab";
    } else if (key == "delete") {
        result.key = "Backspace";
    } else {
        result.key = parts.back();
    }
    // Modifiers may come in any order, and an unknown name adds no bits: "hyper+x" becomes plain
    // "x".
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) result.modifiers |= modifierNamed(parts[i]);
    return result;
}

std::string OrvanKeyMap::displayText(std::string_view keyText) {
    // A text without "+" returns before any renaming, so "enter" stays "enter" while "cmd+enter"
    // becomes "Ctrl+Enter".
    if (keyText.find('+') == std::string_view::npos) return std::string(keyText);
    std::string shown;
    for (const std::string& piece : pieces(keyText)) {
        const std::string p = text::asciiLowercased(piece);
        std::string name;
        if (p == "cmd") {
            name = "Ctrl";
        } else if (p == "shift") {
            name = "Shift";
        } else if (p == "alt" || p == "option") {
            name = "Alt";
        } else if (p == "ctrl") {
            name = "Super";
        } else if (p == "enter" || p == "return") {
            name = "Enter";
        } else if (p == "space") {
            name = "Space";
        } else {
            // Pieces without a name above are uppercased whole, so "n" shows as "N".
            name = text::asciiUppercased(piece);
        }
        if (!shown.empty()) shown += "+";
        shown += name;
    }
    return shown;
}

// Entries have the case and modifier order that keyText() produces, so its result can be looked up
// directly.
const std::set<std::string>& OrvanKeyMap::launcherKeys() {
    static const std::set<std::string> keys = {"cmd+1", "cmd+2", "cmd+3", "cmd+4", "cmd+5",     "cmd+6",
                                               "cmd+7", "cmd+8", "cmd+c", "cmd+a", "cmd+v",     "cmd+x",
                                               "cmd+z", "cmd+k", "cmd+r", "cmd+[", "cmd+enter", "cmd+shift+enter"};
    return keys;
}

}  // namespace orvan
