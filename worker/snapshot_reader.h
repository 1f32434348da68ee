#pragma once

// A captured folder snapshot as the source tools read it.

#include <map>
#include <memory>

#include "worker/ai/source_tools.h"
#include "worker/snapshot.h"

namespace orvan::worker {

class SnapshotFiles final : public SnapshotReader {
public:
    explicit SnapshotFiles(Snapshot snapshot);

    const std::string& source_id() const override { return snapshot_.source_id; }
    const std::string& digest() const override { return snapshot_.digest; }
    std::size_t file_count() const override { return snapshot_.files.size(); }
    std::vector<std::string> sorted_paths() const override;
    std::optional<File> file(std::string_view path) const override;

    const Snapshot& snapshot() const { return snapshot_; }

private:
    Snapshot snapshot_;
    std::map<std::string_view, const SourceFile*> by_path_;  // UTF-8 byte order is code point order
};

// The readers of the accepted snapshots, in their order.
std::vector<std::shared_ptr<const SnapshotReader>> snapshot_readers(std::vector<Snapshot> snapshots);

}  // namespace orvan::worker
