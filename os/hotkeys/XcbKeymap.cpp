#include "os/hotkeys/XcbKeymap.h"

#include <cstdlib>

#include "os/hotkeys/Shortcut.h"

namespace orvan {

namespace {

std::uint32_t lowerKeysym(std::uint32_t keysym) { return keysym >= 'A' && keysym <= 'Z' ? keysym + 32 : keysym; }

}  // namespace

const Logger& keyGrabLog() {
    static const Logger logger = log::category("hotkeys");
    return logger;
}

std::uint16_t xModifiers(std::uint32_t modifiers) {
    std::uint16_t mask = 0;
    if (modifiers & Shortcut::command) mask |= kXControl;
    if (modifiers & Shortcut::option) mask |= kXAlt;
    if (modifiers & Shortcut::control) mask |= kXSuper;
    if (modifiers & Shortcut::shift) mask |= kXShift;
    return mask;
}

std::uint32_t shortcutModifiers(std::uint16_t state) {
    std::uint32_t modifiers = 0;
    if (state & kXControl) modifiers |= Shortcut::command;
    if (state & kXAlt) modifiers |= Shortcut::option;
    if (state & kXSuper) modifiers |= Shortcut::control;
    if (state & kXShift) modifiers |= Shortcut::shift;
    return modifiers;
}

void XcbKeymap::load(xcb_connection_t* connection) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    auto keyboardCookie = xcb_get_keyboard_mapping(connection, setup->min_keycode, count);
    auto modifierCookie = xcb_get_modifier_mapping(connection);
    xcb_get_keyboard_mapping_reply_t* keyboard = xcb_get_keyboard_mapping_reply(connection, keyboardCookie, nullptr);
    xcb_get_modifier_mapping_reply_t* modifiers = xcb_get_modifier_mapping_reply(connection, modifierCookie, nullptr);
    std::lock_guard lock(mutex_);
    if (keyboard != nullptr) {
        const xcb_keysym_t* data = xcb_get_keyboard_mapping_keysyms(keyboard);
        const int length = xcb_get_keyboard_mapping_keysyms_length(keyboard);
        minKeycode_ = setup->min_keycode;
        keysymsPerKeycode_ = keyboard->keysyms_per_keycode;
        keysyms_.assign(data, data + length);
    }
    if (modifiers != nullptr) {
        // Eight rows (Shift, Lock, Control, Mod1 ... Mod5) of keycodes_per_modifier codes each.
        modifiers_.clear();
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(modifiers);
        const int perRow = modifiers->keycodes_per_modifier;
        for (int row = 0; row < 8; ++row) {
            for (int i = 0; i < perRow; ++i) {
                const xcb_keycode_t code = codes[row * perRow + i];
                if (code != 0) modifiers_.emplace_back(code, static_cast<std::uint16_t>(1u << row));
            }
        }
    }
    std::free(keyboard);
    std::free(modifiers);
}

std::vector<xcb_keycode_t> XcbKeymap::keycodes(std::uint32_t keysym) const {
    std::lock_guard lock(mutex_);
    std::vector<xcb_keycode_t> codes;
    if (keysymsPerKeycode_ == 0) return codes;
    for (std::size_t i = 0; i < keysyms_.size(); i += keysymsPerKeycode_) {
        if (lowerKeysym(keysyms_[i]) == keysym)
            codes.push_back(static_cast<xcb_keycode_t>(minKeycode_ + i / keysymsPerKeycode_));
    }
    return codes;
}

std::optional<std::uint32_t> XcbKeymap::keysym(xcb_keycode_t code) const {
    std::lock_guard lock(mutex_);
    if (keysymsPerKeycode_ == 0 || code < minKeycode_) return std::nullopt;
    const std::size_t index = static_cast<std::size_t>(code - minKeycode_) * keysymsPerKeycode_;
    if (index >= keysyms_.size() || keysyms_[index] == 0) return std::nullopt;
    return lowerKeysym(keysyms_[index]);
}

std::uint16_t XcbKeymap::modifierBit(xcb_keycode_t code) const {
    std::lock_guard lock(mutex_);
    for (const auto& [modifierCode, bit] : modifiers_) {
        if (modifierCode == code) return bit;
    }
    return 0;
}

std::uint16_t XcbKeymap::heldMask(const std::uint8_t keys[32]) const {
    std::lock_guard lock(mutex_);
    std::uint16_t mask = 0;
    for (const auto& [code, bit] : modifiers_) {
        if (keys[code / 8] & (1u << (code % 8))) mask |= bit;
    }
    return mask;
}

}  // namespace orvan
