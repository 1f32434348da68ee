#include "launcher/foundation/LocalFileSearch.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <system_error>

#include <unicode/locid.h>

#include "base/Collation.h"
#include "base/Files.h"
#include "base/Text.h"

namespace orvan {

namespace {

// Folder extensions that make a folder a package: a bundle the file browser shows as one item.
constexpr std::array<std::string_view, 21> kPackageExtensions = {
    "app",  "appex", "bundle", "component", "framework", "kext",          "mdimporter",
    "mpkg", "photoslibrary", "pkg", "playground", "plugin", "prefpane",   "qlgenerator",
    "rtfd", "saver", "service", "wdgt", "xcodeproj", "xcworkspace",       "xpc",
};

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// The text after the last "." of a name; none for names without a dot or whose only dot leads.
std::string_view pathExtension(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

TimePoint toTimePoint(const struct statx_timestamp& t) {
    return TimePoint(std::chrono::duration_cast<TimePoint::duration>(std::chrono::seconds(t.tv_sec) +
                                                                     std::chrono::nanoseconds(t.tv_nsec)));
}

std::string lastComponent(const std::filesystem::path& path) {
    std::string name = path.filename().string();
    if (name.empty()) name = path.root_path().string();
    return name;
}

// Fills a LocalFile from one statx request on `name` relative to `dirfd` (AT_FDCWD for absolute paths).
LocalFile makeLocalFile(int dirfd, const char* name, std::filesystem::path url, std::string fileName) {
    struct statx st {};
    const unsigned mask = STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME;
    if (::statx(dirfd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, mask, &st) != 0) {
        throw FileError("read file facts", url, errno);
    }
    LocalFile file;
    const bool directory = S_ISDIR(st.stx_mode);
    file.isDirectory = directory && !LocalFile::isPackageName(fileName);
    file.isApplication = asciiLower(pathExtension(fileName)) == "app";
    if (!directory && (st.stx_mask & STATX_SIZE) != 0) file.size = static_cast<std::int64_t>(st.stx_size);
    if ((st.stx_mask & STATX_MTIME) != 0) file.modified = toTimePoint(st.stx_mtime);
    if ((st.stx_mask & STATX_BTIME) != 0) file.created = toTimePoint(st.stx_btime);
    file.url = std::move(url);
    file.name = std::move(fileName);
    return file;
}

std::string userLocale() { return icu::Locale::getDefault().getName(); }

std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::optional<std::string> homeOfUser(const std::string& user) {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    while (true) {
        const int rc = ::getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found);
        if (rc == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc != 0 || found == nullptr || found->pw_dir == nullptr) return std::nullopt;
        return std::string(found->pw_dir);
    }
}

// "~" and "~/..." → the home folder; "~user" and "~user/..." → that user's home; anything else, and a user
// name that is not known, unchanged.
std::string expandTilde(std::string_view text) {
    if (text.empty() || text.front() != '~') return std::string(text);
    const auto slash = text.find('/');
    const std::string_view user = text.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1);
    const std::string_view rest = slash == std::string_view::npos ? std::string_view() : text.substr(slash);
    std::string home;
    if (user.empty()) {
        home = LocalFiles::homeDirectory().string();
    } else {
        auto found = homeOfUser(std::string(user));
        if (!found) return std::string(text);
        home = std::move(*found);
    }
    return withoutTrailingSlash(std::move(home)) + std::string(rest);
}

// An absolute path with "." and ".." resolved and no trailing slash (except for the root).
std::filesystem::path standardized(const std::string& expanded) {
    std::filesystem::path path(expanded);
    if (!path.is_absolute()) {
        std::error_code ec;
        std::filesystem::path cwd = std::filesystem::current_path(ec);
        if (ec) cwd = "/";
        path = cwd / path;
    }
    return std::filesystem::path(withoutTrailingSlash(path.lexically_normal().string()));
}

struct DirCloser {
    void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};

}  // namespace

LocalFile::LocalFile(const std::filesystem::path& url) {
    const std::filesystem::path path = url;
    *this = makeLocalFile(AT_FDCWD, path.c_str(), path, lastComponent(path));
}

TimePoint LocalFile::recentDate() const {
    const TimePoint m = modified.value_or(distantPast);
    const TimePoint c = created.value_or(distantPast);
    return m > c ? m : c;
}

bool LocalFile::isPackageName(std::string_view name) {
    const std::string extension = asciiLower(pathExtension(name));
    if (extension.empty()) return false;
    return std::find(kPackageExtensions.begin(), kPackageExtensions.end(), extension) != kPackageExtensions.end();
}

namespace LocalFiles {

std::filesystem::path homeDirectory() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        return std::filesystem::path(withoutTrailingSlash(home));
    }
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr) {
        return std::filesystem::path(withoutTrailingSlash(found->pw_dir));
    }
    return std::filesystem::path("/");
}

bool isPath(std::string_view text) {
    return !text.empty() && (text.front() == '/' || text.front() == '~');
}

std::pair<std::filesystem::path, std::string> directoryAndPrefix(std::string_view text) {
    const std::filesystem::path url = standardized(expandTilde(text));
    if ((!text.empty() && text.back() == '/') || text == "~") return {url, std::string()};
    const auto slash = text.rfind('/');
    const std::string_view typedLast = slash == std::string_view::npos ? text : text.substr(slash + 1);
    if (typedLast == ".") return {url, std::string(".")};
    if (url == url.root_path()) return {url, std::string()};
    return {url.parent_path(), url.filename().string()};
}

std::vector<LocalFile> list(std::string_view text) { return list(text, userLocale()); }

std::vector<LocalFile> list(std::string_view text, std::string_view locale) {
    const auto [directory, prefix] = directoryAndPrefix(text);
    const bool showHidden = !prefix.empty() && prefix.front() == '.';
    const std::string foldedPrefix = prefix.empty() ? std::string() : text::fold(prefix, true, true);

    std::unique_ptr<DIR, DirCloser> dir(::opendir(directory.c_str()));
    if (!dir) throw FileError("list folder", directory, errno);
    const int fd = ::dirfd(dir.get());

    std::vector<LocalFile> files;
    while (true) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0) throw FileError("list folder", directory, errno);
            break;
        }
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        if (!showHidden && name.front() == '.') continue;
        if (!foldedPrefix.empty() && !text::fold(name, true, true).starts_with(foldedPrefix)) continue;
        try {
            files.push_back(makeLocalFile(fd, entry->d_name, directory / name, std::string(name)));
        } catch (const FileError&) {
            // The entry vanished or cannot be read: leave it out.
        }
    }

    const auto collator =
        text::Collator::shared(locale, {.strength = text::CollationStrength::tertiary, .numeric = true});
    std::vector<std::string> keys;
    keys.reserve(files.size());
    for (const auto& file : files) keys.push_back(collator->sortKey(file.name));
    std::vector<std::size_t> order(files.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (files[a].isDirectory != files[b].isDirectory) return files[a].isDirectory;
        if (keys[a] != keys[b]) return keys[a] < keys[b];
        // Names that collate equal: code point order of their composed forms, so that only canonically
        // equivalent names keep the listing's order.
        return text::nfc(files[a].name) < text::nfc(files[b].name);
    });
    std::vector<LocalFile> sorted;
    sorted.reserve(files.size());
    for (std::size_t index : order) sorted.push_back(std::move(files[index]));
    return sorted;
}

std::string displayPath(const std::filesystem::path& url) {
    const std::string home = homeDirectory().string();
    const std::string path = url.string();
    if (path == home) return "~";
    if (home != "/" && path.size() > home.size() && path.compare(0, home.size(), home) == 0 &&
        path[home.size()] == '/') {
        return "~" + path.substr(home.size());
    }
    return path;
}

}  // namespace LocalFiles

namespace SpotlightFileSearch {

MetadataPredicate predicate(std::string_view query) {
    const std::string trimmed = text::trimWhitespace(query);
    if (!trimmed.empty()) {
        return MetadataPredicate{"%K CONTAINS[cd] %@", {std::string("kMDItemFSName"), trimmed}};
    }
    const TimePoint epoch{};
    return MetadataPredicate{"(%K > %@ OR %K > %@ OR %K > %@) AND NOT (%K == %@)",
                             {std::string("kMDItemLastUsedDate"), epoch, std::string("kMDItemFSCreationDate"),
                              epoch, std::string("kMDItemFSContentChangeDate"), epoch,
                              std::string("kMDItemContentType"), std::string("com.apple.application-bundle")}};
}

}  // namespace SpotlightFileSearch

}  // namespace orvan
