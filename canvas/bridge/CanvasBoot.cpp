/*
 * Builds the boot data a canvas page starts with and the script text that installs it. object()
 * gathers the fields into JSON, canvasJSONText() turns that into one line of text, and script()
 * places the text as a literal inside an assignment guarded by the page's scheme.
 * publicOriginFor() picks a value by environment.
 */
#include "canvas/bridge/CanvasBoot.h"

#include "launcher/foundation/OrvanEnvironment.h"

#ifndef ORVAN_CANVAS_PUBLIC_ORIGIN  // the build's setting (canvas/CMakeLists.txt)
#define ORVAN_CANVAS_PUBLIC_ORIGIN "https://orvan.app"
#endif

namespace orvan {

nlohmann::json CanvasBoot::object() const {
    nlohmann::json boot = {{"route", route},
                           {"appearance", appearance},
                           {"session", session},
                           {"publicOrigin", publicOrigin},
                           {"hostActions", nlohmann::json::array()}};
    if (deviceID) boot["deviceId"] = *deviceID;
    // "open" is present whenever "reader" is, as null when unset, whereas an unset deviceID leaves
    // its key out altogether.
    if (reader)
        boot["reader"] = {{"slug", reader->slug}, {"open", reader->open ? nlohmann::json(*reader->open) : nullptr}};
    return boot;
}

std::string CanvasBoot::script() const {
    return "if (location.protocol === \"orvan-canvas:\") { window.orvanHostConfig = " + canvasJSONText(object()) +
           "; }";
}

std::string CanvasBoot::publicOriginFor(const OrvanEnvironment& environment) {
    if (environment == OrvanEnvironment::production) return ORVAN_CANVAS_PUBLIC_ORIGIN;
    return environment.backend().str();
}

std::string canvasJSONText(const nlohmann::json& value) {
    if (!value.is_object()) return "null";
    try {
        return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } catch (const std::exception&) {
        return "null";
    }
}

}  // namespace orvan
