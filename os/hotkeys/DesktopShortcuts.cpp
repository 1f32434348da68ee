/*
 * Turns the desktop's key-binding texts into Shortcut values, so that a wanted shortcut can be
 * checked against them. SystemDesktopShortcuts::bindings() picks the source and hands its text to
 * the parser for that format. The parser cuts out each key string and passes it to parseKdeKeys or
 * parseAccelerator, which both leave the key itself to keyNamed. A key string that cannot be read
 * is dropped alone, and the rest of the text still counts.
 */
#include "os/hotkeys/DesktopShortcuts.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/Encoding.h"
#include "base/Text.h"
#include "os/process/CommandOutput.h"

namespace orvan {

namespace {

// A key named the way KDE and GTK name keys; nullopt for a key this table does not know.
std::optional<std::uint32_t> keyNamed(std::string_view name) {
    // A one-character name is its own key code, lowercased so that "Q" and "q" give the same key.
    // A literal space is refused; the space key is known by its word.
    if (name.size() == 1) {
        const auto c = static_cast<unsigned char>(name[0]);
        if (c > 0x20 && c < 0x7f) return static_cast<std::uint32_t>(text::asciiLowercase(name[0]));
        return std::nullopt;
    }
    const std::string n = text::asciiLowercased(name);
    if (n == "space") return Shortcut::spaceKey;
    if (n == "return" || n == "enter") return Shortcut::returnKey;
    if (n == "tab") return Shortcut::tabKey;
    if (n == "esc" || n == "escape") return Shortcut::escapeKey;
    if (n == "backspace") return Shortcut::deleteKey;
    if (n == "print") return 0xff61u;
    // The number is range-checked before the offset is added: F9 gives 0xffbe + 8 = 0xffc6, while
    // F0 and F25 end in nullopt.
    if (n.size() >= 2 && n[0] == 'f' && std::all_of(n.begin() + 1, n.end(), text::isASCIIDigit)) {
        const auto number = parseDecimalInteger(std::string_view(n).substr(1));
        if (number && *number >= 1 && *number <= 24) return 0xffbeu + static_cast<std::uint32_t>(*number - 1);
    }
    // GTK spells punctuation out.
    static constexpr std::pair<std::string_view, char> kSpelled[] = {
        {"grave", '`'},      {"comma", ','},       {"period", '.'},       {"slash", '/'},
        {"minus", '-'},      {"equal", '='},       {"semicolon", ';'},    {"apostrophe", '\''},
        {"backslash", '\\'}, {"bracketleft", '['}, {"bracketright", ']'}, {"above_tab", '`'},
    };
    for (const auto& [spelled, c] : kSpelled) {
        if (n == spelled) return static_cast<std::uint32_t>(c);
    }
    return std::nullopt;
}

// Each piece but the last must be a modifier, and the last must be a key. For "Meta++" the first
// search stops at index 4 and yields "Meta"; the next piece starts at 5, is searched from 6, and
// leaves "+" as the key. "Ctrl+" leaves an empty piece, which names no key.
std::optional<Shortcut> parseKdeKeys(std::string_view text) {
    Shortcut shortcut;
    std::size_t start = 0;
    for (;;) {
        // "+" alone is the plus key: a "+" right after a separator belongs to the key.
        std::size_t end = text.find('+', start == text.size() ? start : start + 1);
        const std::string_view piece =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (end == std::string_view::npos) {
            auto key = keyNamed(piece);
            if (!key) return std::nullopt;
            shortcut.key = *key;
            return shortcut;
        }
        const std::string m = text::asciiLowercased(piece);
        // Shortcut's bit names differ from the key names: Ctrl sets command and Meta sets control.
        // parseAccelerator has to map alike, or the same keys would compare unequal between the
        // two sources.
        if (m == "ctrl") {
            shortcut.modifiers |= Shortcut::command;
        } else if (m == "alt") {
            shortcut.modifiers |= Shortcut::option;
        } else if (m == "shift") {
            shortcut.modifiers |= Shortcut::shift;
        } else if (m == "meta") {
            shortcut.modifiers |= Shortcut::control;
        } else {
            // Skipping an unknown modifier instead would report Hyper+Q as a binding of plain Q.
            return std::nullopt;
        }
        start = end + 1;
    }
}

std::optional<Shortcut> parseAccelerator(std::string_view text) {
    Shortcut shortcut;
    // Each pass strips one leading group: "<Primary><Shift>q" becomes "<Shift>q", then "q", which
    // must name the key.
    while (!text.empty() && text.front() == '<') {
        const std::size_t close = text.find('>');
        if (close == std::string_view::npos) return std::nullopt;
        const std::string m = text::asciiLowercased(text.substr(1, close - 1));
        if (m == "primary" || m == "control" || m == "ctrl") {
            shortcut.modifiers |= Shortcut::command;
        } else if (m == "alt" || m == "mod1") {
            shortcut.modifiers |= Shortcut::option;
        } else if (m == "shift") {
            shortcut.modifiers |= Shortcut::shift;
        } else if (m == "super" || m == "meta" || m == "mod4") {
            shortcut.modifiers |= Shortcut::control;
        } else {
            return std::nullopt;
        }
        text.remove_prefix(close + 1);
    }
    auto key = keyNamed(text);
    if (!key) return std::nullopt;
    shortcut.key = *key;
    return shortcut;
}

}  // namespace

DesktopShortcuts::~DesktopShortcuts() = default;

bool DesktopShortcuts::isTaken(const Shortcut& shortcut) const {
    auto table = bindings();
    return table && std::find(table->begin(), table->end(), shortcut) != table->end();
}

std::vector<Shortcut> DesktopShortcuts::parseKdeFile(std::string_view text) {
    std::vector<Shortcut> out;
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '[' || line[0] == '#') continue;
        const std::size_t equals = line.find('=');
        // Display names are not bindings, and a one-letter one would otherwise be read as a key.
        if (equals == std::string::npos || line.compare(0, 9, "_k_friend") == 0) continue;
        const std::string value = line.substr(equals + 1);
        const std::string active = value.substr(0, value.find(','));
        std::size_t start = 0;
        while (start <= active.size()) {
            const std::size_t tab = active.find('\t', start);
            const std::string keys = active.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
            if (!keys.empty() && keys != "none") {
                if (auto shortcut = parseKdeKeys(keys)) out.push_back(*shortcut);
            }
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
    }
    return out;
}

std::vector<Shortcut> DesktopShortcuts::parseGSettingsListing(std::string_view text) {
    std::vector<Shortcut> out;
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        // Values are lists of quoted accelerators, or a single quoted one (media keys).
        std::size_t start = 0;
        // Quotes are taken in pairs, and the search resumes past the closing one so that it does
        // not open the next pair. A line without quotes adds nothing.
        while ((start = line.find('\'', start)) != std::string::npos) {
            const std::size_t end = line.find('\'', start + 1);
            if (end == std::string::npos) break;
            if (auto shortcut = parseAccelerator(std::string_view(line).substr(start + 1, end - start - 1))) {
                out.push_back(*shortcut);
            }
            start = end + 1;
        }
    }
    return out;
}

std::optional<std::vector<Shortcut>> SystemDesktopShortcuts::bindings() const {
    namespace fs = std::filesystem;
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // An empty XDG_CONFIG_HOME counts as unset. With HOME unset too, the path stays empty and the
    // KDE file is not looked for, rather than being sought in the working directory.
    fs::path config = configHome != nullptr && *configHome != '\0' ? fs::path(configHome)
                      : home != nullptr                            ? fs::path(home) / ".config"
                                                                   : fs::path();
    if (!config.empty()) {
        std::ifstream kde(config / "kglobalshortcutsrc");
        // Once the file opens it settles the answer, even with no binding in it: an empty list
        // means nothing is taken, and gsettings is not run.
        if (kde) {
            std::ostringstream text;
            text << kde.rdbuf();
            return parseKdeFile(text.str());
        }
    }
    static constexpr const char* kSchemas[] = {"org.gnome.desktop.wm.keybindings", "org.gnome.shell.keybindings",
                                               "org.gnome.mutter.keybindings",
                                               "org.gnome.settings-daemon.plugins.media-keys"};
    std::optional<std::vector<Shortcut>> table;
    for (const char* schema : kSchemas) {
        auto listing = commandOutput({"gsettings", "list-recursively", schema});
        // A schema that cannot be listed is skipped. The table comes into being at the first
        // success, so nullopt remains only when every schema fails.
        if (!listing) continue;
        if (!table) table.emplace();
        auto found = parseGSettingsListing(*listing);
        table->insert(table->end(), found.begin(), found.end());
    }
    return table;
}

}  // namespace orvan
