/*
 * Builds the SettingsWindowView lazily, keeps it between shows, and on each show() works out its
 * frame and raises it. show() takes the available area of a screen and hands bringWindowToFront a
 * callback that asks place() for the rectangle. place() is plain arithmetic and touches no window.
 * The hook stored by whenMade() runs after the window is made and sized but before it is raised.
 */
#include "windows/settings/SettingsWindowController.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

#include "ui/design/OrvanSurface.h"
#include "ui/design/Strings.h"
#include "windows/settings/SettingsWindowModel.h"
#include "windows/views/RaiseWindow.h"

namespace orvan {

SettingsWindowController::SettingsWindowController(SettingsWindowView::Services services, RunLoop& loop)
    : services_(std::move(services)), loop_(loop) {}

SettingsWindowController::~SettingsWindowController() = default;

std::optional<WindowRect> SettingsWindowController::place(double width, double height,
                                                          const std::optional<WindowRect>& visible) {
    // Without a screen there is no frame, and the callback in show() then leaves size and position
    // alone.
    if (!visible) return std::nullopt;
    const double w = std::min(width, visible->width);
    const double h = std::min(height, visible->height);
    // 900 by 720 on a 1920 by 1040 area at the origin gives x = 960 - 450 = 510 and y = 520 - 360
    // = 160.
    return WindowRect{.x = std::max(visible->x, visible->x + visible->width * 0.5 - w * 0.5),
                      .y = std::max(visible->y, visible->y + visible->height * 0.5 - h * 0.5),
                      .width = w,
                      .height = h};
}

void SettingsWindowController::show() {
    // Later shows skip this block, so a size the user chose is not reset to the initial one.
    if (window_ == nullptr) {
        window_ = std::make_unique<SettingsWindowView>(services_);
        window_->setObjectName("settingsWindow");
        window_->setWindowTitle(ui::q(SettingsTexts::windowTitle));
        // See-through where the desktop composites, so that glass shows what lies behind.
        if (ui::OrvanSurface::translucencyAvailable().get()) window_->setAttribute(Qt::WA_TranslucentBackground);
        window_->resize(initialWidth, initialHeight);
        if (made_) made_(*window_);
    }
    // The screen under the pointer, else the primary one (which may be absent).
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    std::optional<WindowRect> visible;
    if (screen != nullptr) {
        const QRect area = screen->availableGeometry();
        visible = WindowRect{double(area.x()), double(area.y()), double(area.width()), double(area.height())};
    }
    QWidget* window = window_.get();
    bringWindowToFront(
        window,
        [window, visible] {
            // The current size is read when the callback runs, and fractions of the frame are cut
            // off by the int casts.
            if (const auto frame = place(window->width(), window->height(), visible)) {
                window->resize(int(frame->width), int(frame->height));
                window->move(int(frame->x), int(frame->y));
            }
        },
        loop_);
}

void SettingsWindowController::whenMade(std::function<void(QWidget&)> made) {
    made_ = std::move(made);
    if (made_ && window_ != nullptr) made_(*window_);
}

// Hiding keeps the window object, so window() still returns it; before the first show() this does
// nothing.
void SettingsWindowController::hide() {
    if (window_ != nullptr) window_->hide();
}

}  // namespace orvan
