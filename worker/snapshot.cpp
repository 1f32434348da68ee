/*
 * Walks a folder through open descriptors, either to copy its text files into a snapshot or to
 * count them. capture and estimate each open the root and hand Walker a visitor, which is called
 * for files that pass the name exclusions and the .gitignore rules. In capture, a file then goes
 * through read_at, which returns nothing for unsuitable content and throws if the file changes
 * during the read; its text is hashed, and the finished list gets one digest. The read hook is the
 * only state that outlives a call.
 */
#include "worker/snapshot.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Text.h"
#include "worker/ai/measured_json.h"
#include "worker/crypto.h"
#include "worker/errors.h"
#include "worker/gitignore.h"

namespace orvan::worker {
namespace {

// Owns one descriptor and closes it at the end of the scope; a negative value means there is none.
// Copying is disabled because two owners would close the same number twice.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// Reads errno itself, so nothing that may change errno can run between the failed call and this
// one.
[[noreturn]] void throw_system(const char* what) { throw SystemError(what, errno); }

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

using Rules = std::vector<std::pair<std::string, std::shared_ptr<const GitignoreMatcher>>>;

// Rules are held from the outermost folder inwards, and the last matcher with an opinion decides.
// If the root ignores "src/a.log" and src/.gitignore allows "a.log", the file is kept. Each
// matcher sees the path relative to its own folder: for "src", the four characters of "src/" are
// cut off. The path must therefore lie below every folder in the list.
bool ignored(const Rules& rules, const std::string& path) {
    bool decision = false;
    for (const auto& [dir, matcher] : rules) {
        std::string_view relative = path;
        if (!dir.empty()) relative.remove_prefix(dir.size() + 1);
        if (auto verdict = matcher->verdict(relative)) decision = *verdict;
    }
    return decision;
}

std::string join(const std::string& dir, const std::string& name) { return dir.empty() ? name : dir + "/" + name; }

struct Listing {
    std::vector<std::string> directories;
    std::vector<std::string> others;
    std::vector<std::string> regular;  // names of `others` that readdir already reported as regular files
};

Listing list(int fd) {
    // closedir also closes the descriptor it was given, so the stream gets a duplicate and the
    // caller's stays open. Duplicates share one read position, which is why the stream is rewound
    // before reading.
    int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) throw_system("dup");
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        // Saved first because close may overwrite errno.
        int err = errno;
        ::close(copy);
        throw SystemError("fdopendir", err);
    }
    std::unique_ptr<DIR, int (*)(DIR*)> guard(dir, ::closedir);
    ::rewinddir(dir);
    Listing listing;
    for (;;) {
        // readdir returns null both at the end and on failure; only an errno that was cleared
        // beforehand tells them apart.
        errno = 0;
        dirent* entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0) throw_system("readdir");
            break;
        }
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        // Names that are not UTF-8 cannot be named in a snapshot; they are passed over.
        if (!text::isValidUTF8(name)) continue;
        bool is_directory = entry->d_type == DT_DIR;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat st;  // a link to a folder is listed as a folder (and never entered)
            // This status follows links. A broken link fails it and is listed with the other
            // names, where the visitors' own status call, which does not follow links, leaves it
            // out.
            is_directory = ::fstatat(fd, name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        (is_directory ? listing.directories : listing.others).emplace_back(name);
        if (entry->d_type == DT_REG) listing.regular.emplace_back(name);
    }
    // Sorting makes the order independent of the file system and is required by the binary
    // searches in walk.
    std::sort(listing.directories.begin(), listing.directories.end());
    std::sort(listing.others.begin(), listing.others.end());
    std::sort(listing.regular.begin(), listing.regular.end());
    return listing;
}

// The walk shared by capture and estimate: for each folder, top down, its files are handed to `visit`
// (folder fd, folder path, file name, file path), then its kept subfolders are entered in name order.
// `visit` returns false to stop the walk.
class Walker {
public:
    // (folder fd, name, path, known to be a regular file)
    using Visit = std::function<bool(int, const std::string&, const std::string&, bool)>;
    explicit Walker(Visit visit) : visit_(std::move(visit)) {}

    // Returns false when the visitor stopped the walk.
    bool walk(int fd, const std::string& relative, Rules rules) {
        Listing listing = list(fd);
        if (std::binary_search(listing.others.begin(), listing.others.end(), std::string(".gitignore"))) {
            auto text = read_at(fd, ".gitignore", kGitignoreBytes);
            // A .gitignore that is too large or not text stops the walk. Going on without it would
            // let in files the folder meant to leave out.
            if (!text) throw SourceError("SOURCE_UNAVAILABLE");
            rules.emplace_back(relative, std::make_shared<GitignoreMatcher>(*text));
        }
        for (const auto& name : listing.others) {
            if (excluded(name)) continue;
            std::string path = join(relative, name);
            if (ignored(rules, path)) continue;
            bool regular = std::binary_search(listing.regular.begin(), listing.regular.end(), name);
            if (!visit_(fd, name, path, regular)) return false;
        }
        for (const auto& name : listing.directories) {
            if (excluded(name)) continue;
            std::string path = join(relative, name);
            // The trailing slash tells the matcher that this is a folder, as patterns such as
            // "out/" apply to folders alone.
            if (ignored(rules, path + "/")) continue;
            Fd child(::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (child.get() < 0) continue;  // cannot be opened (or is a link): skipped without notice
            if (!walk(child.get(), path, rules)) return false;
        }
        return true;
    }

private:
    Visit visit_;
};

int open_root(const std::string& root) {
    // O_NOFOLLOW makes the open fail when the last part of the root path is itself a link.
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) throw_system("open root");
    return fd;
}

std::function<void(int, const char*)>& read_hook() {
    static std::function<void(int, const char*)> hook;
    return hook;
}

}  // namespace

// An empty function removes the hook.
void set_read_hook(std::function<void(int, const char*)> hook) { read_hook() = std::move(hook); }

// The pointer leads into `files` and stays good only while that list is unchanged. The search is
// linear.
const SourceFile* Snapshot::find(std::string_view path) const {
    for (const auto& [p, file] : files)
        if (p == path) return &file;
    return nullptr;
}

std::size_t Snapshot::bytes() const {
    std::size_t total = 0;
    for (const auto& entry : files) total += entry.second.text.size();
    return total;
}

Value Snapshot::manifest() const {
    Value out = Value::object();
    out["source_id"] = source_id;
    out["digest"] = digest;
    out["file_count"] = files.size();
    return out;
}

// The digest covers paths and content hashes, not the source id. Entries are sorted by path
// through pointers, so the input order does not matter and no text is copied; files b and a give
// [["a","..."],["b","..."]].
std::string snapshot_digest(const std::vector<std::pair<std::string, SourceFile>>& files) {
    std::vector<const std::pair<std::string, SourceFile>*> ordered;
    ordered.reserve(files.size());
    for (const auto& entry : files) ordered.push_back(&entry);
    std::sort(ordered.begin(), ordered.end(), [](auto* a, auto* b) { return a->first < b->first; });
    // The compact ASCII JSON text of the pairs, written straight out.
    std::size_t size = 2;
    // The 8 covers four quotes, two brackets and two commas. Escaped characters can need more
    // room, which is harmless as this only reserves memory.
    for (const auto* entry : ordered) size += entry->first.size() + entry->second.sha256.size() + 8;
    std::string text = "[";
    text.reserve(size);
    for (const auto* entry : ordered) {
        if (text.size() > 1) text += ',';
        text += '[';
        append_ascii_string(text, entry->first);
        text += ',';
        append_ascii_string(text, entry->second.sha256);
        text += ']';
    }
    text += ']';
    return sha256_hex(text);
}

// Judges a single name, not a path, and treats files and folders alike. Case is ignored, so
// "Server.PEM" is left out, and the ".env" test is a prefix, so ".env.local" is too.
bool excluded(std::string_view name) {
    static constexpr std::array<std::string_view, 16> blocked = {
        ".hg",     ".aws", ".git", ".ssh",  ".svn",   ".next",  ".venv",       ".azure",
        ".config", "dist", "venv", "build", "target", "vendor", "__pycache__", "node_modules"};
    static constexpr std::array<std::string_view, 5> secret_suffixes = {".pem", ".key", ".p12", ".pfx", ".keystore"};
    static constexpr std::array<std::string_view, 5> secret_names = {"secrets.json", "credentials.json", "id_rsa",
                                                                     "id_ed25519", "credentials"};
    std::string name_ = text::asciiLowercased(name);
    if (std::find(blocked.begin(), blocked.end(), name_) != blocked.end()) return true;
    if (name_.rfind(".env", 0) == 0) return true;
    for (auto suffix : secret_suffixes)
        if (ends_with(name_, suffix)) return true;
    return std::find(secret_names.begin(), secret_names.end(), name_) != secret_names.end();
}

std::optional<std::string> read_at(int directory, const char* name, std::size_t maximum) {
    // O_NONBLOCK keeps the open from hanging on a named pipe, which the regular-file test then
    // turns away.
    Fd fd(::openat(directory, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) throw_system("open file");
    struct stat before;
    if (::fstat(fd.get(), &before) != 0) throw_system("fstat");
    if (!S_ISREG(before.st_mode) || static_cast<std::size_t>(before.st_size) > maximum) return std::nullopt;
    std::string data;
    // The extra byte keeps the buffer from being empty for an empty file. A 10-byte file gets 11
    // bytes, and reading stops once 10 or more are in.
    std::size_t want = static_cast<std::size_t>(before.st_size) + 1;
    data.resize(std::min(want, maximum + 1));
    std::size_t filled = 0;
    const auto stated = static_cast<std::size_t>(before.st_size);
    for (;;) {
        // Once the stated size is in, a file that grew or shrank shows in the second status anyway.
        if (filled > 0 && filled >= stated) break;
        if (filled == data.size()) {
            if (data.size() > maximum) break;
            data.resize(std::min(data.size() * 2, maximum + 1));
        }
        ssize_t n = ::read(fd.get(), data.data() + filled, data.size() - filled);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw_system("read");
        }
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    data.resize(filled);
    // Placed between the last read and the second status, so a change made by the hook is seen by
    // the comparison below.
    if (read_hook()) read_hook()(directory, name);
    struct stat after;
    if (::fstat(fd.get(), &after) != 0) throw_system("fstat");
    // The change time is compared too, because a writer can set the modification time back.
    if (before.st_ino != after.st_ino || before.st_size != after.st_size ||
        before.st_mtim.tv_sec != after.st_mtim.tv_sec || before.st_mtim.tv_nsec != after.st_mtim.tv_nsec ||
        before.st_ctim.tv_sec != after.st_ctim.tv_sec || before.st_ctim.tv_nsec != after.st_ctim.tv_nsec)
        throw SourceError("SOURCE_CHANGED");
    // Comes after the change check, so a file caught in mid-write raises an error instead of being
    // passed over as unsuitable.
    if (data.size() > maximum || data.find('\0') != std::string::npos || !text::isValidUTF8(data)) return std::nullopt;
    return data;
}

Snapshot capture(const std::string& root, const std::string& source_id, CaptureLimits limits,
                 const std::function<void(std::size_t)>& progress) {
    // Opened outside the try block, so a root that cannot be opened raises SystemError, while
    // failures inside the walk become SOURCE_UNAVAILABLE.
    Fd root_fd(open_root(root));
    Snapshot snapshot;
    snapshot.source_id = source_id;
    std::size_t total = 0;
    Walker walker([&](int fd, const std::string& name, const std::string& path, bool regular) {
        if (!regular) {
            struct stat st;
            if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) throw_system("fstatat");
            if (!S_ISREG(st.st_mode)) return true;
        }
        auto text = read_at(fd, name.c_str(), limits.max_file_bytes);
        if (!text) return true;
        total += text->size();
        // Both limits are inclusive: with `max_files` at 2, the third readable file throws. Files
        // passed over above count towards neither, and no partial snapshot is returned.
        if (snapshot.files.size() >= limits.max_files || total > limits.max_bytes) throw SourceError("SOURCE_LIMIT");
        // Hashed in its own statement because the next one moves the text away.
        std::string digest = sha256_hex(*text);
        snapshot.files.emplace_back(path, SourceFile{std::move(*text), std::move(digest)});
        if (progress) progress(snapshot.files.size());
        return true;
    });
    try {
        walker.walk(root_fd.get(), "", {});
    } catch (const SystemError&) {
        throw SourceError("SOURCE_UNAVAILABLE");
    }
    snapshot.digest = snapshot_digest(snapshot.files);
    return snapshot;
}

// Counts without opening the files, so binary or oversized ones that capture would pass over are
// included. The walk ends once the limit is reached: a result of 100 with a limit of 100 means at
// least 100.
std::size_t estimate(const std::string& root, std::size_t limit) {
    Fd root_fd(open_root(root));
    std::size_t count = 0;
    // The visitor counts before it compares, so without this a limit of 0 could return 1.
    if (limit == 0) return 0;
    Walker walker([&](int fd, const std::string& name, const std::string&, bool regular) {
        struct stat st;
        if (regular) ++count;
        else if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) ++count;
        return count < limit;
    });
    walker.walk(root_fd.get(), "", {});
    return count;
}

}  // namespace orvan::worker
