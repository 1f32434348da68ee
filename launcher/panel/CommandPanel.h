#pragma once

// CommandPanel: the launcher's window. A frameless, always-on-top tool window on every desktop and off the
// taskbar, which is never closed (its close only hides it) and fades by its opacity. Every key press in it
// reaches the launcher's key router first (through the app's key monitor); it logs each Return press and
// release, which together with the insert road's log tells why an insert did or did not reach the front app.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "launcher/panel/CommandKeyRouter.h"
#include "launcher/panel/LauncherDesktop.h"

class QWidget;

namespace orvan {

class AppState;
class OrvanKeyMap;

class CommandPanel final : public LauncherWindow {
public:
    static constexpr int contentWidth = 640;
    static constexpr int contentHeight = 460;

    // Makes the window around `content` (it takes ownership); the only way to make it.
    CommandPanel(QWidget* content, AppState& state, OrvanKeyMap& keys);
    ~CommandPanel() override;
    CommandPanel(const CommandPanel&) = delete;
    CommandPanel& operator=(const CommandPanel&) = delete;

    QWidget& widget() const;
    // Paints the panel once into an image that is thrown away, while it is hidden: its symbols, glyphs, fonts
    // and layouts are then made before the first show rather than between the key and the first frame.
    void paintOffscreen();
    // The window system's time of the key press that shows the panel (the launcher key's), carried by the
    // next activation so that the window manager lets the panel take the focus.
    void setActivationTime(std::optional<std::uint32_t> time);
    // The window system's time of the person's last action in the launcher: the launcher key's press, or a
    // later key or button press in the panel; none when neither is known.
    std::optional<std::uint32_t> lastInputTime() const;
    // The key router's answer for a key press in this window.
    bool route(const Shortcut& key);

    // Sends the window, at the window system's time, a key that types nothing (KeyboardPrimer.h); true when
    // it went. The panel calls it a moment after an activation that put the focus in a text field of its own,
    // until it once went, so that the person's first letter does not wait for Qt's compose table.
    std::function<bool(QWidget& window, std::uint32_t time)> primeKeyboard;
    static constexpr int primeKeyboardDelayMs = 50;

    // RaisableWindow
    bool exists() const override;
    bool isVisible() const override;
    bool isMinimized() const override;
    void restoreFromMinimized() override;
    void makeKeyAndOrderFront() override;
    void activateApplication() override;
    // LauncherWindow
    bool isKey() const override;
    bool isOnActiveDesktop() const override;
    bool hasModalChild() const override;
    bool focusInOwnChild() const override;
    PanelRect frame() const override;
    void setFrame(const PanelRect& frame) override;
    void center() override;
    double alpha() const override;
    void setAlpha(double alpha) override;
    void orderOut() override;
    void setDesktopAnimation(bool on) override;
    void setForcedDark(bool dark) override;

private:
    void primeKeyboardSoon();

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The desktop under Qt: the front app from the X11 window manager (the last other app the tracker saw when
// none of this app's windows has the focus), screens and the pointer from Qt, activation through
// _NET_ACTIVE_WINDOW.
std::unique_ptr<LauncherDesktop> makeQtLauncherDesktop();

}  // namespace orvan
