#pragma once

// Windows for tests: a state the test sets, and a window manager that obeys (or refuses) activation requests.
// Thread-safe; the watch handler is called on the thread that makes the change.

#include <mutex>
#include <utility>
#include <vector>

#include "os/x11/DesktopWindows.h"

namespace orvan {

class SimulatedDesktopWindows final : public DesktopWindows {
public:
    struct Request {
        std::uint32_t window;
        std::optional<std::uint32_t> time;
        bool operator==(const Request&) const = default;
    };

    DesktopState read() override;
    std::optional<std::uint32_t> activeWindow() override;
    void requestActive(std::uint32_t window, std::optional<std::uint32_t> time) override;
    void restore(std::uint32_t window) override;
    std::optional<WindowPicture> picture(std::uint32_t window, int maxWidth, int maxHeight) override;
    std::optional<WindowPicture> icon(std::uint32_t window, int size) override;
    void watch(ChangeHandler handler) override;

    // Replaces the state (reports a client-list change).
    void setState(DesktopState state);
    // Makes a window active as the person would, raising it to the front (reports the change).
    void activate(std::uint32_t window);
    // While false, activation requests are recorded but change nothing.
    void setObeysRequests(bool obeys);
    // Windows whose pictures fail.
    void setPictureFails(std::uint32_t window);
    // The icon a window gives itself, at every size asked for.
    void setIcon(std::uint32_t window, WindowPicture icon);

    std::vector<Request> requests() const;
    std::vector<std::uint32_t> restored() const;
    std::size_t reads() const;

private:
    void raise(std::uint32_t window);  // mutex held

    mutable std::mutex mutex_;
    DesktopState state_;
    ChangeHandler handler_;
    bool obeys_ = true;
    std::vector<Request> requests_;
    std::vector<std::uint32_t> restored_;
    std::vector<std::uint32_t> failingPictures_;
    std::vector<std::pair<std::uint32_t, WindowPicture>> icons_;
    std::size_t reads_ = 0;
};

}  // namespace orvan
