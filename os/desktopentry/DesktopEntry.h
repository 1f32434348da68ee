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
    std::optional<std::string> localized(std::string_view key, std::string_view locale) const;
};

// A desktop entry file below an applications folder and its desktop-file id: the path below the folder with
// "/" turned into "-" ("kde4/dolphin.desktop" is "kde4-dolphin.desktop").
struct DesktopEntryFile {
    std::string id;
    std::filesystem::path path;
};

// The ".desktop" files of a folder tree in a fixed order (sorted per folder), not entering hidden folders or
// following folder links more than 16 deep. An unreadable folder gives none.
std::vector<DesktopEntryFile> desktopEntryFiles(const std::filesystem::path& folder);

// The Exec value as program arguments: quoted arguments ("...", inside which \" \` \$ \\ stand for the
// character) are taken whole; field codes (%f %F %u %U %i %c %k and the deprecated ones) are removed, as the
// launcher passes no files; "%%" is a "%". nullopt for an unterminated quote, a bad escape inside quotes, or
// no program at all.
std::optional<std::vector<std::string>> execArguments(std::string_view exec);

}  // namespace orvan
