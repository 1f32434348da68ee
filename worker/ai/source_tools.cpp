#include "worker/ai/source_tools.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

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

namespace {

// The folding of one character as UTF-8; false when it does not fit `out` (then text::foldCase handles the text).
bool fold_scalar(UChar32 c, std::string& out) {
    UChar source[2];
    std::int32_t length = 0;
    U16_APPEND_UNSAFE(source, length, c);
    UChar folded[16];
    UErrorCode status = U_ZERO_ERROR;
    const std::int32_t units = u_strFoldCase(folded, 16, source, length, U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status) || units > 16) return false;
    for (std::int32_t k = 0; k < units;) {
        UChar32 scalar;
        U16_NEXT_UNSAFE(folded, k, scalar);
        char bytes[4];
        std::int32_t n = 0;
        U8_APPEND_UNSAFE(bytes, n, scalar);
        out.append(bytes, static_cast<std::size_t>(n));
    }
    return true;
}

// The foldings of U+0000 to U+07FF (ASCII and the two-byte characters: Latin, Greek, Cyrillic, Hebrew, Arabic...),
// and which characters of the basic plane folding changes (ICU's "changes when casefolded" property compares
// decomposed forms, so it misses characters such as U+1E96 that fold to their own decomposition).
struct Folds {
    static constexpr std::uint8_t kLonger = 0xFF;  // the folding is longer than eight bytes: folded through ICU
    std::array<std::uint64_t, 0x800> bytes{};      // the folding's UTF-8, zero beyond its size
    std::array<std::uint8_t, 0x800> sizes{};
    std::bitset<0x10000> changes;
    Folds() {
        std::string folded;
        for (UChar32 c = 0; c < 0x10000; ++c) {
            if (U_IS_SURROGATE(c)) continue;
            folded.clear();
            char own[4];
            std::int32_t n = 0;
            U8_APPEND_UNSAFE(own, n, c);
            const bool known = fold_scalar(c, folded);
            changes[static_cast<std::size_t>(c)] = !known || folded != std::string_view(own, n);
            if (c >= 0x800) continue;
            const auto at = static_cast<std::size_t>(c);
            if (!known || folded.size() > sizeof bytes[at]) {
                sizes[at] = kLonger;
                continue;
            }
            sizes[at] = static_cast<std::uint8_t>(folded.size());
            std::memcpy(&bytes[at], folded.data(), folded.size());
        }
    }
};

const Folds& folds() {
    static const Folds folds;
    return folds;
}

// Lowercases eight ASCII bytes (no byte has its high bit set, so no addition carries into the next byte).
std::uint64_t lower_ascii8(std::uint64_t w) {
    constexpr std::uint64_t ones = 0x0101010101010101ull, high = 0x8080808080808080ull;
    const std::uint64_t at_least_a = w + ones * (0x80 - 'A');
    const std::uint64_t beyond_z = w + ones * (0x80 - 'Z' - 1);
    return w | (((at_least_a ^ beyond_z) & high) >> 2);
}

// True when the character folds to itself (for the characters fold_case does not take from the two-byte table).
bool folds_to_itself(const Folds& table, UChar32 scalar) {
    return scalar < 0x10000 ? !table.changes[static_cast<std::size_t>(scalar)]
                            : u_foldCase(scalar, U_FOLD_CASE_DEFAULT) == scalar;
}

}  // namespace

bool folds_as_ascii(std::string_view text) {
    const auto& table = folds();
    const char* in = text.data();
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        while (i + 8 <= size) {
            std::uint64_t w;
            std::memcpy(&w, in + i, 8);
            if (w & 0x8080808080808080ull) break;
            i += 8;
        }
        if (i >= size) break;
        if (static_cast<unsigned char>(in[i]) < 0x80) {
            ++i;
            continue;
        }
        UChar32 scalar = 0;
        U8_NEXT(in, i, size, scalar);
        if (scalar < 0) return false;
        if (!folds_to_itself(table, scalar)) return false;
    }
    return true;
}

namespace {

// Where `query` first occurs from `from` on in `text`, comparing ASCII letters without case when `ascii_case`.
template <bool ascii_case>
std::size_t find_from(std::string_view text, std::string_view query, std::size_t from) {
    const std::size_t m = query.size();
    const std::size_t size = text.size();
    if (m == 0) return from <= size ? from : std::string_view::npos;
    if (from > size || size - from < m) return std::string_view::npos;
    const auto* t = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto* q = reinterpret_cast<const std::uint8_t*>(query.data());
    const auto matches = [&](std::size_t at) {
        for (std::size_t k = 0; k < m; ++k)
            if ((ascii_case ? text::asciiLowercase(text[at + k]) : text[at + k]) != query[k]) return false;
        return true;
    };
    std::size_t i = from;
#if defined(__SSE2__)
    // Candidates where the first and the last byte of the query both match, sixteen positions at a time. Without
    // case a lowercase letter q matches b exactly when (b | 0x20) == q; other bytes match only themselves.
    const auto letter = [](std::uint8_t c) { return ascii_case && c >= 'a' && c <= 'z'; };
    const __m128i first = _mm_set1_epi8(static_cast<char>(q[0]));
    const __m128i last = _mm_set1_epi8(static_cast<char>(q[m - 1]));
    const __m128i first_case = _mm_set1_epi8(letter(q[0]) ? 0x20 : 0);
    const __m128i last_case = _mm_set1_epi8(letter(q[m - 1]) ? 0x20 : 0);
    while (i + m - 1 + 16 <= size) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i + m - 1));
        const __m128i hit = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, first_case), first),
                                          _mm_cmpeq_epi8(_mm_or_si128(b, last_case), last));
        auto bits = static_cast<unsigned>(_mm_movemask_epi8(hit));
        while (bits != 0) {
            const auto k = static_cast<std::size_t>(__builtin_ctz(bits));
            if (matches(i + k)) return i + k;
            bits &= bits - 1;
        }
        i += 16;
    }
#endif
    for (; i + m <= size; ++i)
        if (matches(i)) return i;
    return std::string_view::npos;
}

}  // namespace

std::size_t find_ascii_insensitive(std::string_view text, std::string_view query, std::size_t from) {
    return find_from<true>(text, query, from);
}

std::string fold_case(std::string_view text) {
    const auto& table = folds();
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::string out;
    out.resize(size + size / 8 + 64);  // folding rarely grows the text; the buffer grows when it does
    std::size_t n = 0;
    std::string scratch;
    const auto room = [&](std::size_t more) {
        if (n + more > out.size()) out.resize(std::max(out.size() * 2, n + more));
    };
    std::size_t i = 0;
    while (i < size) {
        // Runs of ASCII, eight bytes at a time.
        std::uint64_t w;
        while (i + 8 <= size && (std::memcpy(&w, in + i, 8), (w & 0x8080808080808080ull) == 0)) {
            room(8);
            w = lower_ascii8(w);
            std::memcpy(out.data() + n, &w, 8);
            n += 8;
            i += 8;
        }
        if (i >= size) break;
        room(16);  // a step writes at most sixteen bytes, but for a character folded through ICU
        // The ASCII bytes ahead (up to seven), lowercased together, then one character from the table: the steps
        // take the same path whichever mix of ASCII and two-byte characters the text holds.
        if (i + 8 <= size) {
            const std::uint64_t high = w & 0x8080808080808080ull;
            const std::size_t ascii = high == 0 ? 8 : static_cast<std::size_t>(__builtin_ctzll(high)) / 8;
            const std::uint64_t keep = ascii == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * ascii)) - 1;
            w = lower_ascii8(w & keep);
            std::memcpy(out.data() + n, &w, 8);
            n += ascii;
            i += ascii;
            if (i >= size) break;
        }
        const unsigned c0 = in[i];
        const unsigned c1 = i + 1 < size ? in[i + 1] : 0;
        const bool two = c0 - 0xC2u <= 0xDFu - 0xC2u && (c1 & 0xC0) == 0x80;
        const std::size_t scalar = two ? (c0 & 0x1F) << 6 | (c1 & 0x3F) : c0;
        if ((c0 < 0x80 || two) && table.sizes[scalar] != Folds::kLonger) {
            std::memcpy(out.data() + n, &table.bytes[scalar], 8);
            n += table.sizes[scalar];
            i += two ? 2 : 1;
            continue;
        }
        // Three-byte characters that fold to themselves (most of them) are copied.
        if ((c0 & 0xF0) == 0xE0 && i + 2 < size && (c1 & 0xC0) == 0x80 && (in[i + 2] & 0xC0) == 0x80) {
            const auto three = static_cast<UChar32>((c0 & 0x0F) << 12 | (c1 & 0x3F) << 6 | (in[i + 2] & 0x3F));
            if (three >= 0x800 && !U_IS_SURROGATE(three) && folds_to_itself(table, three)) {
                std::memcpy(out.data() + n, in + i, 3);
                n += 3;
                i += 3;
                continue;
            }
        }
        const std::size_t start = i;
        UChar32 other = 0;
        U8_NEXT(in, i, size, other);
        if (other < 0) return text::foldCase(text);  // not UTF-8: folded as text::foldCase repairs it
        if (folds_to_itself(table, other)) {
            std::memcpy(out.data() + n, in + start, i - start);
            n += i - start;
            continue;
        }
        scratch.clear();
        if (!fold_scalar(other, scratch)) return text::foldCase(text);
        room(scratch.size());
        std::memcpy(out.data() + n, scratch.data(), scratch.size());
        n += scratch.size();
    }
    out.resize(n);
    return out;
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    each_line(text, [&](std::size_t start, std::size_t end) { lines.push_back(text.substr(start, end - start)); });
    return lines;
}

// A file's case-folded text, and once a search has matched in it, its lines and the folded lines' starts.
// Folding maps no character onto a line boundary and every boundary onto itself, so folded line n is the
// fold of line n. Most texts fold by lowercasing their ASCII letters alone: those are searched where they are,
// comparing ASCII letters without case, and only the others are folded into a copy.
struct SourceTools::Folded {
    std::string copy;
    std::string_view text;    // `copy`, or the file's own text when `ascii_case`
    bool ascii_case = false;  // folding the text only lowercases its ASCII letters
    bool indexed = false;
    std::vector<std::string_view> lines;
    std::vector<std::size_t> starts;

    std::size_t find(std::string_view query, std::size_t from) const {
        return ascii_case ? find_from<true>(text, query, from) : find_from<false>(text, query, from);
    }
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
        slot->ascii_case = folds_as_ascii(text);
        if (slot->ascii_case) {
            slot->text = text;
        } else {
            slot->copy = fold_case(text);
            slot->text = slot->copy;
        }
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
        query = fold_case(raw);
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
            const std::size_t at = f.find(query, from);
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
