#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "os/hotkeys/HeldKeys.h"

namespace orvan {

// Held keys through X11 grabs (xcb). The shortcut is held by a synchronous passive grab on the root window,
// with and without Shift and whatever the lock keys: the keyboard waits while the handler decides, and a
// press it does not take is replayed to the program in front. A taken press grabs the whole keyboard for the
// session; if the held modifiers were already let go by then (the keyboard's state says so), that comes at
// once as a `modifiers` event. A key press the handler does not take in a session ends the grab and is typed
// again through XTest, so the program in front gets it. Events are read on a thread of its own and handed to
// the handler through `post` (the main thread).
class XcbHeldKeys final : public HeldKeys {
public:
    using Post = std::function<void(std::function<void()>)>;

    // Connects to `display` (nullopt: $DISPLAY); nullptr when no X server answers.
    static std::unique_ptr<XcbHeldKeys> connect(std::optional<std::string> display, Post post);
    ~XcbHeldKeys() override;

    HoldResult hold(std::optional<Shortcut> shortcut) override;
    void setHandler(Handler handler) override;
    void endSession() override;
    std::optional<std::uint32_t> lastEventTime() const override;

    struct State;

private:
    explicit XcbHeldKeys(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

}  // namespace orvan
