#pragma once

// What a window scene needs of the chat model and the canvas model that each main window owns, and plain
// holders that serve until the chat and canvas subsystems bring their own models.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/Observable.h"

namespace orvan {

class UserDefaults;
class WindowScene;

// A canvas route: text keys to text values, e.g. {"view": "canvas", "canvasId": "…"}.
using CanvasRoute = std::map<std::string, std::string>;

// The chat conversation shown in one window's chat section.
class WindowChat {
public:
    virtual ~WindowChat() = default;
    // The platform chat session of the thread; none for a new chat.
    virtual std::optional<std::string> sessionID() const = 0;
    virtual std::string title() const = 0;
    // Shows that platform chat session and loads it.
    virtual void resume(const std::string& sessionID) = 0;
    // Told after each change of the thread.
    virtual const Observable& changes() const = 0;
};

// The canvas page of one window.
class WindowCanvas {
public:
    virtual ~WindowCanvas() = default;
    // The current route as compact JSON text, or none when it cannot be written.
    virtual std::optional<std::string> routeText() const = 0;
    // The "canvasId" of the current route, when there is one.
    virtual std::optional<std::string> canvasID() const = 0;
    // The published reader the page shows in place of the canvas editor, when one is open: its canvas id.
    virtual std::optional<std::string> reader() const { return std::nullopt; }
    // Moves to the route, saves it, selects the window's canvas section and brings the window forward.
    virtual void showCanvas(const CanvasRoute& route) = 0;
    // Called when the window closes.
    virtual void detach() = 0;
    // The weak link back to the scene, set by the scene when it is made.
    virtual void setScene(std::weak_ptr<WindowScene> scene) = 0;
    virtual const Observable& changes() const = 0;
};

// A chat that holds its thread's session id and title.
class DraftChat final : public WindowChat {
public:
    std::optional<std::string> sessionID() const override { return sessionID_; }
    std::string title() const override { return title_; }
    void resume(const std::string& sessionID) override { setThread(sessionID, title_); }
    const Observable& changes() const override { return changes_; }

    void setThread(std::optional<std::string> sessionID, std::string title);

private:
    std::optional<std::string> sessionID_;
    std::string title_ = "New chat";
    Observable changes_;
};

// A canvas that holds its route. Started from a route text when one is given (a JSON object), else from the
// route saved under `savedRouteKey`, else at the library home {"view": "home", "tab": "library"}.
class RouteCanvas final : public WindowCanvas {
public:
    RouteCanvas(const std::optional<std::string>& route, UserDefaults& defaults, std::string savedRouteKey);

    std::optional<std::string> routeText() const override { return route_; }
    std::optional<std::string> canvasID() const override;
    void showCanvas(const CanvasRoute& route) override;
    void detach() override { detached_ = true; }
    void setScene(std::weak_ptr<WindowScene> scene) override { scene_ = std::move(scene); }
    const Observable& changes() const override { return changes_; }

    bool detached() const { return detached_; }

private:
    UserDefaults& defaults_;
    std::string savedRouteKey_;
    std::string route_;  // a JSON object
    std::weak_ptr<WindowScene> scene_;
    bool detached_ = false;
    Observable changes_;
};

}  // namespace orvan
