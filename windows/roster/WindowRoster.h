#pragma once

// WindowRoster: the saved list of the app's main windows, most recently used first: what each shows, its
// frame, whether it is hidden and whether its sidebar is collapsed. A plain value; it also decides which
// window should show an item. The registry keeps it in step with the live windows and stores encoded().

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/Bytes.h"
#include "base/UUID.h"
#include "windows/roster/WindowPlace.h"

namespace orvan {

class WindowRoster {
public:
    struct Entry {
        UUID id;
        WindowPlace place;
        std::optional<std::string> frame;  // windowframe::text of the window's frame
        bool hidden = false;
        bool sidebarCollapsed = false;

        bool operator==(const Entry&) const = default;
    };

    // Where an item goes: a window already showing it, an existing window to show it in, or a new window.
    struct Choice {
        enum class Kind { showing, use, newWindow };
        Kind kind = Kind::newWindow;
        std::optional<UUID> id;  // for showing and use

        static Choice showing(UUID id) { return {Kind::showing, id}; }
        static Choice use(UUID id) { return {Kind::use, id}; }
        static Choice newWindow() { return {}; }
        bool operator==(const Choice&) const = default;
    };

    enum class Closing { close, hide };

    // The stored form.
    struct Saved {
        static constexpr std::int64_t currentVersion = 1;
        std::int64_t version = currentVersion;
        std::vector<Entry> windows;

        Saved() = default;
        explicit Saved(std::vector<Entry> entries) : windows(std::move(entries)) {}
        bool operator==(const Saved&) const = default;
    };

    WindowRoster() = default;
    explicit WindowRoster(std::vector<Entry> entries) : entries_(std::move(entries)) {}

    const std::vector<Entry>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }
    std::vector<UUID> ids() const;
    const Entry* entry(const UUID& id) const;

    // Puts a new visible entry for the id at the front, replacing any entry with that id.
    void opened(const UUID& id, WindowPlace place, std::optional<std::string> frame, bool sidebarCollapsed);
    // Moves the entry to the front and makes it visible; an unknown id changes nothing.
    void used(const UUID& id);
    // Sets what is given on the entry, in place; an unknown id changes nothing.
    void moved(const UUID& id, std::optional<WindowPlace> place, std::optional<std::string> frame,
               std::optional<bool> sidebarCollapsed);
    // Where an item (or, without one, anything) should be shown, given the key window's id when it is a
    // main window: a window showing the item (most recent first, hidden ones too), else the key window,
    // else the most recent window, else a new one.
    Choice choose(const std::optional<WindowItem>& item, const std::optional<UUID>& key) const;
    // A window showing the item, else a new one.
    Choice chooseOwnWindow(const WindowItem& item) const;
    // Hide instead of close when no other entry is visible.
    Closing closing(const UUID& id) const;
    void closed(const UUID& id);
    void hid(const UUID& id);

    Saved saved() const { return Saved(entries_); }
    // The stored JSON bytes: keys in field order, absent fields left out, compact. None when the roster
    // holds text that cannot be written as JSON.
    std::optional<Bytes> encoded() const;
    // A roster from stored bytes. No data, text that is not a JSON object, a missing or non-integer
    // "version", a version other than 1, or "windows" that is not an array give the empty roster. Each
    // entry is read on its own: one that is not sound (no UUID "id", no "place" with a "section" key that
    // `sections` knows and a Boolean "recorder") is left out and the others stay; optional fields of the wrong
    // type read as absent (or false). Later duplicates of an id are left out; when every entry left is hidden,
    // the first is made visible.
    static WindowRoster restoring(const std::optional<Bytes>& data,
                                  const WindowSectionList& sections = windowsOwnSections());

    bool operator==(const WindowRoster&) const = default;

private:
    Entry* find(const UUID& id);

    std::vector<Entry> entries_;
};

}  // namespace orvan
