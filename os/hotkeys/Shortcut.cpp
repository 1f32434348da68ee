/*
 * Turns a Shortcut into text for people and into JSON and back. description() tries the named keys
 * first, then the function keys, then keyCharacter(), and falls back to the bare number, so it
 * gives some text for whatever key it gets. The JSON keeps the numbers themselves, and reading it
 * rejects modifier bits the struct does not define.
 */
#include "os/hotkeys/Shortcut.h"

#include <nlohmann/json.hpp>

#include "base/Text.h"

namespace orvan {

namespace {

struct NamedKey {
    std::uint32_t keysym;
    const char* name;
};

// Keys without a printing character, with the names Linux desktops show for them.
constexpr NamedKey kNamedKeys[] = {
    {Shortcut::spaceKey, "Space"},
    {Shortcut::returnKey, "Return"},
    {Shortcut::tabKey, "Tab"},
    {Shortcut::escapeKey, "Esc"},
    {Shortcut::deleteKey, "Backspace"},
    {0xffff, "Delete"},
    {0xff50, "Home"},
    {0xff57, "End"},
    {0xff55, "Page Up"},
    {0xff56, "Page Down"},
    {0xff51, "Left"},
    {0xff52, "Up"},
    {0xff53, "Right"},
    {0xff54, "Down"},
};

// Encodes up to three bytes, enough because keyCharacter() passes nothing above 0xffff: 0xe9
// becomes 0xc3 0xa9, and 0x20ac becomes 0xe2 0x82 0xac.
std::string utf8(std::uint32_t codepoint) {
    std::string out;
    if (codepoint < 0x80) {
        out += static_cast<char>(codepoint);
    } else if (codepoint < 0x800) {
        out += static_cast<char>(0xc0 | (codepoint >> 6));
        out += static_cast<char>(0x80 | (codepoint & 0x3f));
    } else {
        out += static_cast<char>(0xe0 | (codepoint >> 12));
        out += static_cast<char>(0x80 | ((codepoint >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (codepoint & 0x3f));
    }
    return out;
}

}  // namespace

std::optional<std::string> Shortcut::keyCharacter() const {
    // Latin-1 keysyms equal their code points; Unicode keysyms carry theirs above 0x01000000.
    if (key >= 0x20 && key <= 0x7e) return std::string(1, text::asciiLowercase(static_cast<char>(key)));
    if (key >= 0xa0 && key <= 0xff) return utf8(key);
    if (key >= 0x01000100 && key <= 0x0100ffff) return utf8(key - 0x01000000);
    return std::nullopt;
}

std::string Shortcut::description() const {
    std::string text;
    if (modifiers & command) text += "Ctrl+";
    if (modifiers & option) text += "Alt+";
    if (modifiers & shift) text += "Shift+";
    if (modifiers & control) text += "Super+";
    // The names come before keyCharacter(), which would show the space bar as a bare blank.
    for (const NamedKey& named : kNamedKeys) {
        if (named.keysym == key) return text + named.name;
    }
    // 0xffbe is F1, so 0xffc9 gives 11 + 1, F12, and the range ends at F24.
    if (key >= 0xffbe && key <= 0xffd5) return text + "F" + std::to_string(key - 0xffbe + 1);
    if (auto character = keyCharacter()) {
        std::string shown = *character;
        // Only single-byte characters are upper-cased; a multi-byte one such as 0xe9 is shown as
        // it is.
        if (shown.size() == 1) shown[0] = text::asciiUppercase(shown[0]);
        return text + shown;
    }
    return text + "Key " + std::to_string(key);
}

void to_json(nlohmann::json& json, const Shortcut& shortcut) {
    json = nlohmann::json{{"key", shortcut.key}, {"modifiers", shortcut.modifiers}};
}

void from_json(const nlohmann::json& json, Shortcut& shortcut) {
    // Decoding into a local leaves the caller's shortcut untouched when a step throws.
    Shortcut decoded;
    json.at("key").get_to(decoded.key);
    json.at("modifiers").get_to(decoded.modifiers);
    if ((decoded.modifiers & ~Shortcut::allModifiers) != 0) {
        throw nlohmann::json::other_error::create(501, "unknown modifier bits", &json);
    }
    shortcut = decoded;
}

}  // namespace orvan
