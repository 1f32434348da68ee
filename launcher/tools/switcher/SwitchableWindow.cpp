#include "launcher/tools/switcher/SwitchableWindow.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "base/Text.h"
#include "launcher/tools/switcher/WindowSwitcherPreferences.h"

namespace orvan {

std::size_t SwitcherWindowKeyHash::operator()(const SwitcherWindowKey& key) const {
    if (const auto* external = std::get_if<SwitcherWindowKey::External>(&key.value)) {
        return std::hash<std::uint64_t>{}(
            (static_cast<std::uint64_t>(static_cast<std::uint32_t>(external->pid)) << 32) | external->window);
    }
    return std::hash<std::int64_t>{}(std::get<SwitcherWindowKey::Own>(key.value).number) ^ 0x9E3779B97F4A7C15ull;
}

namespace {

bool listable(const DesktopWindow& window) {
    return window.type == DesktopWindow::Type::normal || window.type == DesktopWindow::Type::dialog;
}

}  // namespace

std::string appNameOf(const DesktopWindow& window) {
    if (!window.appName.empty()) return window.appName;
    if (!window.className.empty()) return window.className;
    if (!window.instanceName.empty()) return window.instanceName;
    return "Application";
}

std::vector<std::string> iconNamesOf(const std::string& entryIcon, const std::string& className,
                                     const std::string& instanceName) {
    std::vector<std::string> names;
    for (std::string name : {entryIcon, text::asciiLowercased(className), text::asciiLowercased(instanceName)}) {
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    }
    return names;
}

std::optional<std::int32_t> frontProcess(const DesktopState& state) {
    if (!state.activeWindow) return std::nullopt;
    const DesktopWindow* active = state.find(*state.activeWindow);
    if (active == nullptr) return std::nullopt;
    return active->pid;
}

std::vector<SwitcherApp> eligibleApps(const DesktopState& state, const WindowSwitcherPreferences& preferences,
                                      std::optional<std::int32_t> frontPid, std::int32_t ownPid) {
    std::vector<SwitcherApp> apps;
    for (const DesktopWindow& window : state.windows) {
        if (!window.pid || *window.pid == ownPid) continue;
        if (!listable(window) || window.skipTaskbar) continue;
        const std::int32_t pid = *window.pid;
        if (std::any_of(apps.begin(), apps.end(), [&](const SwitcherApp& app) { return app.pid == pid; })) continue;
        if (!preferences.allApplications() && frontPid != pid) continue;
        if (preferences.hides(window.className)) continue;
        apps.push_back({pid, appNameOf(window), window.className});
    }
    return apps;
}

std::vector<SwitchableWindow> ownWindows(const std::vector<OwnWindow>& windows,
                                         const WindowSwitcherPreferences& preferences,
                                         std::optional<std::int32_t> frontPid, std::int32_t ownPid,
                                         const std::string& ownClass, bool allSpaces, bool includeMinimized) {
    std::vector<SwitchableWindow> out;
    if (!preferences.allApplications() && frontPid != ownPid) return out;
    if (preferences.hides(ownClass)) return out;
    for (const OwnWindow& w : windows) {
        if (w.switcherPanel || w.hasParent || !w.hasTitleBar || !w.canBecomeKey) continue;
        if (w.frame.width <= 40 || w.frame.height <= 40) continue;
        const bool shown = !w.minimized && w.visible && (allSpaces || w.onActiveDesktop);
        const bool minimisedListed = w.minimized && includeMinimized && allSpaces;
        if (!shown && !minimisedListed) continue;
        SwitchableWindow window;
        window.id = std::to_string(ownPid) + ":own-" + std::to_string(w.number);
        window.pid = ownPid;
        window.own = w.number;
        window.key = SwitcherWindowKey::own(w.number);
        window.title = w.launcherPanel ? "Launcher" : (w.title.empty() ? "Orvan" : w.title);
        window.appName = "Orvan";
        window.frame = w.frame;
        if (w.number >= 1) window.windowID = static_cast<std::uint32_t>(w.number);
        window.minimized = w.minimized;
        window.appClass = ownClass;
        window.iconNames = iconNamesOf({}, ownClass, {});
        out.push_back(std::move(window));
    }
    return out;
}

std::vector<SwitchableWindow> enumerateWindows(const DesktopState& state, const std::vector<SwitcherApp>& apps,
                                               std::vector<SwitchableWindow> own, bool allSpaces,
                                               bool includeMinimized) {
    std::vector<SwitchableWindow> out = std::move(own);
    for (const DesktopWindow& window : state.windows) {
        if (!window.pid) continue;
        const auto app =
            std::find_if(apps.begin(), apps.end(), [&](const SwitcherApp& a) { return a.pid == window.pid; });
        if (app == apps.end() || !listable(window)) continue;
        if (window.hidden && !includeMinimized) continue;
        if (window.frame.width <= 40 || window.frame.height <= 40) continue;
        if (!allSpaces && !state.onScreen(window)) continue;
        SwitchableWindow listed;
        listed.id = std::to_string(app->pid) + ":" + std::to_string(window.id);
        listed.pid = app->pid;
        listed.element = window.id;
        listed.key = SwitcherWindowKey::external(app->pid, window.id);
        listed.title = window.title.empty() ? app->name : window.title;
        listed.appName = app->name;
        listed.frame = window.frame;
        listed.windowID = window.id;
        listed.minimized = window.hidden;
        listed.appClass = app->className;
        listed.iconNames = iconNamesOf(window.iconName, window.className, window.instanceName);
        out.push_back(std::move(listed));
    }
    // Stacking order: the window manager's front-to-back list; windows it does not list keep their order last.
    std::unordered_map<std::uint32_t, std::size_t> position;
    for (std::size_t i = 0; i < state.windows.size(); ++i) position.emplace(state.windows[i].id, i);
    const auto valueOf = [&](const SwitchableWindow& w) {
        const auto it = position.find(w.windowID.value_or(0));
        return it == position.end() ? std::numeric_limits<std::size_t>::max() : it->second;
    };
    std::stable_sort(out.begin(), out.end(),
                     [&](const SwitchableWindow& a, const SwitchableWindow& b) { return valueOf(a) < valueOf(b); });
    return out;
}

}  // namespace orvan
