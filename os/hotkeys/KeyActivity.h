#pragma once

// What the person does at the keyboard and pointer anywhere on the desktop, as seen by a listener that takes
// nothing away from anyone: modifier changes, key presses and pointer presses, with the time of each. The
// double taps of the capture triggers are read from it.

#include <cstdint>
#include <functional>
#include <vector>

namespace orvan {

struct KeyActivity {
    enum class Kind { modifiers, keyDown, pointerDown };
    Kind kind = Kind::modifiers;
    // The Shortcut modifier bits held after the event (Caps Lock and Num Lock never count).
    std::uint32_t modifiers = 0;
    // Seconds on the window system's clock.
    double time = 0;
};

class KeyActivitySource {
public:
    using Handler = std::function<void(const KeyActivity&)>;
    virtual ~KeyActivitySource();
    // Reports every event to `handler` on the owner's thread; an empty handler stops the reports.
    virtual void watch(Handler handler) = 0;
};

// Activity a test sends.
class SimulatedKeyActivity final : public KeyActivitySource {
public:
    void watch(Handler handler) override { handler_ = std::move(handler); }
    bool watching() const { return static_cast<bool>(handler_); }
    void send(const KeyActivity& activity) {
        if (handler_) handler_(activity);
    }

private:
    Handler handler_;
};

}  // namespace orvan
