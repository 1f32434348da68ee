#pragma once

// What the person does at the keyboard and pointer anywhere on the desktop, as seen by a listener that takes
// nothing away from anyone: modifier changes, key presses and pointer presses, with the time of each. The
// double taps of the capture triggers are read from it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvan {

struct KeyActivity {
    enum class Kind { modifiers, keyDown, pointerDown };
    Kind kind = Kind::modifiers;
    // The Shortcut modifier bits held after the event (Caps Lock and Num Lock never count).
    std::uint32_t modifiers = 0;
    // Seconds on the window system's clock.
    double time = 0;
    // Where the pointer was on the screen, for `pointerDown`.
    int x = 0;
    int y = 0;
    // For `keyDown`: the key's symbol (an X keysym) and the text it types in the keyboard's state before it
    // (empty for keys that type nothing), whether it is the key repeating, and whether it came from the
    // synthetic (XTest) keyboard rather than a person's; and its key code.
    std::uint32_t keysym = 0;
    std::string text;
    bool repeat = false;
    bool synthetic = false;
    std::uint32_t keycode = 0;
};

// Several watchers share one source (the capture triggers' double taps, the switcher's clicks). Main thread
// only.
class KeyActivitySource {
public:
    using Handler = std::function<void(const KeyActivity&)>;

    // Ends its watch when it goes (a watch may end from inside a report).
    class Watch {
    public:
        Watch() = default;
        Watch(Watch&&) noexcept = default;
        Watch& operator=(Watch&&) noexcept = default;
        ~Watch() { reset(); }
        void reset();
        bool active() const { return !handler_.expired(); }

    private:
        friend class KeyActivitySource;
        explicit Watch(std::weak_ptr<Handler> handler) : handler_(std::move(handler)) {}
        std::weak_ptr<Handler> handler_;
    };

    virtual ~KeyActivitySource();
    // Reports every event to `handler` on the owner's thread while the watch lasts.
    [[nodiscard]] Watch watch(Handler handler);
    bool watched() const;

protected:
    void report(const KeyActivity& activity);

private:
    std::vector<std::shared_ptr<Handler>> handlers_;
};

// Activity a test sends.
class SimulatedKeyActivity final : public KeyActivitySource {
public:
    void send(const KeyActivity& activity) { report(activity); }
};

}  // namespace orvan
