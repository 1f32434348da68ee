#pragma once

// WindowRegistry: the one owner of the app's main windows. It opens each window with its scene, finds the
// window that should show an item, brings windows forward, follows their activation, moves and closes, keeps
// the window roster in step and stores it one second after the last change; at start it restores the
// stored windows. Main thread only.
//
// The app makes one at the end of its launch, installs it with setShared, calls restore(), wires the
// "New Window" command to newWindow() and reopening to reopen(), and calls quit() from its quit decision.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/UUID.h"
#include "base/async/Clock.h"
#include "windows/roster/WindowFrame.h"
#include "windows/roster/WindowRoster.h"
#include "windows/scene/WindowScene.h"

class QWidget;

namespace orvan {

class WindowRegistry final : public SceneHost {
public:
    // Builds the content of a main window for its scene (the window takes ownership of the widget).
    using ContentFactory = std::function<QWidget*(WindowScene& scene)>;
    // The attached screens, the primary one first.
    using ScreenSource = std::function<std::vector<ScreenArea>()>;

    struct Options {
        // Run loop, user defaults and the scenes' models; the registry makes itself their host.
        SceneServices services;
        // The stored roster's key: "orvan.windows.v1", with ".production" in production.
        std::string rosterKey = "orvan.windows.v1";
        // The sections a stored window's place may name (the app's: those its modules registered); a window
        // stored on a section not there is left out. Outlives the registry.
        const WindowSectionList* sections = &windowsOwnSections();
        // An empty content when not given.
        ContentFactory content;
        // The desktop's screens when not given.
        ScreenSource screens;
        // Offers the key window's link to the person's other devices, or withdraws the offer.
        std::function<void(const std::string& link)> offerHandoff;
        std::function<void()> withdrawHandoff;
        // A title every window shows instead of its scene's while it gives one (the app's name while the windows
        // show the sign-in screen); none: the scenes' titles.
        std::function<std::optional<std::string>()> title;

        // The app's: the main run loop, the standard user defaults and the environment's keys; the content,
        // the scenes' models and the Handoff calls are for the app to add.
        static Options app();
    };

    static constexpr Duration saveDelay = std::chrono::seconds(1);
    static constexpr double contentWidth = 1200;
    static constexpr double contentHeight = 740;
    static constexpr double minimumWidth = 760;
    static constexpr double minimumHeight = 520;
    // The frame the desktop keeps for the first main window when no stored frame is usable.
    static constexpr std::string_view frameName = "OrvanMainWindow";
    static std::string frameNameKey();

    explicit WindowRegistry(Options options);
    ~WindowRegistry() override;
    WindowRegistry(const WindowRegistry&) = delete;
    WindowRegistry& operator=(const WindowRegistry&) = delete;

    // The registry of the process, once the app has installed it (none before).
    static WindowRegistry* shared();
    static void setShared(WindowRegistry* registry);

    // Reopens the stored windows, once: the stored order, hidden ones kept off screen, the most recent
    // visible one in front. Without a stored roster, one new window with a new chat.
    void restore();
    // A start in the tray (at login): no window now. The stored windows are made, hidden, when a window is first
    // asked for, and the stored roster stays as it is until then.
    void restoreWhenAsked();
    // Every window takes its title again (what `title` gives changed).
    void retitle();
    // Makes and registers a window and its scene, placed from the frame when it is usable, else at the point,
    // else cascaded from the key window, else at the frame kept under frameName, else centred. Not shown.
    std::shared_ptr<WindowScene> openWindow(const UUID& id, const std::optional<WindowPlace>& place,
                                            const std::optional<std::string>& frame, bool sidebarCollapsed,
                                            const std::optional<ScreenPoint>& at);
    // The scene of the window that should show the item (maybe hidden: the caller brings it forward); a new
    // window, not shown, when the roster asks for one.
    std::shared_ptr<WindowScene> scene(const std::optional<WindowItem>& item);
    // Shows the item in a window of its own: the window already showing it, else a new one with a collapsed
    // sidebar whose top-left corner is 120 points left of and 14 above the point.
    void openOwnWindow(const WindowItem& item, const WindowPlace& place, const std::optional<ScreenPoint>& at);
    // Makes the scene's window visible, front and active; an unregistered scene is ignored.
    void bringForward(WindowScene& scene) override;
    // The "New Window" command: a new chat with a collapsed sidebar, cascaded from the key window, in front.
    std::shared_ptr<WindowScene> newWindow();
    // The app was opened again: without a visible main window, one comes forward.
    void reopen();
    // The scenes of all open windows (hidden ones too), in roster order.
    std::vector<std::shared_ptr<WindowScene>> openScenes() const;
    // Closes every main window but the key one (else the most recent one).
    void closeOtherWindows();

    // Stores the roster now.
    void save();
    // Stores the roster saveDelay after the last call; nothing while quitting.
    void scheduleSave();
    bool savePending() const;

    // The app is quitting: no more deferred saves, closes pass unchanged, and the roster is stored now.
    void quit();
    bool quitting() const;

    // Offers the scene's link, or withdraws the offer, when the scene's window is the key one.
    void offerHandoff(WindowScene& scene);
    // The window's title follows what its scene shows at once; its place is recorded after the scene's quiet
    // period.
    void shownChanged(WindowScene& scene) override;
    void placeChanged(WindowScene& scene) override;

    std::optional<UUID> windowID(const QWidget* window) const;
    QWidget* window(const UUID& id) const;
    const WindowRoster& roster() const;

private:
    // Makes the stored windows, hidden, when a start in the tray left them waiting.
    void restoreAsked();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace orvan
