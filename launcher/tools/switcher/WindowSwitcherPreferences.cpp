#include "launcher/tools/switcher/WindowSwitcherPreferences.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>

#include "base/Json.h"
#include "os/defaults/UserDefaults.h"

namespace orvan {

namespace {

constexpr std::string_view kEnabled = "switcher.enabled";
constexpr std::string_view kAllApps = "switcher.allApps";
constexpr std::string_view kAllSpaces = "switcher.allSpaces";
constexpr std::string_view kMinimized = "switcher.minimized";
constexpr std::string_view kHidden = "switcher.hidden";
constexpr std::string_view kThumbnails = "switcher.thumbnails";
constexpr std::string_view kDisplay = "switcher.display";
constexpr std::string_view kExceptions = "switcher.exceptions";

// A stored Boolean; true when the key is missing or holds anything else.
bool storedSwitch(const UserDefaults& defaults, std::string_view key) {
    const auto value = defaults.value(key);
    if (!value || value->type() != DefaultsValue::Type::boolean) return true;
    return *value->boolValue();
}

}  // namespace

bool SwitcherException::matches(std::string_view identifier) const {
    if (bundleID.size() >= 2 && bundleID.ends_with(".*")) {
        return identifier.starts_with(std::string_view(bundleID).substr(0, bundleID.size() - 1));
    }
    return identifier == bundleID;
}

Bytes SwitcherException::encode(const std::vector<SwitcherException>& exceptions) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const auto& e : exceptions) {
        array.push_back({{"id", e.id.uppercase()},
                         {"bundleID", e.bundleID},
                         {"hide", e.hide},
                         {"ignoreShortcut", e.ignoreShortcut}});
    }
    return toBytes(array.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::optional<std::vector<SwitcherException>> SwitcherException::decode(const Bytes& data) {
    const std::optional<nlohmann::json> parsed = tryParseJson(data);
    if (!parsed || !parsed->is_array()) return std::nullopt;
    const nlohmann::json& json = *parsed;
    std::vector<SwitcherException> out;
    for (const auto& item : json) {
        if (!item.is_object()) return std::nullopt;
        const auto id = item.find("id");
        const auto bundle = item.find("bundleID");
        const auto hide = item.find("hide");
        const auto ignore = item.find("ignoreShortcut");
        if (id == item.end() || !id->is_string() || bundle == item.end() || !bundle->is_string() ||
            hide == item.end() || !hide->is_boolean() || ignore == item.end() || !ignore->is_boolean()) {
            return std::nullopt;
        }
        const auto uuid = UUID::parse(id->get<std::string>());
        if (!uuid) return std::nullopt;
        out.push_back({*uuid, bundle->get<std::string>(), hide->get<bool>(), ignore->get<bool>()});
    }
    return out;
}

// The window classes of the remote desktop and virtual machine viewers: the switcher's key belongs to the
// machine they show.
constexpr std::array<std::string_view, 6> kViewerClasses = {
    "VirtualBox Machine", "Remote-viewer", "Virt-viewer", "org.remmina.Remmina", "TigerVNC Viewer", "xfreerdp"};
// What earlier builds stored as their first rules: application ids of another system, which no window class
// here matches.
constexpr std::array<std::string_view, 6> kEarlierDefaults = {
    "com.microsoft.rdc.macos",         "com.microsoft.windows", "com.teamviewer.TeamViewer",
    "org.virtualbox.app.VirtualBoxVM", "com.parallels.*",       "com.citrix.XenAppViewer"};

std::vector<SwitcherException> SwitcherException::defaults() {
    std::vector<SwitcherException> out;
    for (const std::string_view windowClass : kViewerClasses) {
        out.push_back({UUID::random(), std::string(windowClass), false, true});
    }
    return out;
}

bool SwitcherException::areEarlierDefaults(const std::vector<SwitcherException>& exceptions) {
    return std::equal(exceptions.begin(), exceptions.end(), kEarlierDefaults.begin(), kEarlierDefaults.end(),
                      [](const SwitcherException& e, std::string_view id) {
                          return e.bundleID == id && !e.hide && e.ignoreShortcut;
                      });
}

WindowSwitcherPreferences::WindowSwitcherPreferences(UserDefaults& defaults) : defaults_(defaults) {
    enabled_ = defaults.boolValue(kEnabled).value_or(false);
    allApplications_ = storedSwitch(defaults, kAllApps);
    allSpaces_ = storedSwitch(defaults, kAllSpaces);
    includeMinimized_ = storedSwitch(defaults, kMinimized);
    includeHidden_ = storedSwitch(defaults, kHidden);
    thumbnails_ = storedSwitch(defaults, kThumbnails);
    display_ = defaults.string(kDisplay).value_or("active");
    std::optional<std::vector<SwitcherException>> stored;
    if (const auto data = defaults.data(kExceptions)) stored = SwitcherException::decode(*data);
    // The earlier first rules, left as they were, give way to this desktop's.
    if (stored && SwitcherException::areEarlierDefaults(*stored)) stored.reset();
    exceptions_ = stored ? std::move(*stored) : SwitcherException::defaults();
}

void WindowSwitcherPreferences::save() {
    defaults_.set(kEnabled, enabled_);
    defaults_.set(kAllApps, allApplications_);
    defaults_.set(kAllSpaces, allSpaces_);
    defaults_.set(kMinimized, includeMinimized_);
    defaults_.set(kHidden, includeHidden_);
    defaults_.set(kThumbnails, thumbnails_);
    defaults_.set(kDisplay, display_);
    defaults_.set(kExceptions, SwitcherException::encode(exceptions_));
    changes_.notify();
    if (saved_) saved_();
}

void WindowSwitcherPreferences::setEnabled(bool value) {
    enabled_ = value;
    save();
}
void WindowSwitcherPreferences::setAllApplications(bool value) {
    allApplications_ = value;
    save();
}
void WindowSwitcherPreferences::setAllSpaces(bool value) {
    allSpaces_ = value;
    save();
}
void WindowSwitcherPreferences::setIncludeMinimized(bool value) {
    includeMinimized_ = value;
    save();
}
void WindowSwitcherPreferences::setIncludeHidden(bool value) {
    includeHidden_ = value;
    save();
}
void WindowSwitcherPreferences::setThumbnails(bool value) {
    thumbnails_ = value;
    save();
}
void WindowSwitcherPreferences::setDisplay(std::string value) {
    display_ = std::move(value);
    save();
}
void WindowSwitcherPreferences::setExceptions(std::vector<SwitcherException> value) {
    exceptions_ = std::move(value);
    save();
}

bool WindowSwitcherPreferences::hides(std::string_view identifier) const {
    for (const auto& e : exceptions_) {
        if (e.hide && e.matches(identifier)) return true;
    }
    return false;
}

bool WindowSwitcherPreferences::leavesShortcut(std::string_view identifier) const {
    for (const auto& e : exceptions_) {
        if (e.ignoreShortcut && e.matches(identifier)) return true;
    }
    return false;
}

}  // namespace orvan
