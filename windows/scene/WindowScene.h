#pragma once

// WindowScene: the state of one main window: its id, its router, chat model, sidebar state and canvas model,
// and the link the window offers for Handoff. It turns its models into the stored WindowPlace and back, and
// tells its host (the window registry) of each change of its models at once, so that the window's title
// follows them, and of its place 300 ms after they stop changing. Main thread only; made by the registry
// through make() and owned by it.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/Observable.h"
#include "base/UUID.h"
#include "base/async/Clock.h"
#include "windows/roster/WindowPlace.h"

namespace orvan {

class MainNavigation;
class RunLoop;
class SidebarState;
class UserDefaults;
class WindowCanvas;
class WindowChat;
class WindowScene;

// The owner of the scenes: brings their windows forward and records their places.
class SceneHost {
public:
    virtual ~SceneHost() = default;
    virtual void bringForward(WindowScene& scene) = 0;
    // Called at once on each change of the scene's models (what the window shows, and so its title).
    virtual void shownChanged(WindowScene& scene) = 0;
    // Called once the scene's models have been quiet for WindowScene::quietPeriod.
    virtual void placeChanged(WindowScene& scene) = 0;
};

// What scenes are made with; shared by every scene of a registry.
struct SceneServices {
    RunLoop* loop = nullptr;           // the main run loop: the place reports are timed on its clock
    UserDefaults* defaults = nullptr;  // the sidebar filter and the canvas's saved route
    SceneHost* host = nullptr;         // none: operations bring nothing forward and places go unreported
    std::string canvasRouteKey = "orvan.canvas.route.v1";
    // The window's chat model; a DraftChat when not given.
    std::function<std::unique_ptr<WindowChat>()> makeChat;
    // The window's canvas model started from a route text; a RouteCanvas when not given.
    std::function<std::unique_ptr<WindowCanvas>(const std::optional<std::string>& route)> makeCanvas;
    // The title of the recording of this machine whose id or server id is the UUID, when there is one.
    std::function<std::optional<std::string>(const UUID&)> recordingTitle;
    // The title of the library's canvas with the id, when there is one.
    std::function<std::optional<std::string>(const std::string&)> canvasTitle;
};

class WindowScene : public std::enable_shared_from_this<WindowScene> {
    struct Token {};

public:
    static constexpr Duration quietPeriod = std::chrono::milliseconds(300);

    // Makes the scene's models, links the router and canvas back to it, applies the place when one is given
    // and starts watching the models.
    static std::shared_ptr<WindowScene> make(const UUID& id, const std::optional<WindowPlace>& place,
                                             bool sidebarCollapsed, SceneServices services);

    WindowScene(Token, const UUID& id, const std::optional<WindowPlace>& place, bool sidebarCollapsed,
                SceneServices services);
    ~WindowScene();
    WindowScene(const WindowScene&) = delete;
    WindowScene& operator=(const WindowScene&) = delete;

    const UUID& id() const { return id_; }
    MainNavigation& navigation() { return *navigation_; }
    const MainNavigation& navigation() const { return *navigation_; }
    WindowChat& chat() { return *chat_; }
    const WindowChat& chat() const { return *chat_; }
    SidebarState& sidebar() { return *sidebar_; }
    const SidebarState& sidebar() const { return *sidebar_; }
    WindowCanvas& canvas() { return *canvas_; }
    const WindowCanvas& canvas() const { return *canvas_; }

    // The link offered for Handoff while the window is key.
    const std::optional<std::string>& handoff() const { return handoff_; }
    void setHandoff(std::optional<std::string> link);
    const Observable& handoffChanges() const { return handoffChanges_; }

    // The text of the window's title, from the section and what it shows.
    std::string title() const;
    // What the window shows now.
    WindowPlace place() const;
    // Moves a new scene to a stored place (not its canvas route: that starts the canvas model).
    void apply(const WindowPlace& place);

    // Asks the host to bring this scene's window forward; nothing without a host.
    void bringForward();
    // Ends the place reports (the window is closing).
    void stopWatching();
    // The host is gone or no longer holds this scene's window: nothing is brought forward any more.
    void forgetHost() { services_.host = nullptr; }
    bool watching() const { return !watching_.empty(); }

private:
    void modelsChanged();

    UUID id_;
    SceneServices services_;
    std::unique_ptr<MainNavigation> navigation_;
    std::unique_ptr<WindowChat> chat_;
    std::unique_ptr<SidebarState> sidebar_;
    std::unique_ptr<WindowCanvas> canvas_;
    std::optional<std::string> handoff_;
    Observable handoffChanges_;
    std::vector<Observable::Subscription> watching_;
    std::optional<TimerId> pendingReport_;
};

}  // namespace orvan
