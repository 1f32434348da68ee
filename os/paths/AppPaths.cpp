/*
 * Works out where the app keeps its data, caches, settings, group folders and temporary files, and
 * creates each folder when it is first asked for. base() picks the path, from the override root if
 * set, else from the environment, and ensure() makes it and remembers it in created_. The root,
 * that set and the temporary fallback are shared between threads under mutex_, which is held only
 * for short reads and writes, because these methods call one another and each takes it itself.
 */
#include "os/paths/AppPaths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "base/Files.h"
#include "base/Text.h"
#include "os/log/Log.h"

namespace orvan {
namespace {

constexpr const char* kAppFolder = "orvan";
constexpr const char* kGroupsFolder = "orvan-groups";

// An XDG variable counts only when it holds an absolute path.
std::optional<std::filesystem::path> absoluteFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    std::filesystem::path path(value);
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

// Throws where userHomeFolder() gives none, so a path is never built on an empty home, which would
// make it relative to the working directory.
std::filesystem::path home() {
    if (auto path = userHomeFolder()) return *path;
    throw AppPathsError("paths: no home folder");
}

std::filesystem::path xdg(const char* variable, const char* fallbackUnderHome) {
    if (auto path = absoluteFromEnvironment(variable)) return *path;
    return home() / fallbackUnderHome;
}

}  // namespace

std::optional<std::filesystem::path> userHomeFolder() {
    if (auto path = absoluteFromEnvironment("HOME")) return *path;
    // Reached when HOME is unset, empty or relative; the user database then decides.
    if (const passwd* entry = getpwuid(getuid());
        entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] != '\0') {
        return std::filesystem::path(entry->pw_dir);
    }
    return std::nullopt;
}

AppPaths::AppPaths() = default;

AppPaths::AppPaths(std::filesystem::path root) : root_(std::move(root)) {}

bool AppPaths::isPlainIdentifier(std::string_view name) {
    // Refusing a leading dot rules out "." and "..", and the character set below has no slash, so
    // an accepted name is a single path component that cannot climb out of its parent.
    if (name.empty() || name.size() > 255 || name.front() == '.') return false;
    for (char c : name) {
        const bool ok = text::isASCIIAlphanumeric(c) || c == '.' || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

std::filesystem::path AppPaths::base(Folder folder) const {
    std::optional<std::filesystem::path> root;
    {
        std::lock_guard lock(mutex_);
        root = root_;
    }
    if (root) {
        switch (folder) {
            case Folder::data: return *root / "data";
            case Folder::caches: return *root / "caches";
            case Folder::config: return *root / "config";
            case Folder::groups: return *root / "groups";
            case Folder::temporary: return *root / "tmp";
        }
    }
    // With HOME=/home/u and no XDG variables, data is /home/u/.local/share/orvan, and groups is
    // its sibling orvan-groups, so a group's name cannot clash with a folder in the app's own
    // data.
    switch (folder) {
        case Folder::data: return xdg("XDG_DATA_HOME", ".local/share") / kAppFolder;
        case Folder::caches: return xdg("XDG_CACHE_HOME", ".cache") / kAppFolder;
        case Folder::config: return xdg("XDG_CONFIG_HOME", ".config") / kAppFolder;
        case Folder::groups: return xdg("XDG_DATA_HOME", ".local/share") / kGroupsFolder;
        case Folder::temporary: {
            std::filesystem::path tmp = absoluteFromEnvironment("TMPDIR").value_or("/tmp");
            // The user id keeps users of one /tmp apart: id 1000 gets /tmp/orvan-1000.
            return tmp / ("orvan-" + std::to_string(getuid()));
        }
    }
    return {};
}

// The lock is not held while the folder is made, so two threads may both get as far as creating
// it; the second insert changes nothing. If creation throws, the path is not recorded and the next
// call tries again.
std::filesystem::path AppPaths::ensure(std::filesystem::path path) {
    {
        std::lock_guard lock(mutex_);
        if (created_.contains(path)) return path;
    }
    createPrivateDirectory(path);  // never through a link, never another user's folder
    std::lock_guard lock(mutex_);
    created_.insert(path);
    return path;
}

std::filesystem::path AppPaths::applicationSupport() { return ensure(base(Folder::data)); }

std::filesystem::path AppPaths::caches() { return ensure(base(Folder::caches)); }

std::filesystem::path AppPaths::config() { return ensure(base(Folder::config)); }

std::filesystem::path AppPaths::appGroupContainer(std::string_view group) {
    // Checked before the name is joined to the path, since an absolute name would replace the base
    // folder altogether.
    if (!isPlainIdentifier(group)) throw AppPathsError("paths: not a valid app group name");
    return ensure(base(Folder::groups) / std::string(group));
}

std::filesystem::path AppPaths::temporary() {
    std::optional<std::filesystem::path> fallen;
    {
        std::lock_guard lock(mutex_);
        fallen = temporaryFallback_;
    }
    // Once the fallback has been chosen it is kept, so temporary files do not move between two
    // folders while the program runs.
    if (fallen) return ensure(*fallen);
    const std::filesystem::path shared = base(Folder::temporary);
    try {
        return ensure(shared);
    } catch (const FileError& error) {
        // Anyone may make a folder of our name in a shared temporary folder, or a link there: use one inside
        // the cache folder, which only this user can write.
        const std::filesystem::path fallback = caches() / "tmp";
        log::app().error("paths: cannot use %{public}s (%{public}s); using %{public}s", shared.string(),
                         std::string(error.what()), fallback.string());
        // Recorded only after it has been made: if this throws, the caller gets the error and the
        // next call starts again with the shared folder.
        ensure(fallback);
        std::lock_guard lock(mutex_);
        temporaryFallback_ = fallback;
        return fallback;
    }
}

AppPaths& AppPaths::shared() {
    // Allocated once and never deleted, so destructors of other static objects can still use it at
    // exit.
    static AppPaths* paths = new AppPaths();
    return *paths;
}

void AppPaths::overrideRootForTesting(std::filesystem::path root) {
    AppPaths& paths = shared();
    std::lock_guard lock(paths.mutex_);
    paths.root_ = std::move(root);
    // Forgets the folders made so far, so a root used again after its folders were deleted gets
    // them anew; the fallback goes as well, as it lies under the old root.
    paths.created_.clear();
    paths.temporaryFallback_.reset();
}

void AppPaths::resetForTesting() {
    AppPaths& paths = shared();
    std::lock_guard lock(paths.mutex_);
    paths.root_.reset();
    paths.created_.clear();
    paths.temporaryFallback_.reset();
}

}  // namespace orvan
