#pragma once

// WindowSection: one section of a main window, as the roster, the scene and the sidebar know it: its key (the
// name a stored window place keeps it under, so it never changes once people have windows on it), its title (the
// window's title while nothing in the section names itself, and the name its placeholder shows), the symbol of
// its sidebar row and its place in the sidebar. Two sections are the same when their keys are. A section is one
// constant made from static texts, declared beside what shows it, and the module that shows it registers it with
// its view's factory:
//
//   inline constexpr WindowSection notes{"notes", "Notes", "note.text", WindowSection::Place::bottom};
//   section_ = options_.sections.add(notes, [this](WindowScene& scene, QWidget* parent) { ... });
//
// WindowSectionList finds the sections by key: the roster reads a stored place's section through it, and the
// sidebar lists the sections placed in it.

#include <compare>
#include <optional>
#include <string_view>
#include <vector>

namespace orvan {

class WindowSection {
public:
    // Where the sidebar lists the section: nowhere of its own (the library list, a menu or a command leads
    // there), or as a row of its bottom group, above Settings.
    enum class Place { none, bottom };

    consteval WindowSection(std::string_view key, std::string_view title, std::string_view symbol = {},
                            Place place = Place::none)
        : key_(key), title_(title), symbol_(symbol), place_(place) {}

    constexpr std::string_view key() const { return key_; }
    constexpr std::string_view title() const { return title_; }
    constexpr std::string_view symbol() const { return symbol_; }
    constexpr Place place() const { return place_; }

    friend constexpr bool operator==(const WindowSection& a, const WindowSection& b) { return a.key_ == b.key_; }
    friend constexpr std::strong_ordering operator<=>(const WindowSection& a, const WindowSection& b) {
        return a.key_ <=> b.key_;
    }

    // The sections the windows themselves move to: a new chat, a recording's page, a canvas, the filter's
    // Recently deleted, the Discover row, the Activity command.
    static const WindowSection chat;
    static const WindowSection recordings;
    static const WindowSection canvas;
    static const WindowSection recentlyDeleted;
    static const WindowSection discover;
    static const WindowSection activity;

private:
    std::string_view key_;
    std::string_view title_;
    std::string_view symbol_;
    Place place_;
};

inline constexpr WindowSection WindowSection::chat{"chat", "Chat"};
inline constexpr WindowSection WindowSection::recordings{"recordings", "Recordings"};
inline constexpr WindowSection WindowSection::canvas{"canvas", "Canvas"};
inline constexpr WindowSection WindowSection::recentlyDeleted{"recentlyDeleted", "Recently deleted"};
inline constexpr WindowSection WindowSection::discover{"discover", "Discover", "safari", WindowSection::Place::bottom};
inline constexpr WindowSection WindowSection::activity{"activity", "Activity"};

// The sections main windows can show.
class WindowSectionList {
public:
    virtual ~WindowSectionList() = default;
    // The section stored under `key`; none for a key no section has.
    virtual std::optional<WindowSection> find(std::string_view key) const = 0;
    // Every section, the windows' own first, then the others in the order they were registered.
    virtual std::vector<WindowSection> all() const = 0;
};

// The windows' own sections (the constants above), without any registered beside them.
const WindowSectionList& windowsOwnSections();

}  // namespace orvan
