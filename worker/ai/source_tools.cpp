#include "worker/ai/source_tools.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <optional>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <unicode/uchar.h>
#include <unicode/uniset.h>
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
constexpr std::size_t kAnchorSample = 256 * 1024;  // bytes of text that choose a search's primary anchor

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

namespace {

// fold_case into `out`, reusing its storage.
void fold_case_into(std::string_view text, std::string& out) {
    const auto& table = folds();
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    if (out.size() < size + size / 8 + 64) out.resize(size + size / 8 + 64);  // folding rarely grows the text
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
        if (other < 0) {  // not UTF-8: folded as text::foldCase repairs it
            out = text::foldCase(text);
            return;
        }
        if (folds_to_itself(table, other)) {
            std::memcpy(out.data() + n, in + start, i - start);
            n += i - start;
            continue;
        }
        scratch.clear();
        if (!fold_scalar(other, scratch)) {
            out = text::foldCase(text);
            return;
        }
        room(scratch.size());
        std::memcpy(out.data() + n, scratch.data(), scratch.size());
        n += scratch.size();
    }
    out.resize(n);
}

}  // namespace

std::string fold_case(std::string_view text) {
    std::string out;
    fold_case_into(text, out);
    return out;
}

namespace {

// How often a byte turns up in text, roughly (per thousand bytes of mixed prose, code and notes): letters count
// both cases. Only the order matters: a search looks first for the bytes its query cannot match without.
double byte_frequency(std::uint8_t b, bool either_case) {
    static constexpr double letters[26] = {82, 15, 28, 43, 127, 22, 20, 61, 70, 2, 8, 40, 24,
                                           67, 75, 19, 1,  60, 63, 91, 28, 10, 24, 2, 20, 1};
    if (b >= 'a' && b <= 'z') return letters[b - 'a'] * (either_case ? 1.0 : 0.9);
    if (b >= 'A' && b <= 'Z') return letters[b - 'A'] * 0.1;
    if (b == ' ') return 150;
    if (b >= '0' && b <= '9') return 5;
    if (b == '.' || b == ',' || b == '\t' || b == '_' || b == '-' || b == '(' || b == ')') return 10;
    if (b < 0x20 || b == 0x7F) return 0.5;
    if (b < 0x80) return 3;
    if (b == 0xC3 || (b >= 0xCE && b <= 0xD1)) return 40;  // the leading bytes of Latin-1, Greek and Cyrillic letters
    if (b <= 0xBF) return 8;                                // continuation bytes
    if (b <= 0xDF) return 4;
    if (b <= 0xEF) return b == 0xE2 ? 8 : 4;
    return 1;
}

// Bytes of which a line must hold one: `bytes[k]`, or with `case_bits[k]` 0x20 also its other ASCII case.
struct Anchor {
    static constexpr std::size_t kMax = 4;
    std::array<std::uint8_t, kMax> bytes{};
    std::array<std::uint8_t, kMax> case_bits{};
    std::size_t count = 0;
    double frequency = 0;
    std::size_t before = 0;  // the most bytes of the folded query before the character, and after it
    std::size_t after = 0;
    std::string character;   // the character, as UTF-8
    std::uint64_t character_bytes = 0;  // the same bytes, zero beyond them (as Folds::bytes holds a folding)
    std::size_t first = 0;   // the query's bytes before the first place it holds the character
};

// For every character that some other character's folding holds, those other characters.
struct FoldSources {
    std::unordered_map<char32_t, std::vector<char32_t>> of;
    bool complete = true;  // false when a folding could not be taken: then no anchor is trusted
    FoldSources() {
        const auto& table = folds();
        std::string folded;
        const auto add = [&](UChar32 c) {
            if (U_IS_SURROGATE(c) || folds_to_itself(table, c)) return;
            folded.clear();
            if (!fold_scalar(c, folded)) {
                complete = false;
                return;
            }
            for (std::size_t i = 0, n = folded.size(); i < n;) {
                UChar32 part = 0;
                U8_NEXT_UNSAFE(folded.data(), i, part);
                auto& sources = of[static_cast<char32_t>(part)];
                if (sources.empty() || sources.back() != static_cast<char32_t>(c))
                    sources.push_back(static_cast<char32_t>(c));
            }
        };
        for (UChar32 c = 0; c < 0x10000; ++c) add(c);
        // Beyond the basic plane no character has a decomposition that folding changes, so the characters that
        // "change when casefolded" are those whose folding differs from them.
        icu::UnicodeSet changing;
        UErrorCode status = U_ZERO_ERROR;
        changing.applyIntPropertyValue(UCHAR_CHANGES_WHEN_CASEFOLDED, 1, status);
        if (U_FAILURE(status)) {
            complete = false;
            return;
        }
        for (std::int32_t r = 0; r < changing.getRangeCount(); ++r)
            for (UChar32 c = std::max<UChar32>(changing.getRangeStart(r), 0x10000); c <= changing.getRangeEnd(r); ++c)
                add(c);
    }
};

const FoldSources& fold_sources() {
    static const FoldSources sources;
    return sources;
}

std::uint8_t lower_letter(std::uint8_t b) { return b >= 'A' && b <= 'Z' ? b | 0x20 : b; }

bool anchor_holds(const Anchor& anchor, std::uint8_t b) {
    for (std::size_t k = 0; k < anchor.count; ++k)
        if ((b | anchor.case_bits[k]) == anchor.bytes[k]) return true;
    return false;
}

// The bytes that every text folding into one holding `c` (a folded character) holds one of: one byte of `c`
// itself and of each character that folds into something holding `c`, picked to cover them all with as few and
// as rare bytes as can be. None when that takes more than Anchor::kMax bytes, and for U+FFFD, which the folding
// of any byte that is not UTF-8 gives.
std::optional<Anchor> anchor_for(char32_t c) {
    const auto& table = fold_sources();
    if (!table.complete || c == 0xFFFD) return std::nullopt;
    std::vector<std::string> sources;
    sources.push_back(text::fromScalar(c));
    if (const auto it = table.of.find(c); it != table.of.end())
        for (const char32_t other : it->second) sources.push_back(text::fromScalar(other));
    Anchor anchor;
    std::vector<bool> covered(sources.size(), false);
    for (;;) {
        // The byte that covers the most sources left for its frequency (greedy set cover).
        double best_cost = 0;
        std::uint8_t best = 0;
        std::uint8_t best_case = 0;
        bool any = false;
        for (std::size_t s = 0; s < sources.size(); ++s) {
            if (covered[s]) continue;
            for (const char ch : sources[s]) {
                const auto b = lower_letter(static_cast<std::uint8_t>(ch));
                const std::uint8_t case_bit = b >= 'a' && b <= 'z' ? 0x20 : 0;
                std::size_t gain = 0;
                for (std::size_t t = 0; t < sources.size(); ++t) {
                    if (covered[t]) continue;
                    for (const char other : sources[t]) {
                        if ((static_cast<std::uint8_t>(other) | case_bit) == b) {
                            ++gain;
                            break;
                        }
                    }
                }
                const double cost = byte_frequency(b, case_bit != 0) / static_cast<double>(gain);
                if (!any || cost < best_cost) {
                    any = true;
                    best_cost = cost;
                    best = b;
                    best_case = case_bit;
                }
            }
        }
        if (!any) return anchor;
        if (anchor.count == Anchor::kMax) return std::nullopt;
        anchor.bytes[anchor.count] = best;
        anchor.case_bits[anchor.count] = best_case;
        ++anchor.count;
        anchor.frequency += byte_frequency(best, best_case != 0);
        for (std::size_t s = 0; s < sources.size(); ++s) {
            for (const char ch : sources[s]) {
                if ((static_cast<std::uint8_t>(ch) | best_case) == best) {
                    covered[s] = true;
                    break;
                }
            }
        }
    }
}

// Where a byte of `anchor` first occurs from `from` on in `text`, or npos.
std::size_t find_anchor(std::string_view text, const Anchor& anchor, std::size_t from) {
    const auto* t = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = from;
#if defined(__SSE2__)
    __m128i bytes[Anchor::kMax];
    __m128i case_bits[Anchor::kMax];
    for (std::size_t k = 0; k < anchor.count; ++k) {
        bytes[k] = _mm_set1_epi8(static_cast<char>(anchor.bytes[k]));
        case_bits[k] = _mm_set1_epi8(static_cast<char>(anchor.case_bits[k]));
    }
    const auto hits = [&](const __m128i v) {
        __m128i hit = _mm_cmpeq_epi8(_mm_or_si128(v, case_bits[0]), bytes[0]);
        for (std::size_t k = 1; k < anchor.count; ++k)
            hit = _mm_or_si128(hit, _mm_cmpeq_epi8(_mm_or_si128(v, case_bits[k]), bytes[k]));
        return static_cast<unsigned>(_mm_movemask_epi8(hit));
    };
    for (; i + 32 <= size; i += 32) {
        const unsigned low = hits(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i)));
        const unsigned high = hits(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i + 16)));
        if ((low | high) != 0) return i + static_cast<std::size_t>(__builtin_ctz(low | high << 16));
    }
#endif
    for (; i < size; ++i)
        if (anchor_holds(anchor, t[i])) return i;
    return std::string_view::npos;
}

// True when text[i] is the last byte of a line boundary.
bool ends_boundary(std::string_view text, std::size_t i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n' || c == '\r' || c == 0x0B || c == 0x0C || c == 0x1C || c == 0x1D || c == 0x1E) return true;
    if (c == 0x85) return i >= 1 && static_cast<unsigned char>(text[i - 1]) == 0xC2;
    if (c == 0xA8 || c == 0xA9)
        return i >= 2 && static_cast<unsigned char>(text[i - 1]) == 0x80 &&
               static_cast<unsigned char>(text[i - 2]) == 0xE2;
    return false;
}

#if defined(__SSE2__)
// The positions among sixteen bytes that may end a line boundary: LF to CR, U+001C to U+001E, and the last bytes
// of U+0085, U+2028 and U+2029 (which ends_boundary confirms).
unsigned boundary_bytes(const std::uint8_t* at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i controls = _mm_sub_epi8(v, _mm_set1_epi8(0x0A));
    const __m128i separators = _mm_sub_epi8(v, _mm_set1_epi8(0x1C));
    const __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(controls, _mm_set1_epi8(3)), controls),
                     _mm_cmpeq_epi8(_mm_min_epu8(separators, _mm_set1_epi8(2)), separators)),
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0x85))),
                     _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(1)), _mm_set1_epi8(static_cast<char>(0xA9)))));
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
}
#endif

// Where the line that holds text[at] starts, given that a line starts at `floor` (at or before `at`).
std::size_t line_start(std::string_view text, std::size_t floor, std::size_t at) {
    std::size_t i = at;  // text[floor, i) is left to look at, backwards
#if defined(__SSE2__)
    const auto* t = reinterpret_cast<const std::uint8_t*>(text.data());
    while (i >= floor + 16) {
        unsigned bits = boundary_bytes(t + i - 16);
        while (bits != 0) {
            const std::size_t k = i - 16 + static_cast<std::size_t>(31 - __builtin_clz(bits));
            if (ends_boundary(text, k)) return k + 1;
            bits &= ~(1u << (k - (i - 16)));
        }
        i -= 16;
    }
#endif
    while (i > floor && !ends_boundary(text, i - 1)) --i;
    return i;
}

// Where the line that starts at `start` ends, and the size of the boundary there (0 at the end of the text).
std::pair<std::size_t, std::size_t> line_end(std::string_view text, std::size_t start) {
    // The boundary's first byte, from its last: a line starts at `start`, so a boundary ending in it starts in it.
    const auto ending_at = [&](std::size_t k) {
        const auto c = static_cast<unsigned char>(text[k]);
        const std::size_t first = c == 0x85 ? k - 1 : c >= 0xA8 ? k - 2 : k;
        return std::pair{first, boundary_at(text, first)};
    };
    std::size_t i = start;
#if defined(__SSE2__)
    const auto* t = reinterpret_cast<const std::uint8_t*>(text.data());
    for (; i + 16 <= text.size(); i += 16) {
        for (unsigned bits = boundary_bytes(t + i); bits != 0; bits &= bits - 1) {
            const std::size_t k = i + static_cast<std::size_t>(__builtin_ctz(bits));
            if (ends_boundary(text, k)) return ending_at(k);
        }
    }
#endif
    for (; i < text.size(); ++i)
        if (ends_boundary(text, i)) return ending_at(i);
    return {text.size(), 0};
}

bool is_boundary_character(UChar32 c) {
    return c == '\n' || c == '\r' || c == 0x0B || c == 0x0C || c == 0x1C || c == 0x1D || c == 0x1E || c == 0x85 ||
           c == 0x2028 || c == 0x2029;
}

// At least how many bytes the folding of `c` takes.
std::size_t least_folded_size(const Folds& table, UChar32 c) {
    return c < 0x800 && table.sizes[static_cast<std::size_t>(c)] != Folds::kLonger
               ? table.sizes[static_cast<std::size_t>(c)]
               : 1;
}

enum class Verdict { absent, present, unknown };

// The character that holds text[at], at `[start, end)`; `known` is false when text[at] is not part of UTF-8.
struct Character {
    std::size_t start = 0;
    std::size_t end = 0;
    UChar32 scalar = 0;
    bool known = false;
};

inline Character character_at(std::string_view text, std::size_t at) {
    const auto* t = reinterpret_cast<const std::uint8_t*>(text.data());
    std::size_t start = at;
    while (start > 0 && at - start < 3 && (t[start] & 0xC0) == 0x80) --start;
    std::size_t end = start;
    UChar32 c = 0;
    U8_NEXT(t, end, text.size(), c);
    return {start, end, c, c >= 0 && end > at};
}

}  // namespace

// How a folded query is looked for in a text that folding changes beyond ASCII. Every character the query holds
// comes, in the text, from itself or from a character whose folding holds it, and each of those holds a byte of
// that character's anchor. So each byte of the primary anchor (the rarest) is a place where the query may
// match: the text around it, as far as the query reaches on either side within its line, is folded and searched.
// That answers for every match taking a character from there, unless the text there is not UTF-8; then the whole
// line is folded and searched, if it holds a byte of every other anchor too. A folding maps no character onto a
// line boundary and each boundary onto itself, and folds each character (or each byte that is not UTF-8) on its
// own, so the folding of a piece of a line, cut between characters, is that piece of the text's folding.
struct SourceTools::LinePlan {
    std::string query;
    std::vector<Anchor> anchors;  // rarest first; empty when the query has no character to anchor on
    std::string scratch;          // the folded piece, reused

    explicit LinePlan(std::string folded_query) : query(std::move(folded_query)) {
        std::vector<char32_t> seen;
        for (std::size_t i = 0, n = query.size(); i < n;) {
            const std::size_t at = i;
            UChar32 c = 0;
            U8_NEXT(query.data(), i, n, c);
            if (c < 0 || std::find(seen.begin(), seen.end(), static_cast<char32_t>(c)) != seen.end()) continue;
            seen.push_back(static_cast<char32_t>(c));
            auto anchor = anchor_for(static_cast<char32_t>(c));
            if (!anchor) continue;
            // The query's bytes before and after the character, the most over all the places it takes there.
            anchor->character.assign(query, at, i - at);
            std::memcpy(&anchor->character_bytes, anchor->character.data(), anchor->character.size());
            const std::string& own = anchor->character;
            anchor->first = query.find(own);
            for (std::size_t k = anchor->first; k != std::string::npos; k = query.find(own, k + 1)) {
                anchor->before = std::max(anchor->before, k);
                anchor->after = std::max(anchor->after, query.size() - k - own.size());
            }
            anchors.push_back(*anchor);
        }
        std::stable_sort(anchors.begin(), anchors.end(),
                         [](const Anchor& a, const Anchor& b) { return a.frequency < b.frequency; });
        if (anchors.size() > 3) anchors.resize(3);
    }

    // Puts first the anchor with the fewest bytes in `sample` (the estimate by frequency decides ties): which
    // letters are rare depends on the texts' languages.
    void choose_primary(const std::vector<std::string_view>& sample) {
        if (anchors.size() < 2) return;
        std::vector<std::size_t> hits(anchors.size(), 0);
        for (std::size_t k = 0; k < anchors.size(); ++k)
            for (const std::string_view text : sample)
                for (std::size_t at = find_anchor(text, anchors[k], 0); at != std::string_view::npos;
                     at = find_anchor(text, anchors[k], at + 1))
                    ++hits[k];
        const auto fewest = static_cast<std::size_t>(std::min_element(hits.begin(), hits.end()) - hits.begin());
        std::rotate(anchors.begin(), anchors.begin() + static_cast<std::ptrdiff_t>(fewest),
                    anchors.begin() + static_cast<std::ptrdiff_t>(fewest) + 1);
    }

    // False when the character `c` folds into the anchor's character alone and the ASCII bytes next to it differ
    // from the query's around the first place the query holds that character (the quick answer for most places);
    // true when that does not tell. One place answers for all: a match takes, at its first place, a character
    // from the text that the scan meets too, and the text around that one is looked at whole.
    bool neighbours_fit(std::string_view text, const Character& c, const Anchor& anchor) const {
        const auto* t = reinterpret_cast<const std::uint8_t*>(text.data());
        const std::size_t length = c.end - c.start;
        const std::string& own = anchor.character;
        if (length == 1) {
            if (own.size() != 1 || text::asciiLowercase(text[c.start]) != own[0]) return true;
        } else if (length == 2) {
            const auto& table = folds();
            const std::size_t scalar = (t[c.start] & 0x1Fu) << 6 | (t[c.start + 1] & 0x3Fu);
            if (table.sizes[scalar] != own.size() || table.bytes[scalar] != anchor.character_bytes) return true;
        } else if (text.substr(c.start, length) != own) {
            return true;
        }
        // Folded, the text before the character must end with the query's first `first` bytes, and the text
        // after it start with the rest. ASCII bytes fold into one byte each; the others may fold into anything.
        const std::size_t before = anchor.first;
        for (std::size_t k = 1; k <= before; ++k) {
            const auto q = static_cast<std::uint8_t>(query[before - k]);
            if (c.start < k) return false;  // the text starts too soon
            const std::uint8_t b = t[c.start - k];
            if (b >= 0x80 || q >= 0x80) break;
            if (static_cast<std::uint8_t>(text::asciiLowercase(static_cast<char>(b))) != q) return false;
        }
        const std::size_t rest = before + own.size();
        for (std::size_t k = 0; rest + k < query.size(); ++k) {
            if (c.end + k >= text.size()) return false;  // the text ends too soon
            const auto q = static_cast<std::uint8_t>(query[rest + k]);
            const std::uint8_t b = t[c.end + k];
            if (b >= 0x80 || q >= 0x80) break;
            if (static_cast<std::uint8_t>(text::asciiLowercase(static_cast<char>(b))) != q) return false;
        }
        return true;
    }

    // Whether the query matches in the line of `text` around the character `[start, end)`, taking a character
    // of its folding.
    Verdict around(std::string_view text, std::size_t start, std::size_t end, const Anchor& anchor) {
        const auto& table = folds();
        const auto* t = reinterpret_cast<const std::uint8_t*>(text.data());
        for (std::size_t folded = 0; folded < anchor.before && start > 0;) {
            const std::uint8_t b = t[start - 1];
            if (b < 0x80) {
                if (is_boundary_character(b)) break;
                --start;
                ++folded;
                continue;
            }
            const Character c = character_at(text, start - 1);
            if (!c.known || c.end != start) return Verdict::unknown;
            if (is_boundary_character(c.scalar)) break;
            start = c.start;
            folded += least_folded_size(table, c.scalar);
        }
        for (std::size_t folded = 0; folded < anchor.after && end < text.size();) {
            if (t[end] < 0x80) {
                if (is_boundary_character(t[end])) break;
                ++end;
                ++folded;
                continue;
            }
            std::size_t i = end;
            UChar32 scalar = 0;
            U8_NEXT(t, i, text.size(), scalar);
            if (scalar < 0) return Verdict::unknown;
            if (is_boundary_character(scalar)) break;
            end = i;
            folded += least_folded_size(table, scalar);
        }
        fold_case_into(text.substr(start, end - start), scratch);
        return find_from<false>(scratch, query, 0) != std::string_view::npos ? Verdict::present : Verdict::absent;
    }

    // Calls `found(start)` with the start of every line of `text` whose folding holds the query, in order, until
    // it returns false.
    template <class F>
    void each_line_found(std::string_view text, F&& found) {
        const std::size_t size = text.size();
        std::size_t floor = 0;  // a line starts here, and the text before it is done with
        for (std::size_t from = 0; from < size;) {
            const std::size_t at = find_anchor(text, anchors.front(), from);
            if (at == std::string_view::npos) return;
            const Character c = character_at(text, at);
            Verdict verdict = Verdict::unknown;
            if (c.known) {
                // A line boundary gives the query nothing (the query holds none): the lines on either side are
                // looked at from their own places.
                verdict = is_boundary_character(c.scalar) || !neighbours_fit(text, c, anchors.front())
                              ? Verdict::absent
                              : around(text, c.start, c.end, anchors.front());
            }
            if (verdict == Verdict::absent) {
                from = c.end;
                continue;
            }
            const std::size_t start = line_start(text, floor, at);
            const auto [end, boundary] = line_end(text, start);
            floor = from = end + boundary;
            if (verdict == Verdict::unknown) {
                const std::string_view line = text.substr(start, end - start);
                bool candidate = true;
                for (std::size_t k = 1; k < anchors.size() && candidate; ++k)
                    candidate = find_anchor(line, anchors[k], 0) != std::string_view::npos;
                if (!candidate) continue;
                fold_case_into(line, scratch);
                if (find_from<false>(scratch, query, 0) == std::string_view::npos) continue;
            }
            if (!found(start)) return;
        }
    }
};

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    each_line(text, [&](std::size_t start, std::size_t end) { lines.push_back(text.substr(start, end - start)); });
    return lines;
}

// What the searches know of one file: whether folding it only lowercases its ASCII letters (most texts: those
// are searched where they are, comparing ASCII letters without case), and once a search has matched in it, its
// lines and where they start. A query that gives no anchor is looked for in a folded copy of the other texts,
// made the first time such a query needs it; folded line n of the copy is the folding of line n.
struct SourceTools::Folded {
    bool ascii_case = false;
    bool indexed = false;
    std::vector<std::string_view> lines;
    std::vector<std::size_t> starts;  // in the file's text
    bool copied = false;
    std::string copy;
    std::vector<std::size_t> copy_starts;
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
    const auto paths = snapshot.sorted_paths();
    // Made for the first text that folding changes beyond ASCII, its anchors chosen on it and the texts after it.
    std::optional<LinePlan> plan;
    const auto plan_from = [&](std::size_t first) -> LinePlan& {
        if (plan) return *plan;
        plan.emplace(query);
        std::vector<std::string_view> sample;
        std::size_t sampled = 0;
        for (std::size_t k = first; k < paths.size() && sampled < kAnchorSample; ++k) {
            if (const auto file = snapshot.file(paths[k])) {
                sample.push_back(file->text.substr(0, kAnchorSample - sampled));
                sampled += sample.back().size();
            }
        }
        plan->choose_primary(sample);
        return *plan;
    };
    for (std::size_t p = 0; p < paths.size(); ++p) {
        const std::string& path = paths[p];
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
        const auto index = [&] {
            if (f.copied && f.copy_starts.empty()) f.copy_starts = line_starts(f.copy);
            if (f.indexed) return;
            f.lines = split_lines(file->text);
            f.starts = line_starts(file->text);
            f.indexed = true;
        };
        // Takes line `line` (from 0) as a record; false once the page is full.
        const auto found = [&](std::size_t line) {
            Ordered record = Ordered::object();
            record["path"] = path;
            record["line"] = line + 1;
            record["text"] = std::string(first_characters(f.lines[line], kSearchLineCharacters));
            record["sha256"] = std::string(file->sha256);
            return take(std::move(record));
        };
        // Each line holding a match in `text` (the file's, or its folded copy), in order; the query holds no line
        // boundary, so a match lies within one line.
        const auto each_match = [&](std::string_view text, const std::vector<std::size_t>& starts, auto find) {
            for (std::size_t from = 0;;) {
                const std::size_t at = find(text, from);
                if (at == std::string_view::npos) return true;
                index();
                const auto line =
                    static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin()) - 1;
                if (!found(line)) return false;
                from = line + 1 < starts.size() ? starts[line + 1] : text.size();
            }
        };
        bool more_pages = true;
        if (f.ascii_case) {
            more_pages = each_match(file->text, f.starts, [&](std::string_view text, std::size_t from) {
                return find_from<true>(text, query, from);
            });
        } else if (!plan_from(p).anchors.empty()) {
            plan->each_line_found(file->text, [&](std::size_t start) {
                index();
                const auto line =
                    static_cast<std::size_t>(std::lower_bound(f.starts.begin(), f.starts.end(), start) - f.starts.begin());
                more_pages = found(line);
                return more_pages;
            });
        } else {
            if (!f.copied) {
                f.copy = fold_case(file->text);
                f.copied = true;
            }
            more_pages = each_match(f.copy, f.copy_starts, [&](std::string_view text, std::size_t from) {
                return find_from<false>(text, query, from);
            });
        }
        if (!more_pages) break;
    }
    Ordered result = manifest(snapshot);
    result["items"] = std::move(items);
    result["next_cursor"] = more ? Ordered(*cursor + static_cast<std::int64_t>(kPage)) : Ordered();
    return result;
}

}  // namespace orvan::worker
