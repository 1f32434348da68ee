#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/async/Strand.h"
#include "base/async/TaskScope.h"

namespace orvan {

class AppPaths;
class Bundle;
class Executor;

// Where the shared-items folder is called from (default RunLoop::main()) and where its folder work runs
// (default blockingExecutor()).
struct SharedItemsExecutors {
    Executor* mainLoop = nullptr;
    Executor* blocking = nullptr;
};

// The app's side of the folder the share extension fills: "Share" in the app group's container, one
// folder per shared item named by a lower-case UUID, each file in a numbered slot ("1", "2", "3").
// Nothing here throws: a missing group, container or folder gives an empty result or no change.
//
// Called on the main loop; the folder work itself runs off it (it lists, stats and deletes files), one
// piece after another in the order it was asked for. Work not started when the object goes is dropped.
class SharedItemsFolder {
public:
    using WallClock = std::chrono::system_clock;
    // The creation time of a file; none when it cannot be read.
    using BirthTime = std::function<std::optional<WallClock::time_point>(const std::filesystem::path&)>;
    using Files = std::vector<std::filesystem::path>;

    using Executors = SharedItemsExecutors;

    static constexpr std::chrono::seconds maximumAge{86'400};

    SharedItemsFolder(std::optional<std::string> appGroup, AppPaths& paths, std::function<WallClock::time_point()> now,
                      BirthTime birthTime = statxBirthTime, Executors executors = {});
    ~SharedItemsFolder();
    SharedItemsFolder(const SharedItemsFolder&) = delete;
    SharedItemsFolder& operator=(const SharedItemsFolder&) = delete;

    // The bundle's "OrvanAppGroup" value when it is a text that is not empty.
    static std::optional<std::string> appGroup(const Bundle& bundle);
    // The file's birth time from statx; none when the file system does not record it.
    static std::optional<WallClock::time_point> statxBirthTime(const std::filesystem::path& path);

    // The folders, made when missing (blocking: not on the main loop).
    std::optional<std::filesystem::path> folderURL() const;
    std::optional<std::filesystem::path> itemURL(std::string_view id) const;

    // Calls `done` on the main loop with the first regular file of slots 1 to 3, in slot order; hidden
    // entries are ignored.
    void files(std::string_view id, std::function<void(Files)> done);
    void remove(std::string_view id);
    // Removes items created more than 24 hours before the call, except those named in `keeping` (the item a
    // link names, and the shares that wait for a chat). Entries whose name is no UUID, and items whose creation
    // time cannot be read, are left alone.
    void prune(const std::vector<std::string>& keeping);

private:
    struct Folder;
    Task<void> list(std::string id, std::function<void(Files)> done);
    // Runs fn off the main loop after the work asked for before it.
    void post(std::function<void()> fn);

    std::shared_ptr<const Folder> folder_;  // what the folder work reads; shared with work in flight
    std::function<WallClock::time_point()> now_;
    Strand work_;      // the folder work, in order
    TaskScope tasks_;  // last: ends the work (waiting for a piece in flight) before the rest goes
};

}  // namespace orvan
