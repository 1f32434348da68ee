#include <cstdlib>

#include "os/hotkeys/HotkeyBackend.h"
#include "os/hotkeys/XcbHotkeyBackend.h"
#include "os/log/Log.h"

namespace orvan {

namespace {

// Where no X server answers (a Wayland session without XWayland, a console), nothing is held.
class UnavailableHotkeyBackend : public HotkeyBackend {
public:
    void hold(const std::vector<Shortcut>&) override {}
    void setPressedHandler(PressedHandler) override {}
};

}  // namespace

std::unique_ptr<HotkeyBackend> makeSystemHotkeyBackend(std::function<void(std::function<void()>)> post) {
    if (std::getenv("DISPLAY") != nullptr) {
        if (auto backend = XcbHotkeyBackend::connect(std::nullopt, std::move(post))) return backend;
    }
    log::category("hotkeys").notice("global shortcuts are not available: no X display answers");
    return std::make_unique<UnavailableHotkeyBackend>();
}

}  // namespace orvan
