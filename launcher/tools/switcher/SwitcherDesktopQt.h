#pragma once

// The switcher's Qt side in the running app: the panel window that shows a session (a floating window the
// window manager leaves alone and that never takes the focus), and this app's own top-level windows.

#include <QPointer>

#include <functional>
#include <memory>

#include "launcher/tools/switcher/WindowSwitcher.h"

class QWidget;

namespace orvan {

class SwitcherOverlayView;

class SwitcherPanelWindow final : public SwitcherPanelHost {
public:
    explicit SwitcherPanelWindow(WindowSwitcher& switcher);
    ~SwitcherPanelWindow() override;

    std::optional<DesktopRect> screenArea(const std::string& display, std::optional<DesktopRect> frontWindow) override;
    void show(const DesktopRect& area) override;
    void hide() override;
    bool contains(int x, int y) const override;

    // Makes the panel's window, native window included, and loads the cards' fonts, so that the first session
    // finds them ready: at the launch's warm-up, after the windows a person sees first are drawn (a session
    // before that makes them). Later calls do nothing.
    void prepare();
    // The panel's window; null until prepared.
    QWidget* window() const;

private:
    WindowSwitcher& switcher_;
    QPointer<QWidget> window_;
    SwitcherOverlayView* overlay_ = nullptr;
};

// This app's top-level widgets. The launcher panel is recognised by its class name.
class QtSwitcherOwnWindows final : public SwitcherOwnWindows {
public:
    explicit QtSwitcherOwnWindows(std::function<void()> showLauncher) : showLauncher_(std::move(showLauncher)) {}

    std::vector<OwnWindow> windows() const override;
    bool hasModalWindow() const override;
    bool exists(std::int64_t number) const override;
    void bringForward(std::int64_t number) override;
    bool isKeyWindow(std::int64_t number) const override;
    void showLauncher() override;

private:
    std::function<void()> showLauncher_;
};

}  // namespace orvan
