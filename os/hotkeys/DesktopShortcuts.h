#pragma once

#include <atomic>
#include <optional>
#include <string_view>
#include <vector>

#include "base/async/BlockingGuard.h"
#include "os/hotkeys/Shortcut.h"

namespace orvan {

// The desktop's own enabled key bindings, read where a readable source exists: KDE's global shortcuts file,
// or GNOME's GSettings key bindings. nullopt means the table cannot be read on this desktop.
class DesktopShortcuts {
public:
    virtual ~DesktopShortcuts();
    virtual std::optional<std::vector<Shortcut>> bindings() const = 0;

    // Whether an enabled desktop binding is exactly these keys; false when the table cannot be read.
    bool isTaken(const Shortcut& shortcut) const;

    // The bindings of a kglobalshortcutsrc text: each entry "name=active,default,description", where active
    // holds the keys in force ("none" or several separated by tabs), e.g. "Meta+E" or "Ctrl+Alt+T".
    static std::vector<Shortcut> parseKdeFile(std::string_view text);
    // The bindings of `gsettings list-recursively <schema>` output: "schema key ['<Super>space', ...]".
    static std::vector<Shortcut> parseGSettingsListing(std::string_view text);
};

// This desktop's table: KDE's file when it exists, else GNOME's key bindings through gsettings when it is
// installed, else unreadable. Reads afresh on each call (the user may change them at any time).
class SystemDesktopShortcuts : public DesktopShortcuts {
public:
    std::optional<std::vector<Shortcut>> bindings() const override;
};

// A table given by tests. Reading the real one runs a program; `loopReads` counts the reads made where that
// would block a loop's thread.
class FixedDesktopShortcuts : public DesktopShortcuts {
public:
    explicit FixedDesktopShortcuts(std::optional<std::vector<Shortcut>> table) : table_(std::move(table)) {}
    std::optional<std::vector<Shortcut>> bindings() const override {
        if (!blockingAllowed()) ++loopReads;
        return table_;
    }
    void setBindings(std::optional<std::vector<Shortcut>> table) { table_ = std::move(table); }

    mutable std::atomic<int> loopReads{0};

private:
    std::optional<std::vector<Shortcut>> table_;
};

}  // namespace orvan
