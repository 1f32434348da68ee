#pragma once

// Keys for a session that lasts while a modifier is held (the window switcher's): presses of one held
// shortcut are reported anywhere on the desktop, and once a press is taken the whole keyboard is the
// session's until it ends.
//
// Each event goes to the handler on the owner's thread (the main RunLoop in the app), which answers whether
// it takes it. A press of the shortcut that is not taken reaches the program in front as if nothing had held
// it; a taken one starts a session: every key press and release comes to the handler until endSession(),
// and a release of a modifier comes as a `modifiers` event with what is still held. A key press the handler
// does not take during a session ends the session and reaches the program in front.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "os/hotkeys/Shortcut.h"

namespace orvan {

struct HeldKeyEvent {
    enum class Type { keyDown, keyUp, modifiers, mouseDown };
    Type type = Type::keyDown;
    // The key's unshifted keysym (Shift+Tab comes as Tab); 0 for `modifiers` and `mouseDown`.
    std::uint32_t key = 0;
    // The Shortcut modifier bits held with the event (after it, for `modifiers`).
    std::uint32_t modifiers = 0;
    // The X server's time of the event.
    std::uint32_t time = 0;
    // The pointer's position on the screen, for `mouseDown`.
    int x = 0;
    int y = 0;
};

class HeldKeys {
public:
    enum class HoldResult { held, refused, unavailable };
    using Handler = std::function<bool(const HeldKeyEvent& event)>;

    virtual ~HeldKeys();

    // Holds the shortcut's key with its modifiers, with and without Shift; none lets every key go.
    // `refused`: another program holds the key. `unavailable`: the desktop gives no program others' keys.
    virtual HoldResult hold(std::optional<Shortcut> shortcut) = 0;
    virtual void setHandler(Handler handler) = 0;
    // Gives the keyboard back after a session.
    virtual void endSession() = 0;
    // The time of the last event handled, for the window manager's focus-stealing guard.
    virtual std::optional<std::uint32_t> lastEventTime() const = 0;
};

// Keys a test presses.
class SimulatedHeldKeys final : public HeldKeys {
public:
    HoldResult hold(std::optional<Shortcut> shortcut) override;
    void setHandler(Handler handler) override { handler_ = std::move(handler); }
    void endSession() override;
    std::optional<std::uint32_t> lastEventTime() const override { return lastTime_; }

    // Delivers an event as the desktop would; true when the handler took it. A key press that is not held
    // (outside a session) never reaches the handler.
    bool send(const HeldKeyEvent& event);
    // Every key event that reached the program in front.
    const std::vector<HeldKeyEvent>& passedOn() const { return passedOn_; }

    void setResult(HoldResult result) { result_ = result; }
    const std::optional<Shortcut>& held() const { return held_; }
    bool inSession() const { return session_; }
    int sessionsEnded() const { return ended_; }

private:
    Handler handler_;
    HoldResult result_ = HoldResult::held;
    std::optional<Shortcut> held_;
    bool session_ = false;
    int ended_ = 0;
    std::optional<std::uint32_t> lastTime_;
    std::vector<HeldKeyEvent> passedOn_;
};

}  // namespace orvan
