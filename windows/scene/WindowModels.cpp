/*
 * Holds a window's chat thread and canvas route for the scene that uses them. The route is kept as
 * JSON text, checked to be an object when it comes from outside and parsed again when the canvas
 * id is wanted. Showing a canvas updates the text, the defaults, the observers and then the
 * window, in that order.
 */
#include "windows/scene/WindowModels.h"

#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "os/defaults/UserDefaults.h"
#include "windows/scene/MainNavigation.h"
#include "windows/scene/WindowScene.h"

namespace orvan {
namespace {

bool isRouteObject(const std::string& text) {
    const auto parsed = tryParseJson(text);
    return parsed && parsed->is_object();
}

std::string writeRoute(const CanvasRoute& route) {
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [key, value] : route) object[key] = value;
    // Gives compact text with sorted keys. Invalid UTF-8 is replaced, where the default handler
    // would throw.
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

void DraftChat::setThread(std::optional<std::string> sessionID, std::string title) {
    if (sessionID == sessionID_ && title == title_) return;
    sessionID_ = std::move(sessionID);
    title_ = std::move(title);
    changes_.notify();
}

RouteCanvas::RouteCanvas(const std::optional<std::string>& route, UserDefaults& defaults, std::string savedRouteKey)
    : defaults_(defaults), savedRouteKey_(std::move(savedRouteKey)) {
    if (route && isRouteObject(*route)) {
        route_ = *route;
        return;
    }
    // Text is tried first and raw bytes only when there is no text. A saved value that is not a
    // JSON object leads to the library home.
    std::optional<std::string> saved = defaults_.string(savedRouteKey_);
    if (!saved) {
        if (auto data = defaults_.data(savedRouteKey_)) saved = std::string(data->begin(), data->end());
    }
    route_ = saved && isRouteObject(*saved) ? *saved : writeRoute({{"view", "home"}, {"tab", "library"}});
}

std::optional<std::string> RouteCanvas::canvasID() const {
    const auto parsed = tryParseJson(route_);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const auto it = parsed->find("canvasId");
    if (it == parsed->end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

void RouteCanvas::showCanvas(const CanvasRoute& route) {
    // The route is set and saved first, so observers of this model or of the section change
    // already read the new one.
    route_ = writeRoute(route);
    defaults_.set(savedRouteKey_, route_);
    changes_.notify();
    if (auto scene = scene_.lock()) {
        scene->navigation().setSection(MainNavigation::Section::canvas);
        scene->bringForward();
    }
}

}  // namespace orvan
