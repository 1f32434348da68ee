#pragma once

// The keyboard as the launcher's insert reads and types it: whether a key is held down now, and a synthetic
// paste into the window that has the input focus (Ctrl+V, or Ctrl+Shift+V where a terminal takes Ctrl+V as a
// control character).

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orvan {

// The keys that paste in the target.
enum class PasteKeys { controlV, controlShiftV };
// "Ctrl+V", "Ctrl+Shift+V".
std::string_view toString(PasteKeys keys);

class SyntheticKeyboard {
public:
    // X keysyms of the keys that confirm a launcher command.
    static constexpr std::uint32_t returnKey = 0xff0d;
    static constexpr std::uint32_t keypadEnterKey = 0xff8d;

    virtual ~SyntheticKeyboard();
    // Whether the key (an X keysym) is held down now. May ask the display: callers offload it.
    virtual bool keyDown(std::uint32_t keysym) = 0;
    // Presses and releases the paste keys; false when any of them could not be made or sent (then nothing is
    // pressed). May ask the display.
    virtual bool postPaste(PasteKeys keys) = 0;
    // Whether synthetic keys can be typed here at all.
    virtual bool available() = 0;
};

// The keyboard of this session: XTest under X11; elsewhere one that types nothing and reports no key down.
std::unique_ptr<SyntheticKeyboard> makeSystemKeyboard();
// The keyboard of one X display; nullptr when no X server answers there. Connecting may block: callers offload.
std::unique_ptr<SyntheticKeyboard> connectX11Keyboard(const std::string& display);

// A keyboard for tests: keys are held with `press`/`release`; pastes are noted with their keys. A display that
// refuses synthetic events is played with `refusePastes`: a paste then types nothing and reports it. Any thread.
class SimulatedKeyboard final : public SyntheticKeyboard {
public:
    bool keyDown(std::uint32_t keysym) override;
    bool postPaste(PasteKeys keys) override;
    bool available() override { return true; }

    void press(std::uint32_t keysym);
    void release(std::uint32_t keysym);
    void refusePastes(bool refuse);
    int pastes() const;
    // The keys of each paste typed, in order.
    std::vector<PasteKeys> pasteKeys() const;

private:
    mutable std::mutex mutex_;
    std::set<std::uint32_t> down_;
    std::vector<PasteKeys> pastes_;
    bool refused_ = false;
};

}  // namespace orvan
