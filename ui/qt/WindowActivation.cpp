#include "ui/qt/WindowActivation.h"

#include <QGuiApplication>
#include <QWidget>

#include <cstdlib>

#include "os/log/Log.h"
#include "os/x11/X11Activation.h"

namespace orvan::ui {

namespace {

std::optional<std::string> environmentText(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

void bringUp(QWidget& window) {
    window.show();
    if (window.isMinimized()) window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.raise();
}

// Under X11 the message goes out on a connection of its own, with the time of the person's action from the
// startup id, else the server's time as the request is made (the hand-over just happened).
class X11WindowActivation final : public WindowActivation {
public:
    void activate(QWidget& widget, const ActivationRequest& request) override {
        // The window itself: a child's own id would give it, and every widget beside it, a native window.
        QWidget& window = *widget.window();
        bringUp(window);
        if (!x11_) x11_ = X11Activation::connect(std::nullopt);
        if (!x11_) {
            window.activateWindow();
            return;
        }
        const std::optional<std::uint32_t> time = request.startupId ? startupIdTime(*request.startupId) : std::nullopt;
        x11_->requestActive(static_cast<std::uint32_t>(window.winId()), time);
    }

private:
    std::unique_ptr<X11Activation> x11_;
};

// On Wayland Qt's shell integration hands the token in XDG_ACTIVATION_TOKEN to the compositor with the next
// activation request (and clears it); without a token the compositor decides, usually by marking the window as
// wanting attention.
class WaylandWindowActivation final : public WindowActivation {
public:
    void activate(QWidget& window, const ActivationRequest& request) override {
        bringUp(window);
        if (request.token) setenv("XDG_ACTIVATION_TOKEN", request.token->c_str(), 1);
        window.activateWindow();
    }
};

class PlainWindowActivation final : public WindowActivation {
public:
    void activate(QWidget& window, const ActivationRequest&) override {
        bringUp(window);
        window.activateWindow();
    }
};

}  // namespace

ActivationRequest ActivationRequest::ofThisProcess() {
    return {environmentText("XDG_ACTIVATION_TOKEN"), environmentText("DESKTOP_STARTUP_ID")};
}

void SimulatedWindowActivation::activate(QWidget& window, const ActivationRequest& request) {
    bringUp(window);
    calls_.push_back({window.objectName().toStdString(), request});
    windows_.push_back(&window);
}

std::unique_ptr<WindowActivation> makeDesktopWindowActivation() {
    const QString platform = QGuiApplication::platformName();
    if (platform == "xcb") return std::make_unique<X11WindowActivation>();
    if (platform.startsWith("wayland")) return std::make_unique<WaylandWindowActivation>();
    return std::make_unique<PlainWindowActivation>();
}

}  // namespace orvan::ui
