/*
 * Searches a folder tree by walking it anew for each request; no index is kept between searches.
 * The asynchronous search checks the root, then runs the walk on the blocking executor, sharing
 * with it a stop flag that cancellation sets. The walk reduces the predicate to a simple question,
 * collects matches breadth first within the visit limit, and sorts only as many as it will return.
 * Folders and entries that cannot be read are passed over, so one bad entry does not fail the
 * search.
 */
#include "launcher/panel/items/FileIndex.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <system_error>

#include "base/Text.h"
#include "base/async/Cancellation.h"
#include "base/async/Offload.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;

// Holds the sort keys beside the path, so that sorting needs no further access to the disk.
struct Match {
    TimePoint modified;
    TimePoint created;
    std::string name;
    std::string path;
};

// What a predicate asks: a name that contains the folded words, or (no words) anything with a date that is
// not an application bundle.
struct Wanted {
    bool byName = false;
    std::string folded;
};

// The predicate is not evaluated in general: a format with CONTAINS and a string as its second
// argument means a search by name, and anything else means a search by date.
Wanted wantedBy(const MetadataPredicate& predicate) {
    Wanted wanted;
    if (predicate.format.find("CONTAINS") != std::string::npos && predicate.arguments.size() >= 2) {
        if (const auto* words = std::get_if<std::string>(&predicate.arguments[1])) {
            wanted.byName = true;
            wanted.folded = text::fold(*words, true, true);
        }
    }
    return wanted;
}

}  // namespace

HomeFolderIndex::HomeFolderIndex(fs::path root, Executor& blocking, Limits limits)
    : root_(std::move(root)), blocking_(blocking), limits_(limits) {}

HomeFolderIndex::HomeFolderIndex(fs::path root, Executor& blocking)
    : HomeFolderIndex(std::move(root), blocking, Limits{}) {}

Task<std::vector<std::string>> HomeFolderIndex::search(MetadataPredicate predicate) {
    // Shared ownership keeps the flag alive for both the cancel handler and the job, whichever
    // ends last. Root and limits are copied into the job, so it reads no member of the index.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    return onCancel([stop] { stop->store(true); },
                    offload(blocking_, [root = root_, predicate = std::move(predicate), limits = limits_, stop] {
                        std::error_code error;
                        // The error code overload gives false for a missing or unreadable root
                        // instead of throwing, and both become the one exception that callers
                        // expect.
                        if (!fs::is_directory(root, error))
                            throw FileIndexUnavailable("The home folder cannot be read");
                        return walk(root, predicate, limits, *stop);
                    }));
}

std::vector<std::string> HomeFolderIndex::walk(const fs::path& root, const MetadataPredicate& predicate, Limits limits,
                                               const std::atomic<bool>& stop) {
    const Wanted wanted = wantedBy(predicate);
    std::vector<Match> matches;
    std::deque<fs::path> folders{root};
    std::size_t visited = 0;
    // A walk that is stopped or reaches its limit still sorts and returns the matches found so
    // far.
    while (!folders.empty() && visited < limits.maxVisited && !stop.load(std::memory_order_relaxed)) {
        const fs::path folder = std::move(folders.front());
        folders.pop_front();
        std::error_code error;
        fs::directory_iterator it(folder, error);
        if (error) continue;
        for (; it != fs::directory_iterator() && visited < limits.maxVisited; it.increment(error)) {
            if (error || stop.load(std::memory_order_relaxed)) break;
            // Counted before the filters, so hidden and unmatched entries use up the limit too and
            // the work stays bounded.
            ++visited;
            const std::string name = it->path().filename().string();
            if (name.empty() || name.front() == '.') continue;
            LocalFile file;
            try {
                file = LocalFile(it->path());
            } catch (const Error&) {
                continue;
            }
            std::error_code kind;
            // Queued before the match test, so a folder whose own name does not match is still
            // searched. Leaving links out also avoids endless cycles.
            if (file.isDirectory && !it->is_symlink(kind)) folders.push_back(it->path());
            if (wanted.byName) {
                // The name is folded with the same flags as the words; with different ones, equal
                // text could fail to match.
                if (text::fold(name, true, true).find(wanted.folded) == std::string::npos) continue;
            } else if (file.isApplication || (!file.modified && !file.created)) {
                continue;
            }
            matches.push_back({file.modified.value_or(LocalFile::distantPast),
                               file.created.value_or(LocalFile::distantPast), name, file.url});
        }
    }
    // Names can repeat across folders, so the path comes last to give a fixed order that does not
    // depend on how the folders were listed.
    const auto before = [](const Match& a, const Match& b) {
        if (a.modified != b.modified) return a.modified > b.modified;
        if (a.created != b.created) return a.created > b.created;
        if (a.name != b.name) return a.name < b.name;
        return a.path < b.path;
    };
    // partial_sort must not be given a middle beyond the end: 30 matches with a limit of 7 keep 7,
    // and 3 matches keep 3.
    const std::size_t kept = std::min(matches.size(), limits.maxResults);
    std::partial_sort(matches.begin(), matches.begin() + static_cast<std::ptrdiff_t>(kept), matches.end(), before);
    std::vector<std::string> paths;
    paths.reserve(kept);
    for (std::size_t i = 0; i < kept; ++i) paths.push_back(std::move(matches[i].path));
    return paths;
}

}  // namespace orvan
