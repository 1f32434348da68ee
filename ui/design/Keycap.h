#pragma once

#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "ui/design/OrvanPalette.h"

namespace orvan {

// Words from configuration turned into keys, modifiers and tints. Each lookup always answers.
namespace Keycap {

enum class SpecialKey { returnKey, tab, space, deleteKey, escape, leftArrow, rightArrow, upArrow, downArrow };

// A key of a keyboard shortcut: a special key, or one character (a grapheme, kept as given).
struct KeyEquivalent {
    std::variant<SpecialKey, std::string> key;
    bool operator==(const KeyEquivalent&) const = default;
};

struct Modifiers {
    bool command = false;
    bool option = false;
    bool shift = false;
    bool control = false;
    bool operator==(const Modifiers&) const = default;
};

// "return", "tab", "space", "delete", "escape" and the arrows by name or symbol, compared after Unicode
// lower-casing; any other name gives its first character as given, and an empty name gives "?".
KeyEquivalent keyEquivalent(std::string_view name);

// The modifiers the names name ("cmd", "⌘", "option", "alt", ...); names that name none are skipped.
Modifiers modifiers(std::span<const std::string> names);

// One of six hex strings (any letter case) or eleven colour names (any letter case); anything else gives
// indigo. Hex strings are not parsed: only the listed ones are known.
OrvanColor tint(std::string_view nameOrHex);

}  // namespace Keycap
}  // namespace orvan
