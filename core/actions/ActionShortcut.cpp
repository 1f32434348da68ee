/*
 * Brings typed or recorded key combinations into one normal form, shows that form in this
 * desktop's key names, and decides whether it may be used. normalize splits the text with
 * lowercasedParts and resolves aliases with canonical. The other public functions split with
 * plusParts, which neither lowercases nor resolves aliases, so they need text that normalize has
 * already handled. Shortcuts are compared as plain strings, which works because the modifiers come
 * in one fixed order.
 */
#include "core/actions/ActionShortcut.h"

#include <algorithm>
#include <array>

#include "base/Text.h"
#include "core/actions/AccountAction.h"

namespace orvan::ActionShortcut {

namespace {

// normalize writes modifiers in this order. Changing it would make new shortcuts differ from those
// already stored, and equality checks in conflict would miss clashes.
constexpr std::array<std::string_view, 4> kModifiers{"ctrl", "alt", "cmd", "shift"};

bool isModifier(std::string_view part) {
    for (std::string_view m : kModifiers) {
        if (m == part) return true;
    }
    return false;
}

// The fixed locale keeps the stored text independent of the user's language. Under Turkish rules
// "SHIFT" would get a dotless i and no longer match.
std::string lowerASCIIAndUnicode(std::string_view text) { return text::lowercased(text, "en_US"); }

// Expects a lowercased part. An unknown part comes back as the same view, so the result must not
// outlive the argument's text.
std::string_view canonical(std::string_view part) {
    if (part == "command" || part == "⌘") return "cmd";
    if (part == "option" || part == "⌥") return "alt";
    if (part == "control" || part == "⌃") return "ctrl";
    if (part == "⇧") return "shift";
    if (part == "return") return "enter";
    return part;
}

// Parts of `text` split at "+", empty parts dropped.
std::vector<std::string_view> plusParts(std::string_view text) {
    // The parts are views into the text, which has to stay alive while they are used.
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // start may equal the size once, after a trailing "+"; that yields an empty part, which is
    // dropped. For "cmd+k" the ends are 3 and 5, then start becomes 6 and the loop stops.
    while (start <= text.size()) {
        std::size_t end = text.find('+', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string shown(std::string_view part) {
    if (part == "ctrl") return "Super";
    if (part == "alt") return "Alt";
    if (part == "cmd") return "Ctrl";
    if (part == "shift") return "Shift";
    if (part == "enter") return "Enter";
    if (part == "space") return "Space";
    if (part == "tab") return "Tab";
    if (part == "delete") return "Backspace";
    if (part == "escape") return "Esc";
    if (text::scalarCount(part) == 1) return text::uppercased(part, "en_US");
    // Longer key names get a capital first letter, so "f12" becomes "F12".
    const std::vector<char32_t> chars = text::scalars(part);
    if (chars.empty()) return std::string(part);
    std::string first = text::uppercased(text::fromScalar(chars.front()), "en_US");
    // Skips the whole first scalar, which may take several bytes, so a letter beyond ASCII is not
    // cut in half.
    return first + std::string(part.substr(text::fromScalar(chars.front()).size()));
}

// The lowercased parts of `input` split at "+" and white space, empty parts dropped. ASCII text (what
// recorders and stored shortcuts hold) is lowercased and split byte by byte, the same as the Unicode path.
std::vector<std::string> lowercasedParts(std::string_view input) {
    std::vector<std::string> parts;
    std::string current;
    auto cut = [&] {
        if (!current.empty()) parts.push_back(std::move(current));
        // A moved-from string has unspecified content, so it is cleared before the next part is
        // collected.
        current.clear();
    };
    // The cast matters where char is signed: bytes of 0x80 and above would be negative there and
    // pass as ASCII.
    const bool ascii =
        std::all_of(input.begin(), input.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        for (char c : input) {
            // The range 0x09 to 0x0D covers tab, line feed, vertical tab, form feed and carriage
            // return.
            if (c == '+' || c == ' ' || (c >= 0x09 && c <= 0x0D)) {
                cut();
            } else {
                current += text::asciiLowercase(c);
            }
        }
    } else {
        // Walks scalars instead of bytes, so a separator such as the no-break space, two bytes in
        // UTF-8, is recognized whole.
        for (char32_t c : text::scalars(lowerASCIIAndUnicode(input))) {
            if (c == U'+' || text::isWhitespace(c)) {
                cut();
            } else {
                current += text::fromScalar(c);
            }
        }
    }
    // No separator follows the last part; without this call "cmd+k" would lose its "k".
    cut();
    return parts;
}

}  // namespace

std::optional<std::string> normalize(std::string_view input) {
    const std::vector<std::string> parts = lowercasedParts(input);
    if (parts.empty()) return std::nullopt;
    std::string result;
    auto append = [&](std::string_view part) {
        if (!result.empty()) result += '+';
        result += part;
    };
    // The outer loop sets the order and the break drops repeats. "Shift+Command+K" finds "cmd"
    // first, then "shift", whatever order was typed.
    for (std::string_view modifier : kModifiers) {
        for (const std::string& part : parts) {
            if (canonical(part) == modifier) {
                append(modifier);
                break;
            }
        }
    }
    // Keys follow in typed order and repeats stay. Modifiers without a key are still returned, as
    // "cmd+shift"; refusing them is left to conflict.
    for (const std::string& part : parts) {
        const std::string_view c = canonical(part);
        if (!isModifier(c)) append(c);
    }
    return result;
}

std::string words(const std::optional<std::string>& shortcut) {
    if (!shortcut || shortcut->empty()) return {};
    const std::vector<std::string_view> parts = plusParts(*shortcut);
    // Modifiers first in the order this desktop writes them, then the keys as stored.
    std::string result;
    auto append = [&](std::string text) {
        if (!result.empty()) result += '+';
        result += text;
    };
    // Display order differs from storage order: the stored "ctrl+alt+space" reads
    // "Alt+Super+Space".
    for (std::string_view modifier : {"cmd", "alt", "shift", "ctrl"}) {
        for (std::string_view part : parts) {
            if (part == modifier) {
                append(shown(part));
                break;
            }
        }
    }
    for (std::string_view part : parts) {
        if (!isModifier(part)) append(shown(part));
    }
    return result;
}

bool isTabKey(std::string_view shortcut) {
    const std::vector<std::string_view> parts = plusParts(shortcut);
    // Exactly two parts are required, so "cmd+shift+1" is not a tab key. The length test comes
    // before the character is read.
    return parts.size() == 2 && parts[0] == "cmd" && parts[1].size() == 1 && text::isASCIIDigit(parts[1][0]);
}

std::optional<std::string> conflict(const std::optional<std::string>& shortcut,
                                    const std::optional<std::string>& editing,
                                    const std::vector<AccountAction>& actions,
                                    const std::map<std::string, std::string>& appKeys) {
    if (!shortcut) return std::nullopt;
    const std::vector<std::string_view> parts = plusParts(*shortcut);
    bool hasCommandOrControl = false;
    for (std::string_view part : parts) hasCommandOrControl = hasCommandOrControl || part == "cmd" || part == "ctrl";
    // The empty test has to come before back(). Modifiers lead in the normal form, so a modifier
    // in last place means there is no key, as in "cmd+shift".
    if (parts.empty() || !hasCommandOrControl || isModifier(parts.back())) return std::string(kNeedsModifier);
    if (isTabKey(*shortcut)) return std::string(kTabKey);
    for (const AccountAction& action : actions) {
        if (action.place != ActionPlace::mac) continue;
        // Without this skip, saving an action with its own shortcut unchanged would report a clash
        // with itself.
        if (editing && action.id == *editing) continue;
        if (action.shortcut && *action.shortcut == *shortcut) return "That shortcut is " + action.name + "’s.";
    }
    // Searched after the actions, so when an action and the app hold the same shortcut, the
    // message names the action.
    if (auto it = appKeys.find(*shortcut); it != appKeys.end()) {
        return "That shortcut is " + it->second + "’s in Orvan. Choose another, or change it in Settings → Shortcuts.";
    }
    return std::nullopt;
}

}  // namespace orvan::ActionShortcut
