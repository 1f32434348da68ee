#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvan {

class AppPaths;
class Bundle;

// The app's side of the folder the share extension fills: "Share" in the app group's container, one
// folder per shared item named by a lower-case UUID, each file in a numbered slot ("1", "2", "3").
// Nothing here throws: a missing group, container or folder gives an empty result or no change.
class SharedItemsFolder {
public:
    using WallClock = std::chrono::system_clock;
    // The creation time of a file; none when it cannot be read.
    using BirthTime = std::function<std::optional<WallClock::time_point>(const std::filesystem::path&)>;

    static constexpr std::chrono::seconds maximumAge{86'400};

    SharedItemsFolder(std::optional<std::string> appGroup, AppPaths& paths, std::function<WallClock::time_point()> now,
                      BirthTime birthTime = statxBirthTime);

    // The bundle's "OrvanAppGroup" value when it is a text that is not empty.
    static std::optional<std::string> appGroup(const Bundle& bundle);
    // The file's birth time from statx; none when the file system does not record it.
    static std::optional<WallClock::time_point> statxBirthTime(const std::filesystem::path& path);

    std::optional<std::filesystem::path> folderURL() const;
    std::optional<std::filesystem::path> itemURL(std::string_view id) const;
    // The first regular file of slots 1 to 3, in slot order; hidden entries are ignored.
    std::vector<std::filesystem::path> files(std::string_view id) const;
    void remove(std::string_view id) const;
    // Removes items created more than 24 hours ago, except the one named by `keeping`. Entries whose name
    // is no UUID, and items whose creation time cannot be read, are left alone.
    void prune(std::optional<std::string_view> keeping) const;

private:
    std::optional<std::string> appGroup_;
    AppPaths& paths_;
    std::function<WallClock::time_point()> now_;
    BirthTime birthTime_;
};

}  // namespace orvan
