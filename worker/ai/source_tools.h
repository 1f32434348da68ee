#pragma once

// Read-only tools over the accepted folder snapshots of one question: list the files, search for literal
// text, read a range of lines. Each call names its snapshot by source id and digest; every result, the
// number of calls and the total output are bounded; every line range actually read is kept as evidence.

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvan::worker {

// What the tools read of a snapshot. The journal's snapshots implement it.
class SnapshotReader {
public:
    // Views that stay valid as long as the reader: the tools keep them between calls.
    struct File {
        std::string_view text;    // the file's UTF-8 text
        std::string_view sha256;  // lowercase hex of the text's bytes
    };

    virtual ~SnapshotReader() = default;
    virtual const std::string& source_id() const = 0;
    virtual const std::string& digest() const = 0;
    virtual std::size_t file_count() const = 0;
    // Every path, in ascending code point order.
    virtual std::vector<std::string> sorted_paths() const = 0;
    virtual std::optional<File> file(std::string_view path) const = 0;
};

// The text split at every Unicode line boundary (LF, CR, CR LF, VT, FF, U+001C to U+001E, U+0085, U+2028,
// U+2029); a boundary at the very end starts no further line.
std::vector<std::string_view> split_lines(std::string_view text);

// The full default case folding of `text`, the same bytes as text::foldCase, in one pass: ASCII eight bytes at a
// time, two-byte characters from a table, others through ICU only when they change under folding.
std::string fold_case(std::string_view text);

// True when `text` is UTF-8 and folding it only lowercases its ASCII letters.
bool folds_as_ascii(std::string_view text);

// Where `query` (folded) first occurs from `from` on in `text` with its ASCII letters lowercased; npos if nowhere.
std::size_t find_ascii_insensitive(std::string_view text, std::string_view query, std::size_t from = 0);

class SourceTools {
public:
    static constexpr std::size_t kMaxCalls = 40;
    static constexpr std::size_t kMaxOutput = 524'288;

    explicit SourceTools(std::vector<std::shared_ptr<const SnapshotReader>> snapshots);
    ~SourceTools();

    // Runs one tool; throws SourceError with the tool's code.
    nlohmann::ordered_json call(std::string_view name, const nlohmann::json& arguments);

    std::size_t calls() const { return calls_; }
    std::size_t output() const { return output_; }
    // The line ranges read, in order.
    const std::vector<nlohmann::ordered_json>& evidence() const { return evidence_; }

private:
    struct Folded;
    struct LinePlan;
    Folded& folded(const SnapshotReader& snapshot, const std::string& path, std::string_view text);
    nlohmann::ordered_json read_file(const SnapshotReader& snapshot, const nlohmann::json& arguments);
    nlohmann::ordered_json list_or_search(const SnapshotReader& snapshot, bool search, const nlohmann::json& arguments);

    std::map<std::string, std::shared_ptr<const SnapshotReader>, std::less<>> snapshots_;
    std::size_t calls_ = 0;
    std::size_t output_ = 0;
    std::vector<nlohmann::ordered_json> evidence_;
    std::map<std::pair<std::string, std::string>, std::unique_ptr<Folded>> folded_files_;
};

}  // namespace orvan::worker
