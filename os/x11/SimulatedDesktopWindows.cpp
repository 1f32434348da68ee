#include "os/x11/SimulatedDesktopWindows.h"

#include <algorithm>

namespace orvan {

DesktopState SimulatedDesktopWindows::read() {
    std::lock_guard lock(mutex_);
    ++reads_;
    return state_;
}

std::optional<std::uint32_t> SimulatedDesktopWindows::activeWindow() {
    std::lock_guard lock(mutex_);
    return state_.activeWindow;
}

void SimulatedDesktopWindows::raise(std::uint32_t window) {
    auto& windows = state_.windows;
    const auto it = std::find_if(windows.begin(), windows.end(), [&](const auto& w) { return w.id == window; });
    if (it == windows.end()) return;
    DesktopWindow moved = *it;
    moved.hidden = false;
    windows.erase(it);
    windows.insert(windows.begin(), std::move(moved));
    state_.activeWindow = window;
}

void SimulatedDesktopWindows::requestActive(std::uint32_t window, std::optional<std::uint32_t> time) {
    ChangeHandler handler;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back({window, time});
        if (!obeys_ || state_.find(window) == nullptr) return;
        raise(window);
        handler = handler_;
    }
    if (handler) handler(Change::activeWindow);
}

void SimulatedDesktopWindows::restore(std::uint32_t window) {
    std::lock_guard lock(mutex_);
    restored_.push_back(window);
    if (!obeys_) return;
    for (auto& w : state_.windows) {
        if (w.id == window) w.hidden = false;
    }
}

std::optional<WindowPicture> SimulatedDesktopWindows::picture(std::uint32_t window, int maxWidth, int maxHeight) {
    std::lock_guard lock(mutex_);
    if (!state_.compositing) return std::nullopt;
    if (std::find(failingPictures_.begin(), failingPictures_.end(), window) != failingPictures_.end()) {
        return std::nullopt;
    }
    const DesktopWindow* w = state_.find(window);
    if (w == nullptr || !state_.onScreen(*w)) return std::nullopt;
    const auto [width, height] = fittedPictureSize(w->frame.width, w->frame.height, maxWidth, maxHeight);
    // A colour of its own for each window, so that a test (or a person) tells the pictures apart.
    const std::uint32_t colour = 0xFF000000u | ((window * 0x9E3779B1u) & 0x00FFFFFFu);
    return WindowPicture{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height, colour)};
}

std::optional<WindowPicture> SimulatedDesktopWindows::icon(std::uint32_t window, int) {
    std::lock_guard lock(mutex_);
    if (state_.find(window) == nullptr) return std::nullopt;
    for (const auto& [id, icon] : icons_) {
        if (id == window) return icon;
    }
    return std::nullopt;
}

void SimulatedDesktopWindows::setIcon(std::uint32_t window, WindowPicture icon) {
    std::lock_guard lock(mutex_);
    icons_.emplace_back(window, std::move(icon));
}

void SimulatedDesktopWindows::watch(ChangeHandler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

void SimulatedDesktopWindows::setState(DesktopState state) {
    ChangeHandler handler;
    {
        std::lock_guard lock(mutex_);
        state_ = std::move(state);
        handler = handler_;
    }
    if (handler) handler(Change::clientList);
}

void SimulatedDesktopWindows::activate(std::uint32_t window) {
    ChangeHandler handler;
    {
        std::lock_guard lock(mutex_);
        raise(window);
        handler = handler_;
    }
    if (handler) handler(Change::activeWindow);
}

void SimulatedDesktopWindows::setObeysRequests(bool obeys) {
    std::lock_guard lock(mutex_);
    obeys_ = obeys;
}

void SimulatedDesktopWindows::setPictureFails(std::uint32_t window) {
    std::lock_guard lock(mutex_);
    failingPictures_.push_back(window);
}

std::vector<SimulatedDesktopWindows::Request> SimulatedDesktopWindows::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<std::uint32_t> SimulatedDesktopWindows::restored() const {
    std::lock_guard lock(mutex_);
    return restored_;
}

std::size_t SimulatedDesktopWindows::reads() const {
    std::lock_guard lock(mutex_);
    return reads_;
}

}  // namespace orvan
