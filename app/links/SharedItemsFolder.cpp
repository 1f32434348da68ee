#include "app/links/SharedItemsFolder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "base/UUID.h"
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

SharedItemsFolder::SharedItemsFolder(std::optional<std::string> appGroup, AppPaths& paths,
                                     std::function<WallClock::time_point()> now, BirthTime birthTime)
    : appGroup_(std::move(appGroup)), paths_(paths), now_(std::move(now)), birthTime_(std::move(birthTime)) {}

std::optional<std::string> SharedItemsFolder::appGroup(const Bundle& bundle) {
    auto value = bundle.infoValue(Bundle::kAppGroupKey);
    if (!value || value->empty()) return std::nullopt;
    return value;
}

std::optional<SharedItemsFolder::WallClock::time_point> SharedItemsFolder::statxBirthTime(const fs::path& path) {
    struct statx st {};
    if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &st) != 0) return std::nullopt;
    if ((st.stx_mask & STATX_BTIME) == 0) return std::nullopt;
    return WallClock::time_point(std::chrono::duration_cast<WallClock::duration>(
        std::chrono::seconds(st.stx_btime.tv_sec) + std::chrono::nanoseconds(st.stx_btime.tv_nsec)));
}

std::optional<fs::path> SharedItemsFolder::folderURL() const {
    if (!appGroup_) return std::nullopt;
    try {
        return paths_.appGroupContainer(*appGroup_) / "Share";
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<fs::path> SharedItemsFolder::itemURL(std::string_view id) const {
    const auto uuid = UUID::parse(id);
    if (!uuid) return std::nullopt;
    const auto folder = folderURL();
    if (!folder) return std::nullopt;
    return *folder / uuid->lowercase();
}

std::vector<fs::path> SharedItemsFolder::files(std::string_view id) const {
    std::vector<fs::path> found;
    const auto item = itemURL(id);
    if (!item) return found;
    for (const char* slot : {"1", "2", "3"}) {
        std::error_code error;
        fs::directory_iterator it(*item / slot, error);
        if (error) continue;
        for (const fs::directory_entry& entry : it) {
            if (hidden(entry.path())) continue;
            std::error_code typeError;
            const bool regular = entry.is_regular_file(typeError);
            if (typeError) break;
            if (regular) {
                found.push_back(entry.path());
                break;
            }
        }
    }
    return found;
}

void SharedItemsFolder::remove(std::string_view id) const {
    const auto item = itemURL(id);
    if (!item) return;
    std::error_code ignored;
    fs::remove_all(*item, ignored);
}

void SharedItemsFolder::prune(std::optional<std::string_view> keeping) const {
    const auto folder = folderURL();
    if (!folder) return;
    std::error_code error;
    fs::directory_iterator it(*folder, error);
    if (error) return;
    std::optional<std::string> kept;
    if (keeping) {
        if (const auto uuid = UUID::parse(*keeping)) kept = uuid->lowercase();
    }
    const auto cutOff = now_() - maximumAge;
    std::vector<fs::path> stale;
    for (const fs::directory_entry& entry : it) {
        if (hidden(entry.path())) continue;
        const std::string name = entry.path().filename().string();
        if (kept && name == *kept) continue;
        if (!UUID::parse(name)) continue;
        // An item whose creation time cannot be read may be one the extension is writing right now.
        const auto born = birthTime_(entry.path());
        if (born && *born < cutOff) stale.push_back(entry.path());
    }
    for (const fs::path& path : stale) {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
}

}  // namespace orvan
