#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/Observable.h"
#include "os/hotkeys/HotkeyBackend.h"
#include "os/hotkeys/Shortcut.h"

namespace orvan {

class UserDefaults;

// System-wide shortcuts by name: each name has a default (or none), the user's choice stored in the user
// defaults, and actions that run on every key-down of the name's current shortcut, whichever program is in
// front. Main thread only.
//
// Stored form: the defaults key "orvan.shortcut.<name>" holds the JSON text of the shortcut, or "null" when
// the user cleared it; no key means the default. A stored text that is not a shortcut is logged and read as
// the default.
class GlobalShortcuts {
public:
    static constexpr std::string_view kStoragePrefix = "orvan.shortcut.";

    GlobalShortcuts(HotkeyBackend& backend, UserDefaults& defaults);
    ~GlobalShortcuts();
    GlobalShortcuts(const GlobalShortcuts&) = delete;
    GlobalShortcuts& operator=(const GlobalShortcuts&) = delete;

    // Makes a name with its default; making a name again replaces its default.
    void makeName(std::string name, std::optional<Shortcut> defaultShortcut);
    // Runs `action` on every key-down of the name's current shortcut; actions stay registered.
    void onKeyDown(const std::string& name, std::function<void()> action);

    // The shortcut last set for the name (nullopt when it was cleared), else its default.
    std::optional<Shortcut> shortcut(const std::string& name) const;
    // Stores the choice (nullopt clears it) and holds the new key at once.
    void setShortcut(std::optional<Shortcut> shortcut, const std::string& name);
    // Each name goes back to its default.
    void reset(const std::vector<std::string>& names);

    // While off, no action runs and no key is held, so the keys reach the program in front.
    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }
    // One name's switch: while off, its key is not held and its actions do not run; its stored key stays.
    void setEnabled(const std::string& name, bool enabled);
    bool isEnabled(const std::string& name) const { return !disabledNames_.contains(name); }
    // While the returned handle lives the key is not held, whichever names have it, so that a press of it
    // typed by the app itself (the paste keys of an insert) reaches the program in front. The names take it
    // back when the last handle for it goes.
    [[nodiscard]] std::shared_ptr<void> stepAside(const Shortcut& shortcut);

    // Notified after any shortcut changes.
    const Observable& changes() const { return changes_; }

private:
    void pressed(const Shortcut& shortcut);
    void updateHolds();

    HotkeyBackend& backend_;
    UserDefaults& defaults_;
    std::map<std::string, std::optional<Shortcut>> defaults_by_name_;
    std::map<std::string, std::vector<std::function<void()>>> actions_;
    bool enabled_ = true;
    std::set<std::string> disabledNames_;
    std::vector<Shortcut> asides_;  // one entry per live stepAside handle
    std::shared_ptr<GlobalShortcuts*> self_ = std::make_shared<GlobalShortcuts*>(this);
    mutable std::set<std::string> reportedUnreadable_;  // logged once each
    Observable changes_;
};

}  // namespace orvan
