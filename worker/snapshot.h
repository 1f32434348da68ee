#pragma once

// Folder snapshots: an immutable in-memory copy of the readable text files of one folder.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "worker/canonical_json.h"

namespace orvan::worker {

struct SourceFile {
    std::string text;    // the content, valid UTF-8
    std::string sha256;  // lowercase hex SHA-256 of the text
    bool operator==(const SourceFile&) const = default;
};

struct Snapshot {
    std::string source_id;
    std::string digest;
    std::vector<std::pair<std::string, SourceFile>> files;  // in capture order

    const SourceFile* find(std::string_view path) const;
    std::size_t bytes() const;  // total UTF-8 size of the texts
    Value manifest() const;     // {source_id, digest, file_count}
    bool operator==(const Snapshot&) const = default;
};

// Lowercase hex SHA-256 of the [path, sha256] pairs in ascending path order, as compact ASCII JSON.
std::string snapshot_digest(const std::vector<std::pair<std::string, SourceFile>>& files);

// Names never entered or read (folders and files alike).
bool excluded(std::string_view name);

struct CaptureLimits {
    std::size_t max_files = 100'000;
    std::size_t max_bytes = 536'870'912;
    std::size_t max_file_bytes = 2'097'152;
};

// The most bytes of one ".gitignore" file.
inline constexpr std::size_t kGitignoreBytes = 65'536;

// Reads one file relative to an open folder without following a link. Nothing when the file is not a
// regular file, is larger than `maximum`, holds a NUL or is not UTF-8. Throws SourceError "SOURCE_CHANGED"
// when the file changed during the read, SystemError when it cannot be opened or examined.
std::optional<std::string> read_at(int directory, const char* name, std::size_t maximum);

// Called by read_at between reading a file and taking its status again (tests change files there).
void set_read_hook(std::function<void(int directory, const char* name)> hook);

// Walks the folder and returns its snapshot. Throws SystemError when the root cannot be opened, otherwise
// SourceError "SOURCE_UNAVAILABLE", "SOURCE_CHANGED" or "SOURCE_LIMIT". A ".gitignore" that cannot be read
// as rules (too large, binary, not UTF-8, not a regular file) fails the capture with "SOURCE_UNAVAILABLE"
// rather than letting the files it hides in.
Snapshot capture(const std::string& root, const std::string& source_id, CaptureLimits limits = {},
                 const std::function<void(std::size_t)>& progress = {});

// Counts the regular files a capture would look at, reading only ".gitignore" files, stopping at `limit`.
// System errors are thrown as SystemError; unreadable rules as SourceError "SOURCE_UNAVAILABLE".
std::size_t estimate(const std::string& root, std::size_t limit);

}  // namespace orvan::worker
