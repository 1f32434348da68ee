#pragma once

// Bringing one of the app's windows to the front when the person asks for the app from elsewhere (a link
// opened in another program, a second start, the end of a sign-in in the browser). Desktops refuse focus to
// a program that merely wants it: the request must carry proof of the person's action, which the program
// the person started hands over with its link.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace orvan::ui {

// The proof of the person's action, as the desktop gives it to the program the person started.
struct ActivationRequest {
    std::optional<std::string> token;      // Wayland: the xdg-activation token (XDG_ACTIVATION_TOKEN)
    std::optional<std::string> startupId;  // X11: the startup notification id (DESKTOP_STARTUP_ID)

    // What this process was started with.
    static ActivationRequest ofThisProcess();
    bool empty() const { return !token && !startupId; }
    bool operator==(const ActivationRequest&) const = default;
};

class WindowActivation {
public:
    virtual ~WindowActivation() = default;
    // Shows and raises `window` and asks the desktop to make it the active window on the strength of
    // `request` (empty: the time of the request under X11, nothing to show on Wayland).
    virtual void activate(QWidget& window, const ActivationRequest& request) = 0;
};

// For tests: shows and raises the window and records each request.
class SimulatedWindowActivation final : public WindowActivation {
public:
    struct Call {
        std::string window;  // the window's objectName
        ActivationRequest request;
        bool operator==(const Call&) const = default;
    };

    void activate(QWidget& window, const ActivationRequest& request) override;
    const std::vector<Call>& calls() const { return calls_; }
    // The window of each call (for telling apart windows of one name); compared, never used.
    const std::vector<const QWidget*>& windows() const { return windows_; }

private:
    std::vector<Call> calls_;
    std::vector<const QWidget*> windows_;
};

// The desktop's own: _NET_ACTIVE_WINDOW with the time of the person's action under X11, the xdg-activation
// token on Wayland, Qt's plain request elsewhere.
std::unique_ptr<WindowActivation> makeDesktopWindowActivation();

}  // namespace orvan::ui
