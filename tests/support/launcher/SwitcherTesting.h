/*
 * Opens a window switcher session on a made-up desktop, entirely on one manually clocked loop. The
 * stage's constructor turns the entries into a desktop state, hands it to the simulated desktop,
 * enables and starts the switcher, then presses its shortcut. When the constructor returns, the
 * pending work is done and a test can look at the switcher.
 */
#pragma once

// A switcher over simulated windows for the view tests and the snapshots: a desktop of named windows, this
// app's windows, and a session opened on them.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "launcher/tools/switcher/WindowSwitcher.h"
#include "launcher/tools/switcher/WindowSwitcherPreferences.h"
#include "os/defaults/UserDefaults.h"
#include "os/x11/SimulatedDesktopWindows.h"

namespace orvan::testing {

// With no windows of the app's own, the switcher has only the simulated desktop's windows to list.
class NoOwnWindows final : public SwitcherOwnWindows {
public:
    std::vector<OwnWindow> windows() const override { return {}; }
    bool hasModalWindow() const override { return false; }
    bool exists(std::int64_t) const override { return false; }
    void bringForward(std::int64_t) override {}
    bool isKeyWindow(std::int64_t) const override { return false; }
    void showLauncher() override {}
};

struct SwitcherStage {
    struct Entry {
        std::string title;
        std::string app;
        bool minimized = false;
        // The icon the app's desktop entry names, and the one the window gives itself.
        std::string iconName = {};
        std::optional<WindowPicture> icon = {};
    };

    // A session over these windows, front to back; pictures of the on-screen ones when `pictures`.
    SwitcherStage(const std::vector<Entry>& entries, bool pictures) {
        DesktopState state;
        state.managed = true;
        state.compositing = pictures;
        state.currentDesktop = 0;
        std::uint32_t id = 100;
        for (const Entry& e : entries) {
            DesktopWindow w;
            // The id is raised before use, so the windows get 101, 102 and so on. The pid repeats
            // the id, which gives each window its own process and keeps it apart from `ownPid` 1.
            w.id = ++id;
            w.pid = static_cast<std::int32_t>(id);
            w.title = e.title;
            w.className = e.app;
            w.iconName = e.iconName;
            if (e.icon) desktop.setIcon(w.id, *e.icon);
            w.hidden = e.minimized;
            w.desktop = 0;
            w.frame = {0, 0, 1200, 800};
            state.windows.push_back(std::move(w));
        }
        // Entries run front to back, so the first is the active window. The check keeps `front()`
        // from being called on an empty list.
        if (!state.windows.empty()) state.activeWindow = state.windows.front().id;
        desktop.setState(state);
        preferences.setEnabled(true);
        switcher.start();
        loop.runUntilIdle();
        SimulatedHeldKeys& k = keys;
        // Only the key press is sent. No release follows, so the keys count as still held while
        // the test looks at the session.
        k.send({HeldKeyEvent::Type::keyDown, Shortcut::tabKey, Shortcut::option, 1});
        loop.runUntilIdle();
    }

    // Members are built in this order and destroyed in reverse. The switcher refers to those above
    // it, so it has to stay last.
    ManualClock clock;
    RunLoop loop{clock};
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    WindowSwitcherPreferences preferences{*defaults};
    SimulatedDesktopWindows desktop;
    SimulatedHeldKeys keys;
    NoOwnWindows own;
    // Background work uses the same loop as the rest, so `runUntilIdle` finishes it too. The
    // shortcut below has to match the key press sent in the constructor.
    WindowSwitcher switcher{{.loop = loop,
                             .work = loop,
                             .desktop = &desktop,
                             .keys = &keys,
                             .preferences = preferences,
                             .shortcut =
                                 [] {
                                     return Shortcut{Shortcut::tabKey, Shortcut::option};
                                 },
                             .own = own,
                             .ownPid = 1,
                             .ownClass = "orvan"}};
};

}  // namespace orvan::testing
