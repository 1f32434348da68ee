#pragma once

// Desktop entry files (".desktop", the freedesktop.org format applications are installed with): the keys of
// the "[Desktop Entry]" group, localized values, and the Exec line turned into a program's arguments.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvan {

struct DesktopEntry {
    // The keys of the "[Desktop Entry]" group as written (localized keys keep their "[locale]" suffix);
    // values with their escapes (\s \n \t \r \\) undone. A later duplicate key is ignored.
    std::map<std::string, std::string> keys;

    // nullopt when the text has no "[Desktop Entry]" group.
    static std::optional<DesktopEntry> parse(std::string_view text);
    // Reads and parses a file; nullopt when it cannot be read or has no such group.
    static std::optional<DesktopEntry> read(const std::filesystem::path& file);

    std::optional<std::string> value(std::string_view key) const;
    // "true" (the format's only true value) gives true; anything else, or no key, false.
    bool flag(std::string_view key) const;
    // The value for the locale ("de_AT.UTF-8@euro" tries de_AT@euro, de_AT, de@euro, de), else the plain key.
    // The C locale (also "POSIX", "C.UTF-8" and an empty locale) tries the "[C]" key.
    std::optional<std::string> localized(std::string_view key, std::string_view locale) const;
    // A list value ("a;b;c;", with "\;" for a ";" inside an item); empty items are dropped. Empty when the
    // key is not there.
    std::vector<std::string> list(std::string_view key) const;
    // Whether the desktop lists the entry, given the current desktops (XDG_CURRENT_DESKTOP, a colon-separated
    // list, empty when none is set): each desktop in order, the first named in OnlyShowIn shows it and the
    // first named in NotShowIn hides it; when none is named the entry is shown unless it has OnlyShowIn.
    bool shownIn(std::string_view currentDesktops) const;
};

// A desktop entry file below an applications folder and its desktop-file id: the path below the folder with
// "/" turned into "-" ("kde4/dolphin.desktop" is "kde4-dolphin.desktop").
struct DesktopEntryFile {
    std::string id;
    std::filesystem::path path;
};

// The well-known D-Bus name a D-Bus activatable entry of this desktop-file id is started under: the id without
// ".desktop" ("org.gnome.Calculator"), when that is a valid bus name (two or more dot-separated elements of
// A-Z a-z 0-9 _ -, none starting with a digit, 255 characters at most); nullopt otherwise.
std::optional<std::string> activationBusName(std::string_view desktopFileId);

// The ".desktop" files of a folder tree in a fixed order (sorted per folder), not entering hidden folders or
// following folder links more than 16 deep. An unreadable folder gives none.
std::vector<DesktopEntryFile> desktopEntryFiles(const std::filesystem::path& folder);

// What the Exec line's %i, %c and %k stand for.
struct ExecFields {
    // The entry's Icon; %i, an argument of its own, is "--icon" and the icon, or nothing when it is empty.
    std::string icon;
    // The entry's Name in the locale (%c).
    std::string name;
    // The entry file's path (%k).
    std::string location;
};

// The Exec value as program arguments: quoted arguments ("...", inside which \" \` \$ \\ stand for the
// character) are taken whole, and their quoting is undone before field codes are read; %i %c %k are
// expanded from `fields`; the file and URL codes (%f %F %u %U) and the deprecated ones are removed, as the
// launcher passes no files; "%%" is a "%". An argument that held only codes which gave nothing is dropped.
// nullopt for an unterminated quote, a bad escape inside quotes, or no program at all.
std::optional<std::vector<std::string>> execArguments(std::string_view exec, const ExecFields& fields);
// The same with no icon, name or location: %i %c %k give nothing.
std::optional<std::vector<std::string>> execArguments(std::string_view exec);

}  // namespace orvan
