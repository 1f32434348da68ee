#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "base/Error.h"

namespace orvan {

// This user's home folder: $HOME when it is absolute, else the password database's; nullopt when neither
// names one.
std::optional<std::filesystem::path> userHomeFolder();

// A folder name that is not a plain identifier, or a temporary folder that is not safely ours.
class AppPathsError : public Error {
public:
    using Error::Error;
};

// The app's folders on this machine. Without a root they follow the XDG base directories:
//   applicationSupport()      $XDG_DATA_HOME (else ~/.local/share) + "/orvan"
//   caches()                  $XDG_CACHE_HOME (else ~/.cache) + "/orvan"
//   config()                  $XDG_CONFIG_HOME (else ~/.config) + "/orvan"
//   appGroupContainer(group)  $XDG_DATA_HOME (else ~/.local/share) + "/orvan-groups/" + group
//   temporary()               $TMPDIR (else /tmp) + "/orvan-<uid>"; when that is not a private folder of this
//                             user (a link, another user's folder), caches() + "/tmp" for the life of the object
// With a root (tests), they are root + "/data", "/caches", "/config", "/groups/<group>" and "/tmp".
// Each folder is created with permissions 0700 the first time it is asked for; failures throw FileError, and
// an existing folder that is a link or another user's is refused, never changed.
// Thread-safe.
class AppPaths {
public:
    AppPaths();
    explicit AppPaths(std::filesystem::path root);

    AppPaths(const AppPaths&) = delete;
    AppPaths& operator=(const AppPaths&) = delete;

    std::filesystem::path applicationSupport();
    std::filesystem::path caches();
    std::filesystem::path config();
    // `group` must be a plain identifier (letters, digits, ".", "-", "_", not starting with "."), at most
    // 255 bytes; anything else throws AppPathsError.
    std::filesystem::path appGroupContainer(std::string_view group);
    std::filesystem::path temporary();

    // The process's shared instance.
    static AppPaths& shared();
    // Puts every folder of the shared instance under `root` until resetForTesting().
    static void overrideRootForTesting(std::filesystem::path root);
    static void resetForTesting();

    static bool isPlainIdentifier(std::string_view name);

private:
    enum class Folder { data, caches, config, groups, temporary };
    std::filesystem::path base(Folder folder) const;
    std::filesystem::path ensure(std::filesystem::path path);

    mutable std::mutex mutex_;
    std::optional<std::filesystem::path> root_;
    std::set<std::filesystem::path> created_;
    std::optional<std::filesystem::path> temporaryFallback_;
};

}  // namespace orvan
