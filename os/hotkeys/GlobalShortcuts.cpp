/*
 * Keeps the backend's held keys in step with the names, their shortcuts and their switches, and
 * runs the actions when a held key is pressed. Methods that change any of these end in
 * updateHolds(), which works out the full list anew. Presses come back through the handler set in
 * the constructor, and pressed() looks up each name's shortcut again at that moment. The backend
 * and the user defaults are held by reference and must outlive the object.
 */
#include "os/hotkeys/GlobalShortcuts.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "os/defaults/UserDefaults.h"
#include "os/log/Log.h"

namespace orvan {

namespace {
const Logger& hotkeyLog() {
    static const Logger logger = log::category("hotkeys");
    return logger;
}
}  // namespace

HotkeyBackend::~HotkeyBackend() = default;

GlobalShortcuts::GlobalShortcuts(HotkeyBackend& backend, UserDefaults& defaults)
    : backend_(backend), defaults_(defaults) {
    backend_.setPressedHandler([this](const Shortcut& shortcut) { pressed(shortcut); });
}

GlobalShortcuts::~GlobalShortcuts() {
    // The handler captures `this`, so it has to be gone before the members are destroyed.
    backend_.setPressedHandler(nullptr);
    backend_.hold({});
}

void GlobalShortcuts::makeName(std::string name, std::optional<Shortcut> defaultShortcut) {
    defaults_by_name_[std::move(name)] = defaultShortcut;
    updateHolds();
}

void GlobalShortcuts::onKeyDown(const std::string& name, std::function<void()> action) {
    actions_[name].push_back(std::move(action));
    updateHolds();
}

std::optional<Shortcut> GlobalShortcuts::shortcut(const std::string& name) const {
    const std::string key = std::string(kStoragePrefix) + name;
    if (auto stored = defaults_.string(key)) {
        try {
            const nlohmann::json json = parseJson(*stored);
            // A stored null is an answer in itself; falling through to the default would bring a
            // cleared shortcut back.
            if (json.is_null()) return std::nullopt;
            return json.get<Shortcut>();
        } catch (const std::exception&) {
            if (reportedUnreadable_.insert(name).second) {
                hotkeyLog().error("stored shortcut for %{public}s is not readable; using its default", name);
            }
        }
    }
    auto found = defaults_by_name_.find(name);
    return found != defaults_by_name_.end() ? found->second : std::nullopt;
}

void GlobalShortcuts::setShortcut(std::optional<Shortcut> shortcut, const std::string& name) {
    const nlohmann::json json = shortcut ? nlohmann::json(*shortcut) : nlohmann::json(nullptr);
    defaults_.set(std::string(kStoragePrefix) + name, json.dump());
    // Holds are updated before observers are told, so an observer already finds the new key held.
    updateHolds();
    changes_.notify();
}

void GlobalShortcuts::reset(const std::vector<std::string>& names) {
    for (const std::string& name : names) defaults_.remove(std::string(kStoragePrefix) + name);
    updateHolds();
    changes_.notify();
}

void GlobalShortcuts::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    updateHolds();
}

void GlobalShortcuts::setEnabled(const std::string& name, bool enabled) {
    if (enabled == isEnabled(name)) return;
    if (enabled) {
        disabledNames_.erase(name);
    } else {
        disabledNames_.insert(name);
    }
    updateHolds();
}

std::shared_ptr<void> GlobalShortcuts::stepAside(const Shortcut& shortcut) {
    asides_.push_back(shortcut);
    updateHolds();
    // A shared_ptr runs its deleter even for a null pointer, so the handle works although it tests
    // false and points at nothing. The weak_ptr expires with this object, which makes a later
    // release do nothing.
    return std::shared_ptr<void>(nullptr, [weak = std::weak_ptr<GlobalShortcuts*>(self_), shortcut](void*) {
        const auto self = weak.lock();
        if (!self) return;
        GlobalShortcuts& shortcuts = **self;
        auto it = std::find(shortcuts.asides_.begin(), shortcuts.asides_.end(), shortcut);
        // Erases one entry, not all equal ones: another live handle for the same key still needs
        // its own.
        if (it != shortcuts.asides_.end()) shortcuts.asides_.erase(it);
        shortcuts.updateHolds();
    });
}

void GlobalShortcuts::pressed(const Shortcut& shortcut) {
    if (!enabled_) return;
    // Copy the actions first: an action may register more or change shortcuts.
    std::vector<std::function<void()>> toRun;
    for (const auto& [name, actions] : actions_) {
        if (!isEnabled(name)) continue;
        // An empty optional equals no shortcut, so a cleared name never matches. Names that share
        // a shortcut all run, in name order.
        if (this->shortcut(name) == shortcut) toRun.insert(toRun.end(), actions.begin(), actions.end());
    }
    for (auto& action : toRun) action();
}

void GlobalShortcuts::updateHolds() {
    std::vector<Shortcut> held;
    if (enabled_) {
        for (const auto& [name, actions] : actions_) {
            auto current = shortcut(name);
            // A name without actions holds nothing, as its key would be taken from other programs
            // for no effect.
            if (!current || actions.empty() || !isEnabled(name)) continue;
            if (std::find(asides_.begin(), asides_.end(), *current) != asides_.end()) continue;
            if (std::find(held.begin(), held.end(), *current) == held.end()) held.push_back(*current);
        }
    }
    backend_.hold(held);
}

}  // namespace orvan
