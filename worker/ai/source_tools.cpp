#include "worker/ai/source_tools.h"

#include <algorithm>
#include <array>

#include "base/Text.h"
#include "worker/ai/measured_json.h"
#include "worker/ai/source_error.h"

namespace orvan::worker {

namespace {

using Ordered = nlohmann::ordered_json;
using Json = nlohmann::json;

constexpr std::size_t kMaxReadBytes = 24'000;
constexpr std::size_t kMaxLinesPerRead = 200;
constexpr std::size_t kPage = 50;
constexpr std::int64_t kMaxCursor = 1'000'000;
constexpr std::size_t kMaxResult = 32'768;
constexpr std::size_t kSearchLineCharacters = 240;

// The length of the line boundary at text[i], or 0 when none starts there.
std::size_t boundary_at(std::string_view text, std::size_t i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\r') return i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
    if (c == '\n' || c == 0x0B || c == 0x0C || c == 0x1C || c == 0x1D || c == 0x1E) return 1;
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) return 2;
    if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80) {
        const auto d = static_cast<unsigned char>(text[i + 2]);
        if (d == 0xA8 || d == 0xA9) return 3;
    }
    return 0;
}

std::string_view first_characters(std::string_view text, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (seen == count) return text.substr(0, i);
            ++seen;
        }
    }
    return text;
}

bool has_boundary(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        if (boundary_at(text, i) > 0) return true;
    return false;
}

// A whole number that is neither a boolean nor written as a fraction.
std::optional<std::int64_t> integer_argument(const Json& arguments, const char* name, std::int64_t fallback,
                                             bool& valid) {
    const auto it = arguments.find(name);
    valid = true;
    if (it == arguments.end()) return fallback;
    if (!it->is_number_integer()) {
        valid = false;
        return std::nullopt;
    }
    if (it->is_number_unsigned()) {
        const auto v = it->get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(INT64_MAX)) {
            valid = false;
            return std::nullopt;
        }
        return static_cast<std::int64_t>(v);
    }
    return it->get<std::int64_t>();
}

Ordered manifest(const SnapshotReader& snapshot) {
    Ordered out = Ordered::object();
    out["source_id"] = snapshot.source_id();
    out["digest"] = snapshot.digest();
    out["file_count"] = snapshot.file_count();
    return out;
}

const std::map<std::string_view, std::vector<std::string_view>, std::less<>>& allowed_members() {
    static const std::map<std::string_view, std::vector<std::string_view>, std::less<>> allowed = {
        {"list_files", {"cursor", "source_id", "snapshot_id"}},
        {"search_text", {"query", "cursor", "source_id", "snapshot_id"}},
        {"read_file", {"path", "start_line", "end_line", "source_id", "snapshot_id"}},
    };
    return allowed;
}

}  // namespace

namespace {

// Calls `line(start, end)` for every line of `text`.
template <class F>
void each_line(std::string_view text, F&& line) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = boundary_at(text, i);
        if (length == 0) {
            ++i;
            continue;
        }
        line(start, i);
        i += length;
        start = i;
    }
    if (start < text.size()) line(start, text.size());
}

// Where each line of `text` starts.
std::vector<std::size_t> line_starts(std::string_view text) {
    std::vector<std::size_t> starts;
    each_line(text, [&](std::size_t start, std::size_t) { starts.push_back(start); });
    return starts;
}

}  // namespace

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    each_line(text, [&](std::size_t start, std::size_t end) { lines.push_back(text.substr(start, end - start)); });
    return lines;
}

// A file's case-folded text, and once a search has matched in it, its lines and the folded lines' starts.
// Folding maps no character onto a line boundary and every boundary onto itself, so folded line n is the
// fold of line n.
struct SourceTools::Folded {
    std::string text;
    bool indexed = false;
    std::vector<std::string_view> lines;
    std::vector<std::size_t> starts;
};

SourceTools::SourceTools(std::vector<std::shared_ptr<const SnapshotReader>> snapshots) {
    for (auto& snapshot : snapshots) snapshots_[snapshot->source_id()] = std::move(snapshot);
}

SourceTools::~SourceTools() = default;

SourceTools::Folded& SourceTools::folded(const SnapshotReader& snapshot, const std::string& path,
                                         std::string_view text) {
    auto& slot = folded_files_[{snapshot.source_id(), path}];
    if (!slot) {
        slot = std::make_unique<Folded>();
        slot->text = text::foldCase(text);
    }
    return *slot;
}

Ordered SourceTools::call(std::string_view name, const Json& arguments) {
    ++calls_;
    if (calls_ > kMaxCalls) throw SourceError("TOOL_BUDGET");
    if (!arguments.is_object()) throw SourceError("INVALID_TOOL_ARGUMENTS");
    const auto tool = allowed_members().find(name);
    if (tool == allowed_members().end()) throw SourceError("TOOL_UNSUPPORTED");
    for (const auto& [member, value] : arguments.items()) {
        if (std::find(tool->second.begin(), tool->second.end(), member) == tool->second.end())
            throw SourceError("TOOL_UNSUPPORTED");
    }
    const auto source = arguments.find("source_id");
    const auto digest = arguments.find("snapshot_id");
    if (source == arguments.end() || !source->is_string() || digest == arguments.end() || !digest->is_string())
        throw SourceError("SOURCE_SCOPE_DENIED");
    const auto snapshot = snapshots_.find(source->get_ref<const std::string&>());
    if (snapshot == snapshots_.end() || snapshot->second->digest() != digest->get_ref<const std::string&>())
        throw SourceError("SOURCE_SCOPE_DENIED");

    Ordered result = name == "read_file" ? read_file(*snapshot->second, arguments)
                                         : list_or_search(*snapshot->second, name == "search_text", arguments);
    const std::size_t size = measured_json(result).size();
    output_ += size;
    if (size > kMaxResult || output_ > kMaxOutput) throw SourceError("TOOL_OUTPUT_LIMIT");
    return result;
}

Ordered SourceTools::read_file(const SnapshotReader& snapshot, const Json& arguments) {
    const auto path = arguments.find("path");
    if (path == arguments.end() || !path->is_string()) throw SourceError("FILE_UNAVAILABLE");
    const std::string& file_path = path->get_ref<const std::string&>();
    const auto file = snapshot.file(file_path);
    if (!file) throw SourceError("FILE_UNAVAILABLE");

    bool start_valid = false;
    bool end_valid = false;
    const auto start = integer_argument(arguments, "start_line", 1, start_valid);
    const auto end = integer_argument(arguments, "end_line", 100, end_valid);
    if (!start_valid || !end_valid || *start < 1 || *end < *start ||
        *end > *start + static_cast<std::int64_t>(kMaxLinesPerRead) - 1)
        throw SourceError("LINE_RANGE_INVALID");

    const auto lines = split_lines(file->text);
    const auto total = static_cast<std::int64_t>(lines.size());
    std::string text;
    std::size_t bytes = 0;
    std::int64_t kept = 0;
    for (std::int64_t n = *start; n <= std::min(*end, total); ++n) {
        const std::string_view line = lines[static_cast<std::size_t>(n - 1)];
        if (bytes + line.size() + 1 > kMaxReadBytes) break;
        bytes += line.size() + 1;
        if (kept > 0) text.push_back('\n');
        text.append(line);
        ++kept;
    }
    const std::int64_t last = *start + kept - 1;
    const bool truncated = last < std::min(*end, total);
    Ordered result = manifest(snapshot);
    result["path"] = file_path;
    result["sha256"] = std::string(file->sha256);
    result["start_line"] = *start;
    result["end_line"] = last;
    result["text"] = std::move(text);
    result["truncated"] = truncated;
    result["total_lines"] = total;
    result["eof"] = last >= total;
    if (kept > 0) {
        Ordered entry = manifest(snapshot);
        entry["path"] = file_path;
        entry["sha256"] = std::string(file->sha256);
        entry["start_line"] = *start;
        entry["end_line"] = last;
        entry["truncated"] = truncated;
        evidence_.push_back(std::move(entry));
    }
    return result;
}

Ordered SourceTools::list_or_search(const SnapshotReader& snapshot, bool search, const Json& arguments) {
    bool cursor_valid = false;
    const auto cursor = integer_argument(arguments, "cursor", 0, cursor_valid);
    if (!cursor_valid || *cursor < 0 || *cursor > kMaxCursor) throw SourceError("CURSOR_INVALID");
    std::string query;
    if (search) {
        const auto it = arguments.find("query");
        if (it == arguments.end() || !it->is_string()) throw SourceError("QUERY_INVALID");
        const std::string& raw = it->get_ref<const std::string&>();
        const std::size_t length = text::scalarCount(raw);
        if (length < 1 || length > 500) throw SourceError("QUERY_INVALID");
        query = text::foldCase(raw);
    }

    Ordered items = Ordered::array();
    const auto skip = static_cast<std::size_t>(*cursor);
    std::size_t seen = 0;
    bool more = false;
    // Takes one record; false once a record beyond the page shows that there are more.
    const auto take = [&](Ordered record) {
        if (seen++ < skip) return true;
        if (items.size() == kPage) {
            more = true;
            return false;
        }
        items.push_back(std::move(record));
        return true;
    };
    const bool searchable = !search || !has_boundary(query);
    for (const std::string& path : snapshot.sorted_paths()) {
        if (!search) {
            Ordered record = Ordered::object();
            record["path"] = path;
            if (!take(std::move(record))) break;
            continue;
        }
        if (!searchable) break;
        const auto file = snapshot.file(path);
        if (!file) continue;
        Folded& f = folded(snapshot, path, file->text);
        std::size_t from = 0;
        bool stop = false;
        while (!stop) {
            const std::size_t at = f.text.find(query, from);
            if (at == std::string::npos) break;
            if (!f.indexed) {
                f.lines = split_lines(file->text);
                f.starts = line_starts(f.text);
                f.indexed = true;
            }
            // The query holds no line boundary, so a match lies within one line.
            const auto line =
                static_cast<std::size_t>(std::upper_bound(f.starts.begin(), f.starts.end(), at) - f.starts.begin()) - 1;
            Ordered record = Ordered::object();
            record["path"] = path;
            record["line"] = line + 1;
            record["text"] = std::string(first_characters(f.lines[line], kSearchLineCharacters));
            record["sha256"] = std::string(file->sha256);
            if (!take(std::move(record))) stop = true;
            from = line + 1 < f.starts.size() ? f.starts[line + 1] : f.text.size();
        }
        if (stop) break;
    }
    Ordered result = manifest(snapshot);
    result["items"] = std::move(items);
    result["next_cursor"] = more ? Ordered(*cursor + static_cast<std::int64_t>(kPage)) : Ordered();
    return result;
}

}  // namespace orvan::worker
