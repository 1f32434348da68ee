#pragma once

// Local file search for the launcher's Files tab: LocalFile (one file or folder with the facts the list
// shows), LocalFiles (is the typed text a path, split it into a folder and a name prefix, list that folder,
// shorten paths for display) and SpotlightFileSearch (the file-metadata search predicate for typed words).
// Everything here is synchronous, keeps no state and only reads the file system.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/Time.h"

namespace orvan {

struct LocalFile {
    // The item's absolute, standardized file path. Kept as text: a listing makes thousands of these, and a
    // std::filesystem::path would split every one into components.
    std::string url;
    // The last path component ("/" for the root).
    std::string name;
    // A directory that is not a package; packages (application bundles and other bundles) count as files.
    bool isDirectory = false;
    // The path extension, lower-cased, is "app".
    bool isApplication = false;
    // Bytes as the file system reports them; absent for folders.
    std::optional<std::int64_t> size;
    std::optional<TimePoint> modified;
    // The birth time, where the file system keeps one.
    std::optional<TimePoint> created;

    LocalFile() = default;
    // Reads the item's facts in one status request (about the item itself: a symbolic link is not followed).
    // Throws FileError when the file system cannot give them (the item vanished, no permission).
    explicit LocalFile(const std::filesystem::path& url);

    bool operator==(const LocalFile&) const = default;

    // The path as text; identifies the item in lists.
    std::string id() const { return url; }
    // The later of modified and created (created when equal); an absent date counts as distantPast.
    TimePoint recentDate() const;

    // Earlier than any real date.
    static constexpr TimePoint distantPast = TimePoint::min();
    // Whether a folder with this name is a package (a bundle shown as one item): its extension, in any letter
    // case, is one of the bundle extensions ("app", "bundle", "framework", "plugin", ...).
    static bool isPackageName(std::string_view name);
};

namespace LocalFiles {

// True when the text begins with "/" or "~"; nothing else counts (no trimming).
bool isPath(std::string_view text);

// The folder a typed path points into and the name prefix typed after it. A leading "~" or "~/" stands for
// the home folder, "~user" for that user's home; the path is made absolute and "." and ".." are resolved.
// Text ending with "/" (or exactly "~") names the folder itself with an empty prefix; otherwise the last
// component is the prefix. A last component of exactly "." is kept as the prefix "." of its folder, so that
// typing "~/." lists the hidden entries of the home folder. Never fails; the folder need not exist.
std::pair<std::filesystem::path, std::string> directoryAndPrefix(std::string_view text);

// The immediate entries of the folder the text points into whose names begin with the prefix (ignoring case
// and diacritics), hidden entries ("." names) only when the prefix begins with "."; folders first, then by
// name in the locale's file-browser order (case ignored, digit runs by value), stable. An entry whose facts
// cannot be read is left out. Throws FileError when the folder itself cannot be read. The one-argument form
// uses the user's locale.
std::vector<LocalFile> list(std::string_view text);
std::vector<LocalFile> list(std::string_view text, std::string_view locale);

// "~" for the home folder, "~/..." for paths inside it, any other path unchanged.
std::string displayPath(const std::filesystem::path& url);

// The current user's home folder: $HOME when set, else the password database's entry.
std::filesystem::path homeDirectory();

}  // namespace LocalFiles

// A file-metadata search predicate in the platform's predicate format: "%K" takes an attribute name and "%@"
// a value, both filled in from `arguments` in order. The launcher panel runs it.
struct MetadataPredicate {
    using Argument = std::variant<std::string, TimePoint>;
    std::string format;
    std::vector<Argument> arguments;

    bool operator==(const MetadataPredicate&) const = default;
};

namespace SpotlightFileSearch {

// Words (trimmed of white space and line breaks): file names containing them, ignoring case and diacritics.
// Nothing left after trimming: every item last used, created or changed after 1970-01-01T00:00:00Z that is
// not an application bundle.
MetadataPredicate predicate(std::string_view query);

}  // namespace SpotlightFileSearch

}  // namespace orvan
