#pragma once

// The file-metadata index the Files tab searches by name, and the one this desktop always has: a bounded
// walk of the home folder.

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "base/Error.h"
#include "base/async/Task.h"
#include "launcher/foundation/LocalFileSearch.h"

namespace orvan {

class Executor;

// The index cannot be searched now.
class FileIndexUnavailable : public Error {
public:
    using Error::Error;
};

class FileIndex {
public:
    virtual ~FileIndex() = default;
    // The paths of the items that match the predicate (SpotlightFileSearch::predicate), content changed most
    // recently first, then created most recently, then by name; hidden items and those inside hidden folders
    // are never given. Throws FileIndexUnavailable when no search could start.
    virtual Task<std::vector<std::string>> search(MetadataPredicate predicate) = 0;
};

// A walk of one folder tree off the main thread: at most `maxVisited` entries are looked at (folders
// breadth first, so the shallow ones come first), hidden entries are neither given nor entered, symbolic
// links are not followed, and at most `maxResults` paths come back. Cancelling the search stops the walk.
class HomeFolderIndex final : public FileIndex {
public:
    struct Limits {
        std::size_t maxVisited = 200'000;
        std::size_t maxResults = 400;
    };

    HomeFolderIndex(std::filesystem::path root, Executor& blocking, Limits limits);
    HomeFolderIndex(std::filesystem::path root, Executor& blocking);

    Task<std::vector<std::string>> search(MetadataPredicate predicate) override;

    // The walk itself (blocking), for callers that are already off the main thread. Stops early once
    // `stop` is set.
    static std::vector<std::string> walk(const std::filesystem::path& root, const MetadataPredicate& predicate,
                                         Limits limits, const std::atomic<bool>& stop);

private:
    std::filesystem::path root_;
    Executor& blocking_;
    Limits limits_;
};

}  // namespace orvan
