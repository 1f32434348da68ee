#pragma once

// "folders.json" of an account: the facts of each attached folder's current snapshot, by source id. The file is
// written whole, with sorted keys, and only after it has been read successfully: a file that cannot be read or
// does not decode is kept as it is, never replaced by an empty map.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "base/Time.h"
#include "folders/native/JSON.h"

namespace orvan {

struct FolderIndexInfo {
    std::string digest;
    std::int64_t fileCount = 0;
    std::int64_t bytes = 0;
    TimePoint capturedAt;        // seconds since 1970 (with a fraction) in the file
    std::set<std::string> read;  // short digests of the paths answers have read

    JSON json() const;
    // Throws JSON::Invalid when a member is missing or of the wrong type.
    static FolderIndexInfo from(const JSON& value);

    bool operator==(const FolderIndexInfo&) const = default;
};

class FolderIndexStore {
public:
    using Map = std::map<std::string, FolderIndexInfo>;

    explicit FolderIndexStore(std::filesystem::path url) : url_(std::move(url)) {}

    const std::filesystem::path& url() const noexcept { return url_; }

    // The stored map: empty when there is no file yet; absent when the file cannot be read or does not decode
    // (and then save() keeps it). Blocking.
    std::optional<Map> load();
    // Writes the map (folder 0700, file 0600, atomically); nothing is written until a load succeeded, and a
    // failure is not reported. Blocking.
    void save(const Map& map);
    // Reads the map, changes it and writes it back, as one step among the store's callers. False (and nothing
    // written) when the file cannot be read or does not decode. Blocking.
    bool update(const std::function<void(Map&)>& change);

private:
    std::mutex updating_;  // one read-change-write at a time
    std::mutex mutex_;
    std::filesystem::path url_;
    bool readable_ = false;
};

}  // namespace orvan
