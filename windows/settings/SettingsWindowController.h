#pragma once

// The app's one settings window: made on the first show() with the settings view as its content (900 by 720,
// never smaller than 900 by 600), only hidden when closed, and on every show() brought forward centred on the
// screen under the pointer (else the primary screen) at its current size, shrunk to fit a smaller screen. The
// pane it shows is the navigation's; show() never changes it. Main thread only.

#include <functional>
#include <memory>
#include <optional>

#include "windows/roster/WindowFrame.h"
#include "windows/settings/SettingsWindowView.h"

namespace orvan {

class RunLoop;

class SettingsWindowController {
public:
    SettingsWindowController(SettingsWindowView::Services services, RunLoop& loop);
    ~SettingsWindowController();
    SettingsWindowController(const SettingsWindowController&) = delete;
    SettingsWindowController& operator=(const SettingsWindowController&) = delete;

    void show();
    // Hides the window (sign-out leaves it open on its gate; the app's end hides it).
    void hide();
    // The window once made, else nullptr.
    SettingsWindowView* window() const { return window_.get(); }
    // Runs `made` on the window when it is made (at once when it is already made); nullptr stops that.
    void whenMade(std::function<void(QWidget&)> made);

    // Where a window of `size` goes on a screen's visible area: centred, at most as large as the area, never
    // beyond its left or top edge. Nothing without a screen (the desktop centres it).
    static std::optional<WindowRect> place(double width, double height, const std::optional<WindowRect>& visible);

    static constexpr int initialWidth = 900;
    static constexpr int initialHeight = 720;

private:
    SettingsWindowView::Services services_;
    RunLoop& loop_;
    std::function<void(QWidget&)> made_;
    std::unique_ptr<SettingsWindowView> window_;
};

}  // namespace orvan
