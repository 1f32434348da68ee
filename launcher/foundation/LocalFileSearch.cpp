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
    "app",  "appex",         "bundle",  "component",  "framework", "kext",        "mdimporter",
    "mpkg", "photoslibrary", "pkg",     "playground", "plugin",    "prefpane",    "qlgenerator",
    "rtfd", "saver",         "service", "wdgt",       "xcodeproj", "xcworkspace", "xpc",
};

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

// Fills the facts of `file` from one statx request on `name` relative to `dirfd` (AT_FDCWD for absolute
// paths); `fileName` is the item's last path component. Returns 0, or errno when the request failed.
int readFacts(int dirfd, const char* name, std::string_view fileName, LocalFile& file) {
    struct statx st {};
    const unsigned mask = STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME;
    if (::statx(dirfd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, mask, &st) != 0) return errno;
    const bool directory = S_ISDIR(st.stx_mode);
    file.isDirectory = directory && !LocalFile::isPackageName(fileName);
    file.isApplication = text::equalsIgnoringASCIICase(pathExtension(fileName), "app");
    if (!directory && (st.stx_mask & STATX_SIZE) != 0) file.size = static_cast<std::int64_t>(st.stx_size);
    if ((st.stx_mask & STATX_MTIME) != 0) file.modified = toTimePoint(st.stx_mtime);
    if ((st.stx_mask & STATX_BTIME) != 0) file.created = toTimePoint(st.stx_btime);
    return 0;
}

std::string searchLocale() { return icu::Locale::getDefault().getName(); }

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

// The order of two names that collate equal: code point order of their composed forms, and only canonically
// equivalent names keep the listing's order (their positions a and b in it). Out of line: it is rarely reached
// and keeps the sort's comparison small.
[[gnu::noinline]] bool composedNameOrder(const std::string& nameA, const std::string& nameB, std::size_t a,
                                         std::size_t b) {
    const std::string composedA = text::nfc(nameA);
    const std::string composedB = text::nfc(nameB);
    if (composedA != composedB) return composedA < composedB;
    return a < b;
}

struct DirCloser {
    void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};

}  // namespace

LocalFile::LocalFile(const std::filesystem::path& path) {
    std::string fileName = lastComponent(path);
    if (const int error = readFacts(AT_FDCWD, path.c_str(), fileName, *this); error != 0) {
        throw FileError("read file facts", path, error);
    }
    url = path.string();
    name = std::move(fileName);
}

TimePoint LocalFile::recentDate() const {
    const TimePoint m = modified.value_or(distantPast);
    const TimePoint c = created.value_or(distantPast);
    return m > c ? m : c;
}

bool LocalFile::isPackageName(std::string_view name) {
    const std::string_view extension = pathExtension(name);
    if (extension.empty()) return false;
    return std::any_of(kPackageExtensions.begin(), kPackageExtensions.end(),
                       [&](std::string_view package) { return text::equalsIgnoringASCIICase(extension, package); });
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

bool isPath(std::string_view text) { return !text.empty() && (text.front() == '/' || text.front() == '~'); }

std::pair<std::filesystem::path, std::string> directoryAndPrefix(std::string_view text) {
    const std::filesystem::path url = standardized(expandTilde(text));
    if ((!text.empty() && text.back() == '/') || text == "~") return {url, std::string()};
    const auto slash = text.rfind('/');
    const std::string_view typedLast = slash == std::string_view::npos ? text : text.substr(slash + 1);
    if (typedLast == ".") return {url, std::string(".")};
    if (url == url.root_path()) return {url, std::string()};
    return {url.parent_path(), url.filename().string()};
}

std::vector<LocalFile> list(std::string_view text) { return list(text, searchLocale()); }

std::vector<LocalFile> list(std::string_view text, std::string_view locale) {
    const auto [directory, prefix] = directoryAndPrefix(text);
    const bool showHidden = !prefix.empty() && prefix.front() == '.';
    const std::string foldedPrefix = prefix.empty() ? std::string() : text::fold(prefix, true, true);

    std::unique_ptr<DIR, DirCloser> dir(::opendir(directory.c_str()));
    if (!dir) throw FileError("list folder", directory, errno);
    const int fd = ::dirfd(dir.get());
    std::string folderPrefix = directory.string();
    if (folderPrefix.empty() || folderPrefix.back() != '/') folderPrefix += '/';

    // The kept names first, one after another with their terminating zeros, so that the files can be made in
    // a vector of the right size.
    std::string names;
    std::size_t count = 0;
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
        names.append(name.data(), name.size() + 1);
        ++count;
    }

    std::vector<LocalFile> files;
    files.reserve(count);
    for (std::size_t offset = 0; offset < names.size();) {
        const char* entryName = names.c_str() + offset;
        const std::string_view name(entryName);
        offset += name.size() + 1;
        LocalFile& file = files.emplace_back();
        if (readFacts(fd, entryName, name, file) != 0) {
            files.pop_back();  // the entry vanished or cannot be read: leave it out
            continue;
        }
        file.name = name;
        file.url.reserve(folderPrefix.size() + name.size());
        file.url.append(folderPrefix).append(name);
    }

    // Folders first, then by sort key; the first byte of each key says which of the two the entry is.
    const auto collator =
        text::Collator::shared(locale, {.strength = text::CollationStrength::tertiary, .numeric = true});
    std::vector<std::string> keys;
    keys.reserve(files.size());
    for (const auto& file : files) keys.push_back((file.isDirectory ? '\0' : '\1') + collator->sortKey(file.name));
    std::vector<std::size_t> order(files.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (const int c = keys[a].compare(keys[b]); c != 0) return c < 0;
        return composedNameOrder(files[a].name, files[b].name, a, b);
    });
    // Puts the files into that order in place, one cycle of the permutation at a time.
    for (std::size_t start = 0; start < order.size(); ++start) {
        if (order[start] == start) continue;
        LocalFile held = std::move(files[start]);
        std::size_t at = start;
        while (order[at] != start) {
            const std::size_t from = order[at];
            files[at] = std::move(files[from]);
            order[at] = at;
            at = from;
        }
        files[at] = std::move(held);
        order[at] = at;
    }
    return files;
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
                             {std::string("kMDItemLastUsedDate"), epoch, std::string("kMDItemFSCreationDate"), epoch,
                              std::string("kMDItemFSContentChangeDate"), epoch, std::string("kMDItemContentType"),
                              std::string("com.apple.application-bundle")}};
}

}  // namespace SpotlightFileSearch

}  // namespace orvan
