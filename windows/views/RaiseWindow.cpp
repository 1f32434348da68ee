/*
 * Adapts a Qt widget to the RaisableWindow interface and hands it to the shared raise sequence.
 * The adapter can outlive the widget, so its methods check the weak pointer first.
 */
#include "windows/views/RaiseWindow.h"

#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <memory>

#include "windows/scene/FrontApp.h"

namespace orvan {

namespace {

// A Qt window as the raise sequence handles it; holds the window weakly.
class QtRaisableWindow final : public RaisableWindow {
public:
    explicit QtRaisableWindow(QWidget* window) : window_(window) {}
    bool exists() const override { return window_ != nullptr; }
    bool isVisible() const override { return window_ != nullptr && window_->isVisible(); }
    bool isMinimized() const override { return window_ != nullptr && window_->isMinimized(); }
    void restoreFromMinimized() override {
        // Clears only the minimized bit, so a maximized window comes back maximized.
        if (window_ != nullptr) window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    }
    void makeKeyAndOrderFront() override {
        if (window_ == nullptr) return;
        window_->show();
        window_->raise();
        window_->activateWindow();
    }
    void activateApplication() override {
        // The native handle is null until Qt has created the platform window.
        if (window_ != nullptr && window_->windowHandle() != nullptr) window_->windowHandle()->requestActivate();
    }

private:
    QPointer<QWidget> window_;
};

}  // namespace

void bringWindowToFront(QWidget* window, const std::function<void()>& place, RunLoop& loop) {
    // A child widget is replaced by its top-level window; `window` itself must not be null.
    bringWindowToFront(std::make_shared<QtRaisableWindow>(window->window()), place, loop);
}

}  // namespace orvan
