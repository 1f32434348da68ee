#pragma once

// Asking an EWMH window manager under X11 to make a window the active one, on behalf of the person: a
// _NET_ACTIVE_WINDOW message from an application carrying the time of the person's action, so that a
// window manager that guards against focus stealing lets the window come forward for a link the person just
// opened, and not for an old one.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orvan {

class X11Activation {
public:
    // Connects to `display` (nullopt: $DISPLAY); nullptr when no X server answers.
    static std::unique_ptr<X11Activation> connect(const std::optional<std::string>& display);
    ~X11Activation();
    X11Activation(const X11Activation&) = delete;
    X11Activation& operator=(const X11Activation&) = delete;

    // The X server's time now: one property change on a window of this connection and the notice it
    // brings back. None when the connection is broken.
    std::optional<std::uint32_t> serverTime();

    // Asks the window manager to activate `window` (an X window id of any client), for the person's action
    // at `time`; the server's time now when none is given.
    void requestActive(std::uint32_t window, std::optional<std::uint32_t> time);

private:
    struct State;
    explicit X11Activation(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// The time of the person's action in a startup notification id ("<anything>_TIME<decimal>"), when it carries
// one that fits 32 bits.
std::optional<std::uint32_t> startupIdTime(std::string_view startupId);

}  // namespace orvan
