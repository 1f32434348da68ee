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

std::optional<WindowPicture> windowIcon(const std::vector<std::uint32_t>& value, int size) {
    const auto wanted = static_cast<std::uint32_t>(std::max(size, 1));
    const auto fits = [wanted](std::uint32_t width, std::uint32_t height) { return std::min(width, height) >= wanted; };
    std::optional<std::size_t> best;  // where the chosen entry's width is
    std::uint32_t bestWidth = 0, bestHeight = 0;
    for (std::size_t at = 0; value.size() - at >= 2;) {
        const std::uint32_t width = value[at], height = value[at + 1];
        if (width == 0 || height == 0 || width > kMaxIconSide || height > kMaxIconSide) break;
        const std::size_t count = std::size_t{width} * height;
        if (value.size() - at - 2 < count) break;
        const std::size_t bestCount = std::size_t{bestWidth} * bestHeight;
        bool better = !best;
        if (best && fits(width, height) != fits(bestWidth, bestHeight)) {
            better = fits(width, height);
        } else if (best) {
            // Of those large enough the smallest; when none is, the largest.
            better = fits(width, height) ? count < bestCount : count > bestCount;
        }
        if (better) {
            best = at;
            bestWidth = width;
            bestHeight = height;
        }
        at += 2 + count;
    }
    if (!best) return std::nullopt;
    WindowPicture icon{static_cast<int>(bestWidth), static_cast<int>(bestHeight), {}};
    const auto first = value.begin() + static_cast<std::ptrdiff_t>(*best + 2);
    icon.pixels.assign(first, first + static_cast<std::ptrdiff_t>(std::size_t{bestWidth} * bestHeight));
    for (std::uint32_t& pixel : icon.pixels) {
        const std::uint32_t alpha = pixel >> 24;
        const auto times = [alpha](std::uint32_t channel) { return (channel * alpha + 127) / 255; };
        pixel = (alpha << 24) | (times((pixel >> 16) & 0xFF) << 16) | (times((pixel >> 8) & 0xFF) << 8) |
                times(pixel & 0xFF);
    }
    return icon;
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
