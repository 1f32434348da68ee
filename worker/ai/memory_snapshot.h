#pragma once

// A snapshot held as plain texts by path, for reading through the source tools: the digest is given by the
// caller, each file's sha256 is computed from its text.

#include <map>
#include <string>

#include "worker/ai/source_tools.h"

namespace orvan::worker {

class MemorySnapshot : public SnapshotReader {
public:
    MemorySnapshot(std::string source_id, std::string digest, const std::map<std::string, std::string>& files);

    const std::string& source_id() const override { return source_id_; }
    const std::string& digest() const override { return digest_; }
    std::size_t file_count() const override { return files_.size(); }
    std::vector<std::string> sorted_paths() const override;
    std::optional<File> file(std::string_view path) const override;

private:
    struct Entry {
        std::string text;
        std::string sha256;
    };
    std::string source_id_;
    std::string digest_;
    std::map<std::string, Entry, std::less<>> files_;  // UTF-8 byte order is code point order
};

}  // namespace orvan::worker
