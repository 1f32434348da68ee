#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace orvan {

// A global shortcut: one key and a set of modifiers. The key is an X keysym in its unshifted, lower-case
// form (0x20 the space bar, 0x76 "v", 0xff0d Return); the modifiers are a mask of the four bits below.
//
// The app's names for the modifiers map onto the Linux keys the way Qt maps them: command is Ctrl, option
// is Alt, control is Super (the Meta/Windows key), shift is Shift.
struct Shortcut {
    static constexpr std::uint32_t command = 0x0100;
    static constexpr std::uint32_t shift = 0x0200;
    static constexpr std::uint32_t option = 0x0800;
    static constexpr std::uint32_t control = 0x1000;
    static constexpr std::uint32_t allModifiers = command | shift | option | control;

    static constexpr std::uint32_t spaceKey = 0x20;
    static constexpr std::uint32_t returnKey = 0xff0d;
    static constexpr std::uint32_t tabKey = 0xff09;
    static constexpr std::uint32_t escapeKey = 0xff1b;
    static constexpr std::uint32_t deleteKey = 0xff08;

    std::uint32_t key = 0;
    std::uint32_t modifiers = 0;

    bool operator==(const Shortcut&) const = default;

    // The character of the key as a menu item's key equivalent (lower case), or nullopt for a key that types
    // none (Return, the arrows, function keys, ...). The space bar gives " ".
    std::optional<std::string> keyCharacter() const;
    // The shortcut as a Linux user reads it: the modifiers in the order Ctrl, Alt, Shift, Super, then the
    // key, joined by "+" ("Ctrl+Shift+V", "Alt+Space").
    std::string description() const;
};

// {"key": <keysym>, "modifiers": <mask>}; from_json throws on a missing key or a wrong type, and on a
// modifier bit outside the four known ones.
void to_json(nlohmann::json& json, const Shortcut& shortcut);
void from_json(const nlohmann::json& json, Shortcut& shortcut);

}  // namespace orvan
