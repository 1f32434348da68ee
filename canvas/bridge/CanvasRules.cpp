/*
 * Decides what canvas pages may open or load and cleans up what they send. These are functions
 * without side effects, called with plain text or JSON; a refusal is a return value, not an
 * exception. The load check and the rule list state one policy twice, so a change to the schemes
 * must be made in both.
 */
#include "canvas/bridge/CanvasRules.h"

#include "base/Json.h"
#include "base/URL.h"
#include "canvas/bridge/CanvasBridge.h"

namespace orvan {

CanvasNavigation canvasNavigation(std::string_view url, bool mainFrame) {
    if (!mainFrame) return CanvasNavigation::allow;
    // The slash after "app" ends the host, so a host that merely begins with "app" does not match.
    if (url.starts_with("orvan-canvas://app/")) return CanvasNavigation::allow;
    if (CanvasBridge::isExternalURL(url)) return CanvasNavigation::openInBrowser;
    return CanvasNavigation::cancel;
}

bool madeFileMayLoad(std::string_view url) {
    bool allowed = false;  // the first rule blocks ".*"; the next four lift it for their schemes
    for (std::string_view scheme : {"orvan-preview:", "data:", "blob:", "about:"})
        if (url.starts_with(scheme)) allowed = true;
    return allowed;
}

// Built on first use and kept. The block rule must come first, because "ignore-previous-rules"
// lifts just the rules before it.
const std::string& madeFileRuleList() {
    static const std::string rules = [] {
        nlohmann::json list = nlohmann::json::array();
        list.push_back({{"trigger", {{"url-filter", ".*"}}}, {"action", {{"type", "block"}}}});
        for (const char* pattern : {"^orvan-preview:", "^data:", "^blob:", "^about:"})
            list.push_back({{"trigger", {{"url-filter", pattern}}}, {"action", {{"type", "ignore-previous-rules"}}}});
        return list.dump();
    }();
    return rules;
}

std::string downloadExtension(std::string_view contentType) {
    std::string_view type = contentType;
    while (!type.empty() && type.front() == ';') type.remove_prefix(1);
    // Without a semicolon `find` gives npos and the whole text is kept. The comparison below is
    // exact, case and spaces included.
    type = type.substr(0, type.find(';'));
    static const std::pair<std::string_view, const char*> table[] = {{"application/zip", "zip"},
                                                                     {"application/pdf", "pdf"},
                                                                     {"image/png", "png"},
                                                                     {"text/html", "html"},
                                                                     {"text/markdown", "md"}};
    for (const auto& [media, extension] : table)
        if (type == media) return extension;
    return "txt";
}

std::string downloadName(const std::optional<std::string>& filename, std::string_view contentType) {
    std::string name;
    if (filename) {
        // Read as unsigned, so the bytes of non-ASCII UTF-8 characters are above 0x20 and stay in
        // the name.
        for (unsigned char c : *filename)
            if (c != '/' && c >= 0x20 && c != 0x7f) name += static_cast<char>(c);
        // Runs after the slashes are gone, so dots that stood behind a slash count as leading ones
        // too.
        const auto start = name.find_first_not_of('.');
        name = start == std::string::npos ? std::string() : name.substr(start);
    }
    if (name.empty()) name = "canvas." + downloadExtension(contentType);
    return name;
}

nlohmann::json canvasHomeRoute() { return {{"view", "home"}, {"tab", "library"}}; }

std::optional<nlohmann::json> parseCanvasRoute(std::string_view text) {
    std::optional<nlohmann::json> value = tryParseJson(text);
    // Text that does not parse ends here, before `find` is reached.
    if (!value || !value->is_object() || value->empty()) return std::nullopt;
    auto view = value->find("view");
    if (view == value->end() || !view->is_string()) return std::nullopt;
    return value;
}

std::optional<std::string> textMember(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

}  // namespace orvan
