/*
 * Finds, lists and deletes shared items, each a folder named by a UUID under "Share" in the app
 * group's container. The path and disk work sits in a const Folder held by shared pointer;
 * listing, removing and pruning copy that pointer into a job for the blocking executor. A listing
 * comes back through a coroutine to the caller's callback, while removing and pruning report
 * nothing. With no group or no container, lookups come back empty and deletions do nothing.
 */
#include "app/links/SharedItemsFolder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "base/UUID.h"
#include "base/async/BlockingExecutor.h"
#include "base/async/BlockingGuard.h"
#include "base/async/Offload.h"
#include "base/async/RunLoop.h"
#include "os/bundle/Bundle.h"
#include "os/paths/AppPaths.h"

namespace orvan {
namespace fs = std::filesystem;

namespace {

bool hidden(const fs::path& entry) {
    const std::string name = entry.filename().string();
    return !name.empty() && name.front() == '.';
}

}  // namespace

// The blocking side: every member runs off the main loop.
struct SharedItemsFolder::Folder {
    std::optional<std::string> appGroup;
    // A queued job keeps the Folder alive but not this object, which must outlive the jobs.
    AppPaths& paths;
    BirthTime birthTime;

    // A missing group and a failed container lookup give the same empty answer, so callers have
    // one case to handle.
    std::optional<fs::path> share() const {
        if (!appGroup) return std::nullopt;
        try {
            return paths.appGroupContainer(*appGroup) / "Share";
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }

    // Only text that parses as a UUID becomes part of a path. Writing it in lowercase leads an id
    // in either case to the same folder.
    std::optional<fs::path> item(std::string_view id) const {
        const auto uuid = UUID::parse(id);
        if (!uuid) return std::nullopt;
        const auto folder = share();
        if (!folder) return std::nullopt;
        return *folder / uuid->lowercase();
    }

    // Takes at most one file from each slot, in slot order. An empty slot leaves no gap: files in
    // "1" and "3" give two entries, so an index in the result is not a slot number.
    Files files(std::string_view id) const {
        assertBlockingAllowed("shared items: list");
        Files found;
        const auto folder = item(id);
        if (!folder) return found;
        for (const char* slot : {"1", "2", "3"}) {
            std::error_code error;
            fs::directory_iterator it(*folder / slot, error);
            if (error) continue;
            for (const fs::directory_entry& entry : it) {
                if (hidden(entry.path())) continue;
                std::error_code typeError;
                const bool regular = entry.is_regular_file(typeError);
                // Gives up on this slot only; the next one is still read.
                if (typeError) break;
                if (regular) {
                    found.push_back(entry.path());
                    break;
                }
            }
        }
        return found;
    }

    void remove(std::string_view id) const {
        assertBlockingAllowed("shared items: remove");
        const auto folder = item(id);
        if (!folder) return;
        std::error_code ignored;
        fs::remove_all(*folder, ignored);
    }

    // The kept names are compared as plain text, so they must come in the lowercase form that
    // item() gives folders.
    void prune(const std::vector<std::string>& kept, WallClock::time_point cutOff) const {
        assertBlockingAllowed("shared items: prune");
        const auto folder = share();
        if (!folder) return;
        std::error_code error;
        fs::directory_iterator it(*folder, error);
        if (error) return;
        // Gathered first and deleted afterwards, so the folder does not change under the iterator.
        std::vector<fs::path> stale;
        for (const fs::directory_entry& entry : it) {
            if (hidden(entry.path())) continue;
            const std::string name = entry.path().filename().string();
            if (std::find(kept.begin(), kept.end(), name) != kept.end()) continue;
            if (!UUID::parse(name)) continue;
            // An item whose creation time cannot be read may be one the extension is writing right now.
            const auto born = birthTime(entry.path());
            // Strictly older: with a cut-off of 12:00, an item born at 11:59 goes and one born at
            // 12:00 stays.
            if (born && *born < cutOff) stale.push_back(entry.path());
        }
        for (const fs::path& path : stale) {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    }
};

SharedItemsFolder::SharedItemsFolder(std::optional<std::string> appGroup, AppPaths& paths,
                                     std::function<WallClock::time_point()> now, BirthTime birthTime,
                                     Executors executors)
    : folder_(std::make_shared<const Folder>(Folder{std::move(appGroup), paths, std::move(birthTime)})),
      now_(std::move(now)),
      work_(executors.blocking != nullptr ? *executors.blocking : blockingExecutor()),
      tasks_(executors.mainLoop != nullptr ? *executors.mainLoop : RunLoop::main()) {}

SharedItemsFolder::~SharedItemsFolder() = default;

// An empty value counts as no group, so no container is looked up under an empty name.
std::optional<std::string> SharedItemsFolder::appGroup(const Bundle& bundle) {
    auto value = bundle.infoValue(Bundle::kAppGroupKey);
    if (!value || value->empty()) return std::nullopt;
    return value;
}

std::optional<SharedItemsFolder::WallClock::time_point> SharedItemsFolder::statxBirthTime(const fs::path& path) {
    struct statx st {};
    if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &st) != 0) return std::nullopt;
    // The call can succeed on a file system that records no birth time. Without this check the
    // zeroed field would read as 1970 and prune would take the item for stale.
    if ((st.stx_mask & STATX_BTIME) == 0) return std::nullopt;
    return WallClock::time_point(std::chrono::duration_cast<WallClock::duration>(
        std::chrono::seconds(st.stx_btime.tv_sec) + std::chrono::nanoseconds(st.stx_btime.tv_nsec)));
}

std::optional<fs::path> SharedItemsFolder::folderURL() const { return folder_->share(); }

std::optional<fs::path> SharedItemsFolder::itemURL(std::string_view id) const { return folder_->item(id); }

void SharedItemsFolder::post(std::function<void()> fn) { tasks_.spawn(offload(work_, std::move(fn))); }

// The id is taken by value because the coroutine can outlive the caller's text.
Task<void> SharedItemsFolder::list(std::string id, std::function<void(Files)> done) {
    Files found = co_await offload(work_, [folder = folder_, id] { return folder->files(id); });
    if (done) done(std::move(found));
}

void SharedItemsFolder::files(std::string_view id, std::function<void(Files)> done) {
    tasks_.spawn(list(std::string(id), std::move(done)));
}

void SharedItemsFolder::remove(std::string_view id) {
    post([folder = folder_, id = std::string(id)] { folder->remove(id); });
}

// Ids that do not parse are dropped, as no item folder can belong to them. With nothing to keep,
// age alone decides.
void SharedItemsFolder::prune(const std::vector<std::string>& keeping) {
    std::vector<std::string> kept;
    for (const std::string& id : keeping) {
        if (const auto uuid = UUID::parse(id)) kept.push_back(uuid->lowercase());
    }
    // The cut-off is fixed at the call, so time spent waiting in the queue does not make more
    // items stale.
    post([folder = folder_, kept = std::move(kept), cutOff = now_() - maximumAge] { folder->prune(kept, cutOff); });
}

}  // namespace orvan
