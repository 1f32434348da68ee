#pragma once

#include <vector>

#include "os/hotkeys/HotkeyBackend.h"

namespace orvan {

// A keyboard for tests: remembers which shortcuts are held and delivers a press at once when it is one of them.
class SimulatedHotkeyBackend : public HotkeyBackend {
public:
    void hold(const std::vector<Shortcut>& shortcuts) override { held_ = shortcuts; }
    void setPressedHandler(PressedHandler handler) override { handler_ = std::move(handler); }

    const std::vector<Shortcut>& held() const { return held_; }
    // Presses the keys; true when a held shortcut took them (and the handler ran), false when they would
    // have gone to the program in front.
    bool press(const Shortcut& shortcut);

private:
    std::vector<Shortcut> held_;
    PressedHandler handler_;
};

}  // namespace orvan
