#pragma once

// The canvas page's boot data: what the page finds as `window.orvanHostConfig` before its first script runs.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace orvan {

class OrvanEnvironment;

struct CanvasReader {
    std::string slug;
    std::optional<std::string> open;
    bool operator==(const CanvasReader&) const = default;
};

struct CanvasBoot {
    nlohmann::json route = nlohmann::json::object();
    std::optional<CanvasReader> reader;
    nlohmann::json appearance = nlohmann::json::object();
    nlohmann::json session = nlohmann::json::object();
    std::optional<std::string> deviceID;
    std::string publicOrigin;

    // The boot object: "route", "appearance", "session", "publicOrigin", "hostActions" ([]), then "deviceId" and
    // "reader" when set.
    nlohmann::json object() const;
    // Sets `window.orvanHostConfig` to the boot object, only in a page of the "orvan-canvas" scheme, so that a
    // document that is not the canvas page never learns who is signed in.
    std::string script() const;

    // The public web site's origin in production; the backend's address in staging and local builds.
    static std::string publicOriginFor(const OrvanEnvironment& environment);
};

// Compact JSON text with "/" unescaped and invalid UTF-8 repaired; "null" for a value that is no object or that
// cannot be written.
std::string canvasJSONText(const nlohmann::json& value);

}  // namespace orvan
