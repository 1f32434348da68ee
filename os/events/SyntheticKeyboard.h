#pragma once

// The keyboard as the launcher's insert reads and types it: whether a key is held down now, and a synthetic
// paste (Ctrl+V) into the window that has the input focus.

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace orvan {

class SyntheticKeyboard {
public:
    // X keysyms of the keys that confirm a launcher command.
    static constexpr std::uint32_t returnKey = 0xff0d;
    static constexpr std::uint32_t keypadEnterKey = 0xff8d;

    virtual ~SyntheticKeyboard();
    // Whether the key (an X keysym) is held down now. May ask the display: callers offload it.
    virtual bool keyDown(std::uint32_t keysym) = 0;
    // Presses and releases Ctrl+V; false when the events could not be made or sent. May ask the display.
    virtual bool postPaste() = 0;
    // Whether synthetic keys can be typed here at all.
    virtual bool available() = 0;
};

// The keyboard of this session: XTest under X11; elsewhere one that types nothing and reports no key down.
std::unique_ptr<SyntheticKeyboard> makeSystemKeyboard();
// The keyboard of one X display; nullptr when no X server answers there. Connecting may block: callers offload.
std::unique_ptr<SyntheticKeyboard> connectX11Keyboard(const std::string& display);

// A keyboard for tests: keys are held with `press`/`release`; pastes are counted. A display that refuses
// synthetic events is played with `refusePastes`: a paste then types nothing and reports it. Any thread.
class SimulatedKeyboard final : public SyntheticKeyboard {
public:
    bool keyDown(std::uint32_t keysym) override;
    bool postPaste() override;
    bool available() override { return true; }

    void press(std::uint32_t keysym);
    void release(std::uint32_t keysym);
    void refusePastes(bool refuse);
    int pastes() const;

private:
    mutable std::mutex mutex_;
    std::set<std::uint32_t> down_;
    int pastes_ = 0;
    bool refused_ = false;
};

}  // namespace orvan
