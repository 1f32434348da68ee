/*
 * Wraps a captured snapshot so that its files can be listed in sorted path order and looked up by
 * path.
 */
#include "worker/snapshot_reader.h"

namespace orvan::worker {

SnapshotFiles::SnapshotFiles(Snapshot snapshot) : snapshot_(std::move(snapshot)) {
    // The index holds views of the path strings and pointers into snapshot_.files, so that vector
    // must stay unchanged once the index is built. For a repeated path the first file wins.
    for (const auto& [path, file] : snapshot_.files) by_path_.emplace(path, &file);
}

std::vector<std::string> SnapshotFiles::sorted_paths() const {
    std::vector<std::string> paths;
    paths.reserve(by_path_.size());
    for (const auto& entry : by_path_) paths.emplace_back(entry.first);
    return paths;
}

std::optional<SnapshotReader::File> SnapshotFiles::file(std::string_view path) const {
    const auto it = by_path_.find(path);
    if (it == by_path_.end()) return std::nullopt;
    return File{it->second->text, it->second->sha256};
}

std::vector<std::shared_ptr<const SnapshotReader>> snapshot_readers(std::vector<Snapshot> snapshots) {
    std::vector<std::shared_ptr<const SnapshotReader>> readers;
    readers.reserve(snapshots.size());
    for (auto& snapshot : snapshots) readers.push_back(std::make_shared<SnapshotFiles>(std::move(snapshot)));
    return readers;
}

}  // namespace orvan::worker
