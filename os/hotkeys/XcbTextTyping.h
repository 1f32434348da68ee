#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "os/hotkeys/TextTyping.h"

namespace orvan {

// Typing under X11 with XTest: BackSpace, Left and Right presses on the keyboard's own keys, and each character on
// a spare key code (one with no symbol) remapped for the time to the character's Unicode keysym at every level. A
// piece's characters are remapped together, and the next piece is remapped only after a round trip and a short pause,
// so that the app has read the keys before their meaning changes. A character keeps its code across pieces and typings
// while it can; a code given another character is the one tapped longest ago, and only once the app has read its
// last tap (a busy app reads its keys late, with the map of the moment): an app that answers the window manager's
// ping has read every key sent before its answer; for one that does not, the tap is given 0.3 s. The spare key codes
// keep their last symbols until the typing goes, and get their empty map back then. A plan for one focus looks at the
// active window and the input focus before each key, and stops where either has moved. The probe is a keyboard grab:
// AlreadyGrabbed means another client holds the keyboard. The work runs on a thread of its own; answers go through
// `post`.
class XcbTextTyping final : public TextTyping {
public:
    using Post = std::function<void(std::function<void()>)>;

    // nullptr when no X server answers or it has no XTest.
    static std::unique_ptr<XcbTextTyping> connect(std::optional<std::string> display, Post post);
    ~XcbTextTyping() override;

    KeyFocus focus() override;
    void type(TypingPlan plan, std::function<void(TypingResult)> done) override;
    bool typesWith(std::uint32_t keycode) const override;

    struct State;

private:
    XcbTextTyping() = default;
    std::shared_ptr<State> state_;
};

}  // namespace orvan
