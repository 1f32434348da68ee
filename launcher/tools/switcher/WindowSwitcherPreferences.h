#pragma once

// The window switcher's settings, kept in the user defaults under keys of their own ("switcher.enabled",
// ...), and its per-app exceptions. Every change is saved at once and then restarts the switcher's listener
// (the saved handler). Main thread only.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Bytes.h"
#include "base/Observable.h"
#include "base/UUID.h"

namespace orvan {

class UserDefaults;

// A rule for one app, named by its class (WM_CLASS), or for every class that begins with a pattern's text
// before its final "*" ("com.parallels.*").
struct SwitcherException {
    UUID id;
    std::string bundleID;
    bool hide = false;            // its windows are left out of the list
    bool ignoreShortcut = false;  // while it is in front, it receives the switcher's key

    bool matches(std::string_view identifier) const;
    bool operator==(const SwitcherException&) const = default;

    // The stored form: a JSON array of {"id", "bundleID", "hide", "ignoreShortcut"} (all four required).
    static Bytes encode(const std::vector<SwitcherException>& exceptions);
    static std::optional<std::vector<SwitcherException>> decode(const Bytes& data);
    // The six rules a new installation starts with, each with a fresh id: the remote desktop and virtual machine
    // viewers' window classes, whose windows receive the switcher's key.
    static std::vector<SwitcherException> defaults();
    // Whether the list is, unchanged, the first rules of earlier builds (another system's application ids).
    static bool areEarlierDefaults(const std::vector<SwitcherException>& exceptions);
};

class WindowSwitcherPreferences {
public:
    // Reads every value; writes nothing.
    explicit WindowSwitcherPreferences(UserDefaults& defaults);

    bool enabled() const { return enabled_; }
    bool allApplications() const { return allApplications_; }
    bool allSpaces() const { return allSpaces_; }
    bool includeMinimized() const { return includeMinimized_; }
    bool includeHidden() const { return includeHidden_; }
    bool thumbnails() const { return thumbnails_; }
    const std::string& display() const { return display_; }
    const std::vector<SwitcherException>& exceptions() const { return exceptions_; }

    // Each setter saves every value and then calls the saved handler.
    void setEnabled(bool value);
    void setAllApplications(bool value);
    void setAllSpaces(bool value);
    void setIncludeMinimized(bool value);
    void setIncludeHidden(bool value);
    void setThumbnails(bool value);
    void setDisplay(std::string value);
    void setExceptions(std::vector<SwitcherException> value);

    // Writes every value, then calls the saved handler.
    void save();
    void onSaved(std::function<void()> handler) { saved_ = std::move(handler); }
    const Observable& changes() const { return changes_; }

    // The first exception that matches `identifier`, in order, and has the flag; none otherwise.
    bool hides(std::string_view identifier) const;
    bool leavesShortcut(std::string_view identifier) const;

private:
    UserDefaults& defaults_;
    bool enabled_ = false;
    bool allApplications_ = true;
    bool allSpaces_ = true;
    bool includeMinimized_ = true;
    bool includeHidden_ = true;
    bool thumbnails_ = true;
    std::string display_ = "active";
    std::vector<SwitcherException> exceptions_;
    std::function<void()> saved_;
    Observable changes_;
};

}  // namespace orvan
