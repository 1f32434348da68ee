#pragma once

// What the canvas web views let through: where the canvas page may navigate, which loads a made web page may
// make, and the names and routes the canvas model builds from what the page sends.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace orvan {

// A main-frame navigation of the canvas page: only its own files stay in the view; an https link goes to the
// browser; everything else is cancelled. Frames inside the page follow their content policy.
enum class CanvasNavigation { allow, openInBrowser, cancel };
CanvasNavigation canvasNavigation(std::string_view url, bool mainFrame);

// Whether a made web page may load the address: only preview, data, blob and about addresses pass (the rule
// list "orvan.made-file.no-network": block everything, then let those four schemes through).
bool madeFileMayLoad(std::string_view url);
const std::string& madeFileRuleList();

// The extension a download of that content type is saved with ("txt" for types outside the table).
std::string downloadExtension(std::string_view contentType);
// The name the save chooser suggests: the page's name without "/", control characters and leading dots, or
// "canvas.<extension>" when none (or nothing of it) is left.
std::string downloadName(const std::optional<std::string>& filename, std::string_view contentType);

// The text member `key` of what the page sent; none when it is not an object or the member is not text.
std::optional<std::string> textMember(const nlohmann::json& object, const char* key);

// The library home, {"view": "home", "tab": "library"}.
nlohmann::json canvasHomeRoute();
// A route read from text: an object with at least one entry and a text "view"; none otherwise.
std::optional<nlohmann::json> parseCanvasRoute(std::string_view text);

}  // namespace orvan
