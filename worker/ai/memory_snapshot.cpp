#include "worker/ai/memory_snapshot.h"

#include <openssl/sha.h>

#include "base/Encoding.h"

namespace orvan::worker {

MemorySnapshot::MemorySnapshot(std::string sourceId, std::string digest, const std::map<std::string, std::string>& files)
    : sourceId_(std::move(sourceId)), digest_(std::move(digest)) {
    for (const auto& [path, text] : files) {
        unsigned char hash[SHA256_DIGEST_LENGTH];
        SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), hash);
        files_[path] = Entry{text, hexEncode(std::string_view(reinterpret_cast<const char*>(hash), sizeof hash))};
    }
}

std::vector<std::string> MemorySnapshot::sorted_paths() const {
    std::vector<std::string> out;
    out.reserve(files_.size());
    for (const auto& [path, entry] : files_) out.push_back(path);
    return out;
}

std::optional<SnapshotReader::File> MemorySnapshot::file(std::string_view path) const {
    const auto it = files_.find(path);
    if (it == files_.end()) return std::nullopt;
    return File{it->second.text, it->second.sha256};
}

}  // namespace orvan::worker
