/*
 * Plays the desktop's part in a held-key session for tests. send() decides which events reach the
 * handler and which key events land in the passed-on list; a taken press of the held shortcut
 * opens the session, and endSession() closes it.
 */
#include "os/hotkeys/HeldKeys.h"

namespace orvan {

HeldKeys::~HeldKeys() = default;

HeldKeys::HoldResult SimulatedHeldKeys::hold(std::optional<Shortcut> shortcut) {
    if (!shortcut) {
        held_.reset();
        return HoldResult::held;
    }
    held_ = result_ == HoldResult::held ? shortcut : std::nullopt;
    return result_;
}

void SimulatedHeldKeys::endSession() {
    // Calls made outside a session are not counted.
    if (session_) ++ended_;
    session_ = false;
}

bool SimulatedHeldKeys::send(const HeldKeyEvent& event) {
    lastTime_ = event.time;
    if (!session_) {
        // Shift is masked off both sides: with Alt+Tab held, Alt+Shift+Tab matches too.
        const bool isHeld = event.type == HeldKeyEvent::Type::keyDown && held_ && event.key == held_->key &&
                            (event.modifiers & ~Shortcut::shift) == (held_->modifiers & ~Shortcut::shift);
        if (!isHeld || !handler_) {
            if (event.type == HeldKeyEvent::Type::keyDown || event.type == HeldKeyEvent::Type::keyUp) {
                passedOn_.push_back(event);
            }
            return false;
        }
        const bool taken = handler_(event);
        if (taken) {
            session_ = true;
        } else {
            passedOn_.push_back(event);
        }
        return taken;
    }
    const bool taken = handler_ && handler_(event);
    if (!taken && (event.type == HeldKeyEvent::Type::keyDown || event.type == HeldKeyEvent::Type::keyUp)) {
        passedOn_.push_back(event);
    }
    return taken;
}

}  // namespace orvan
