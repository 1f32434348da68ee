/*
 * Names are matched by normalising the input's case and then scanning small constant tables from
 * the top, so the first equal entry wins. keyEquivalent and modifiers compare the lower-cased
 * form; tint tries an upper-cased form against the hex table before a lower-cased one against the
 * colour names. The tables hold plain literals and nothing is cached between calls, so the lookups
 * share no mutable state.
 */
#include "ui/design/Keycap.h"

#include <array>
#include <utility>

#include "base/Text.h"

namespace orvan::Keycap {
namespace {

// Unicode lower-casing, in canonical form so that canonically equivalent texts compare equal.
std::string lowerKey(std::string_view text) { return text::nfc(text::lowercased(text, "")); }
// The counterpart for the hex table, whose digits are written in capitals: "#6e1f2e" becomes
// "#6E1F2E" before it is compared.
std::string upperKey(std::string_view text) { return text::nfc(text::uppercased(text, "")); }

struct KeyName {
    std::string_view name;
    SpecialKey key;
};
// Names here must be lower-case and in canonical form, since only the input is normalised; an
// entry written "Return" would never match. Several spellings may share one key.
constexpr std::array<KeyName, 20> keyNames = {{
    {"return", SpecialKey::returnKey},  {"\n", SpecialKey::returnKey},     {"\u21A9", SpecialKey::returnKey},
    {"tab", SpecialKey::tab},           {"\u21E5", SpecialKey::tab},       {"space", SpecialKey::space},
    {" ", SpecialKey::space},           {"delete", SpecialKey::deleteKey}, {"backspace", SpecialKey::deleteKey},
    {"\u232B", SpecialKey::deleteKey},  {"escape", SpecialKey::escape},    {"esc", SpecialKey::escape},
    {"left", SpecialKey::leftArrow},    {"\u2190", SpecialKey::leftArrow}, {"right", SpecialKey::rightArrow},
    {"\u2192", SpecialKey::rightArrow}, {"up", SpecialKey::upArrow},       {"\u2191", SpecialKey::upArrow},
    {"down", SpecialKey::downArrow},    {"\u2193", SpecialKey::downArrow},
}};

enum class Modifier { command, option, shift, control };
struct ModifierName {
    std::string_view name;
    Modifier modifier;
};
constexpr std::array<ModifierName, 13> modifierNames = {{
    {"command", Modifier::command},
    {"cmd", Modifier::command},
    {"\u2318", Modifier::command},
    {"option", Modifier::option},
    {"alt", Modifier::option},
    {"\u2325", Modifier::option},
    {"shift", Modifier::shift},
    {"\u21E7", Modifier::shift},
    {"control", Modifier::control},
    {"ctrl", Modifier::control},
    {"\u2303", Modifier::control},
}};

// Hex digits must be in capitals here to match what upperKey produces.
constexpr std::array<std::pair<std::string_view, OrvanColor>, 6> hexTints = {{
    {"#8C8579", OrvanColor::textTertiary},
    {"#2F4C9C", OrvanColor::indigo},
    {"#6E1F2E", OrvanColor::madderDeep},
    {"#3E9E6A", OrvanColor::green},
    {"#D69B2E", OrvanColor::saffron},
    {"#C9423A", OrvanColor::madder},
}};

// Names must be lower-case here. Several names share a colour, so a tint cannot be turned back
// into the name it came from.
constexpr std::array<std::pair<std::string_view, OrvanColor>, 11> namedTints = {{
    {"accent", OrvanColor::indigo},
    {"blue", OrvanColor::indigo},
    {"cyan", OrvanColor::indigo},
    {"teal", OrvanColor::green},
    {"green", OrvanColor::green},
    {"red", OrvanColor::madder},
    {"pink", OrvanColor::madder},
    {"purple", OrvanColor::madderDeep},
    {"orange", OrvanColor::saffron},
    {"yellow", OrvanColor::saffron},
    {"gray", OrvanColor::textTertiary},
}};

}  // namespace

KeyEquivalent keyEquivalent(std::string_view name) {
    const std::string lowered = lowerKey(name);
    // The table goes first so that "\n" and " " become special keys rather than one-character
    // keys.
    for (const KeyName& k : keyNames)
        if (lowered == k.name) return {k.key};
    if (name.empty()) return {std::string("?")};
    // Taken from the name as given, not from the lowered copy: "K" stays "K", and "Enter", which
    // the table lacks, gives "E".
    return {text::graphemePrefix(name, 1)};
}

Modifiers modifiers(std::span<const std::string> names) {
    Modifiers result;
    for (const std::string& name : names) {
        const std::string lowered = lowerKey(name);
        for (const ModifierName& m : modifierNames) {
            if (lowered != m.name) continue;
            // Flags are only ever set, so order and repeats do not matter: "Cmd", "Shift", "cmd"
            // gives command and shift.
            switch (m.modifier) {
                case Modifier::command: result.command = true; break;
                case Modifier::option: result.option = true; break;
                case Modifier::shift: result.shift = true; break;
                case Modifier::control: result.control = true; break;
            }
            // Leaves the table scan; the breaks inside the switch only leave the switch.
            break;
        }
    }
    return result;
}

OrvanColor tint(std::string_view nameOrHex) {
    const std::string upper = upperKey(nameOrHex);
    for (const auto& [hex, color] : hexTints)
        if (upper == hex) return color;
    const std::string lower = lowerKey(nameOrHex);
    for (const auto& [name, color] : namedTints)
        if (lower == name) return color;
    // An unlisted hex such as "#FF0000" has failed both tables by now and ends here, just like an
    // unknown word.
    return OrvanColor::indigo;
}

}  // namespace orvan::Keycap
