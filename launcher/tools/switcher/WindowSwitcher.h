#pragma once

// The window switcher: hold Alt and press Tab over any app, and cards of the desktop's windows come up, most
// recently used first; Tab, Shift+Tab and the arrows move the selection, letting go of Alt brings the chosen
// window forward. One per process, main thread only.
//
// Its listener holds the "windowSwitcher" shortcut through HeldKeys; a session reads the desktop's windows
// through the EWMH window manager (off the main thread), orders them by recency, shows the panel and fills
// its cards with the windows' icons and pictures; a commit focuses the chosen window with up to three tries. While the listener
// runs, the active window is watched so that the recency list follows every focus change.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "base/async/RunLoop.h"
#include "base/async/Task.h"
#include "base/async/TaskScope.h"
#include "launcher/tools/switcher/SwitchableWindow.h"
#include "launcher/tools/switcher/SwitcherLayout.h"
#include "os/hotkeys/HeldKeys.h"
#include "os/hotkeys/KeyActivity.h"
#include "os/x11/DesktopWindows.h"

namespace orvan {

class DesktopShortcuts;
class WindowSwitcherPreferences;

// This app's own top-level windows.
class SwitcherOwnWindows {
public:
    virtual ~SwitcherOwnWindows() = default;
    virtual std::vector<OwnWindow> windows() const = 0;
    virtual bool hasModalWindow() const = 0;
    virtual bool exists(std::int64_t number) const = 0;
    // Unhides the app, de-minimises the window, shows it, raises it and asks for the input focus.
    virtual void bringForward(std::int64_t number) = 0;
    // The app is active and this window has the keyboard.
    virtual bool isKeyWindow(std::int64_t number) const = 0;
    virtual void showLauncher() = 0;
};

// The panel that shows a session.
class SwitcherPanelHost {
public:
    virtual ~SwitcherPanelHost() = default;
    // The visible area of the screen the panel goes on, by the "display" preference ("active": the screen of
    // the front app's window, given; "mouse": the one under the pointer; "main": the primary one).
    virtual std::optional<DesktopRect> screenArea(const std::string& display,
                                                  std::optional<DesktopRect> frontWindow) = 0;
    // Shows the panel, the switcher's layout size, centred on `area`, without taking the focus.
    virtual void show(const DesktopRect& area) = 0;
    virtual void hide() = 0;
    virtual bool contains(int x, int y) const = 0;
};

// Texts the switcher shows.
struct SwitcherTexts {
    static constexpr const char* noWindows = "No eligible windows found.";
    static constexpr const char* noWindowManager =
        "Window switching needs a window manager that lists its windows (EWMH); none runs on this desktop.";
    static constexpr const char* wayland =
        "Window switching is not available on Wayland: the desktop shows no app the windows or keys of others.";
    static constexpr const char* keyRefused = "Another program holds the switcher’s key. Choose another key.";
    static constexpr const char* keyTaken = "The desktop uses the switcher’s key. Choose another key.";
    static constexpr const char* previewNeedsSwitcher = "Enable the switcher before previewing.";
    // Short enough for the status line of a panel of two windows.
    static constexpr const char* noCompositor =
        "Window previews need a compositing window manager, and none runs here.";
    static constexpr const char* noCompositorStatus = "Window previews: no compositing manager runs on this desktop.";
    static constexpr const char* noPreviews = "Window previews unavailable. The window manager gave no pictures.";
    static constexpr const char* somePreviews = "Some windows cannot provide a preview.";
    static constexpr const char* focusFailed =
        "Could not focus the selected window. The window manager did not bring it forward; try again.";
    static constexpr const char* ownFocusFailed = "Could not focus the selected window. Try again.";
    static constexpr const char* hint = "Tab / ⇧Tab cycle · Arrows select · Release modifier to switch · Esc cancel";
    // The hint for the switcher's key as the person set it: its key and the key with Shift cycle (the hint above
    // for Tab, and without a key).
    static std::string hintFor(const std::optional<Shortcut>& shortcut);
    // A card's caption after the app's name for a minimised window, and the selected card's accessible description.
    static constexpr const char* minimized = " · Minimized";
    static constexpr const char* selectedCard = "selected";
};

class WindowSwitcher {
public:
    struct Parts {
        RunLoop& loop;
        // Where the desktop's blocking calls run (the blocking executor in the app).
        Executor& work;
        // None: this desktop shows no app the others' windows (Wayland, no display); `unavailable` says why.
        DesktopWindows* desktop = nullptr;
        HeldKeys* keys = nullptr;
        // Pointer presses anywhere, watched during a session (a click outside the panel ends it).
        KeyActivitySource* activity = nullptr;
        WindowSwitcherPreferences& preferences;
        // The "windowSwitcher" shortcut as the person set it, read at each key.
        std::function<std::optional<Shortcut>()> shortcut;
        SwitcherOwnWindows& own;
        const DesktopShortcuts* desktopShortcuts = nullptr;
        std::int32_t ownPid = 0;
        std::string ownClass;
        std::optional<std::string> unavailable;
    };

    explicit WindowSwitcher(Parts parts);
    ~WindowSwitcher();
    WindowSwitcher(const WindowSwitcher&) = delete;
    WindowSwitcher& operator=(const WindowSwitcher&) = delete;

    void setPanelHost(SwitcherPanelHost* host) { panelHost_ = host; }

    // Starts the listener (once, at launch).
    void start();
    // Stops everything, then listens again when the preference is on and the desktop allows it.
    void restartListener();
    // Sleep: the session ends and a focus still under way stops.
    void willSleep();

    // Opens a session; with `reverse` the selection starts at the last window.
    void begin(bool reverse);
    // A session that no modifier ends, for the settings' preview (needs a running listener).
    void beginPreview();
    void cancel();
    void step(int delta);
    void commit();
    // Selects the card at `index` and commits (a click on a card).
    void choose(int index);
    // The overlay's hint for the key set now.
    std::string hint() const;
    // Decides one key or pointer event; true when the switcher takes it.
    bool handleKeyEvent(const HeldKeyEvent& event);

    // Published state (changes() notifies).
    const std::vector<SwitchableWindow>& windows() const { return windows_; }
    int selected() const { return selected_; }
    const std::map<std::string, WindowPicture>& images() const { return images_; }
    // The icons other apps' windows give themselves, by window id, for the cards whose app has none in the
    // icon theme.
    const std::map<std::string, WindowPicture>& icons() const { return icons_; }
    const std::optional<std::string>& status() const { return status_; }
    const std::optional<std::string>& previewStatus() const { return previewStatus_; }
    const SwitcherLayout& layout() const { return layout_; }
    bool active() const { return active_; }
    bool listening() const { return listening_; }
    const Observable& changes() const { return changes_; }

    const SwitcherRecency<SwitcherWindowKey, SwitcherWindowKeyHash>& recency() const { return recency_; }
    std::uint64_t uses() const { return uses_; }

    // Recency: a focus change to another app's window, and to one of this app's.
    void remember(std::int32_t pid, std::uint32_t window);
    void rememberOwnWindow(std::int64_t number);
    // An app whose last window left the desktop: its keys go.
    void forgetApplication(std::int32_t pid);

private:
    Task<void> listen(std::uint64_t listener);
    Task<void> loadSession(std::uint64_t token, bool reverse);
    Task<void> loadIcons(std::uint64_t token);
    Task<void> loadPreviews(std::uint64_t token, bool compositing);
    Task<void> focusExternal(SwitchableWindow window, std::optional<std::int32_t> frontPid);
    Task<void> focusOwn(SwitchableWindow window);
    Task<bool> raise(SwitchableWindow window);
    Task<void> followDesktop(std::uint64_t listener, DesktopWindows::Change change, std::uint64_t usesBefore);
    void startTracking();
    void stopTracking();
    void showPanel(std::optional<DesktopRect> frontWindow);
    bool current(std::uint64_t token) const { return active_ && generation_ == token; }
    void setStatus(std::optional<std::string> status);
    void publish() { changes_.notify(); }

    Parts parts_;
    SwitcherPanelHost* panelHost_ = nullptr;

    std::vector<SwitchableWindow> windows_;
    int selected_ = 0;
    std::map<std::string, WindowPicture> images_;
    std::map<std::string, WindowPicture> icons_;
    std::optional<std::string> status_;
    std::optional<std::string> previewStatus_;
    SwitcherLayout layout_{1, 1100, 750};
    bool panelShown_ = false;
    bool active_ = false;
    std::uint64_t generation_ = 0;
    std::uint32_t heldModifiers_ = 0;
    int pendingSteps_ = 1;
    bool commitAfterLoad_ = false;
    bool listening_ = false;
    std::uint64_t listener_ = 0;  // bumped on every restart; a watch report of an older listener is dropped
    std::optional<SwitcherApp> frontApp_;
    SwitcherRecency<SwitcherWindowKey, SwitcherWindowKeyHash> recency_;
    std::uint64_t uses_ = 0;
    std::optional<std::uint32_t> sessionTime_;
    KeyActivitySource::Watch clicks_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    Observable changes_;

    std::optional<TaskHandle<void>> work_;
    std::optional<TaskHandle<void>> focusWork_;
    TaskScope tasks_;  // last: its tasks end before the rest goes
};

}  // namespace orvan
