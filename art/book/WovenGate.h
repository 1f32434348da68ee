#pragma once

// Whether woven art may move at all (`animated`: neither the person nor the app reduced motion) and whether
// it should move now (`running`: its window is shown and not inactive).

namespace orvan {

struct WovenGate {
    bool animated = false;
    bool running = false;

    // `allowed` is the app's woven-motion flag; `visible` the window's last reported visibility; `inactive`
    // that neither the window nor the app is active.
    static constexpr WovenGate of(bool reduceMotion, bool allowed, bool visible, bool inactive) {
        return {allowed && !reduceMotion, visible && !inactive};
    }
    constexpr bool moving() const { return animated && running; }
    bool operator==(const WovenGate&) const = default;
};

}  // namespace orvan
