#include "os/x11/DesktopWindows.h"

#include <algorithm>
#include <cmath>

namespace orvan {

DesktopWindows::~DesktopWindows() = default;

const DesktopWindow* DesktopState::find(std::uint32_t id) const {
    for (const DesktopWindow& window : windows) {
        if (window.id == id) return &window;
    }
    return nullptr;
}

bool DesktopState::onScreen(const DesktopWindow& window) const {
    if (window.hidden) return false;
    if (!window.desktop || *window.desktop == DesktopWindow::allDesktops || !currentDesktop) return true;
    return *window.desktop == *currentDesktop;
}

std::optional<std::uint32_t> topWindowOf(const DesktopState& state, std::int32_t pid) {
    for (const DesktopWindow& window : state.windows) {
        if (window.pid == pid) return window.id;
    }
    return std::nullopt;
}

bool activateProcess(DesktopWindows& windows, std::int32_t pid, std::optional<std::uint32_t> time) {
    const auto window = topWindowOf(windows.read(), pid);
    if (!window) return false;
    windows.requestActive(*window, time);
    return true;
}

std::pair<int, int> fittedPictureSize(int width, int height, int maxWidth, int maxHeight) {
    const double scale = std::min(static_cast<double>(maxWidth) / std::max(width, 1),
                                  static_cast<double>(maxHeight) / std::max(height, 1));
    // The whole part, forgiving the rounding of w * (maxWidth / w) to just under maxWidth.
    const int w = std::max(static_cast<int>(std::floor(std::max(width, 0) * scale + 1e-9)), 1);
    const int h = std::max(static_cast<int>(std::floor(std::max(height, 0) * scale + 1e-9)), 1);
    return {w, h};
}

}  // namespace orvan
