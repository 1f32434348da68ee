#pragma once

// The keyboard as an X server maps it, for the xcb key grabs: key codes by keysym and back, the modifier
// keys, and the Shortcut modifier bits in X's masks (Ctrl for command, Alt/Mod1 for option, Super/Mod4 for
// control, Shift). Safe to use from any thread.

#include <xcb/xcb.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "os/log/Log.h"

namespace orvan {

inline constexpr std::uint16_t kXShift = XCB_MOD_MASK_SHIFT;
inline constexpr std::uint16_t kXLock = XCB_MOD_MASK_LOCK;
inline constexpr std::uint16_t kXControl = XCB_MOD_MASK_CONTROL;
inline constexpr std::uint16_t kXAlt = XCB_MOD_MASK_1;
inline constexpr std::uint16_t kXNumLock = XCB_MOD_MASK_2;
inline constexpr std::uint16_t kXSuper = XCB_MOD_MASK_4;
// The lock keys a grab must not depend on.
inline constexpr std::uint16_t kXIgnoredLocks[] = {0, kXLock, kXNumLock, kXLock | kXNumLock};

// The log of the X11 key grabs (category "hotkeys").
const Logger& keyGrabLog();

std::uint16_t xModifiers(std::uint32_t shortcutModifiers);
std::uint32_t shortcutModifiers(std::uint16_t xState);

class XcbKeymap {
public:
    // Reads the keyboard and modifier maps (again after a MappingNotify).
    void load(xcb_connection_t* connection);
    // Every key code whose unshifted keysym is `keysym` (upper-case Latin letters count as lower case).
    std::vector<xcb_keycode_t> keycodes(std::uint32_t keysym) const;
    // The key's unshifted keysym, lower-cased for Latin letters.
    std::optional<std::uint32_t> keysym(xcb_keycode_t code) const;
    // The X modifier bit the key sets (0 for a key that is not a modifier).
    std::uint16_t modifierBit(xcb_keycode_t code) const;
    // The X modifier mask of the modifier keys down in a QueryKeymap answer.
    std::uint16_t heldMask(const std::uint8_t keys[32]) const;

private:
    mutable std::mutex mutex_;
    xcb_keycode_t minKeycode_ = 0;
    std::uint8_t keysymsPerKeycode_ = 0;
    std::vector<xcb_keysym_t> keysyms_;
    std::vector<std::pair<xcb_keycode_t, std::uint16_t>> modifiers_;
};

}  // namespace orvan
