#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "os/hotkeys/KeyActivity.h"

namespace orvan {

// Key activity under X11 from XInput 2.1 raw events on the root window: they come whoever holds a grab, and
// take nothing from anyone. The modifiers held are followed from the keys' places in the modifier map (Caps
// Lock and Num Lock left out). Events are read on a thread of its own and handed to `post` (the main thread).
class XcbKeyActivity final : public KeyActivitySource {
public:
    using Post = std::function<void(std::function<void()>)>;

    // Connects to `display` (nullopt: $DISPLAY); nullptr when no X server answers or it has no XInput 2.1.
    static std::unique_ptr<XcbKeyActivity> connect(std::optional<std::string> display, Post post);
    ~XcbKeyActivity() override;

    struct State;

private:
    XcbKeyActivity() = default;
    std::shared_ptr<State> state_;
};

}  // namespace orvan
