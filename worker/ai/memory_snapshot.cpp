/*
 * Keeps the files of a snapshot in memory and serves them by path. Everything is filled in by the
 * constructor and only read afterwards, so the hashes stay in step with the texts.
 */
#include "worker/ai/memory_snapshot.h"

#include "worker/ai/sha256.h"

namespace orvan::worker {

MemorySnapshot::MemorySnapshot(std::string source_id, std::string digest,
                               const std::map<std::string, std::string>& files)
    : source_id_(std::move(source_id)), digest_(std::move(digest)) {
    for (const auto& [path, text] : files) {
        // Hashed once here, so file() does no hashing.
        files_[path] = Entry{text, sha256_hex(text)};
    }
}

std::vector<std::string> MemorySnapshot::sorted_paths() const {
    std::vector<std::string> out;
    out.reserve(files_.size());
    for (const auto& [path, entry] : files_) out.push_back(path);
    return out;
}

// An unknown path gives nullopt, which keeps it apart from an empty file.
std::optional<SnapshotReader::File> MemorySnapshot::file(std::string_view path) const {
    const auto it = files_.find(path);
    if (it == files_.end()) return std::nullopt;
    return File{it->second.text, it->second.sha256};
}

}  // namespace orvan::worker
