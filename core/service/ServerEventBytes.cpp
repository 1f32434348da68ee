#include "core/service/ServerEventBytes.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace orvan {

namespace {

const char* caseName(ServerEventBytes::Failure::Case value) {
    switch (value) {
        case ServerEventBytes::Failure::lineTooLong: return "event stream line too long";
        case ServerEventBytes::Failure::invalidUTF8: return "event stream line is not UTF-8";
        case ServerEventBytes::Failure::eventTooLarge: return "event stream event too large";
    }
    return "event stream framing failed";
}

}  // namespace

ServerEventBytes::Failure::Failure(Case value) : Error(caseName(value)), value(value) {}

const std::uint8_t* UTF8Check::sequence(const std::uint8_t* p, const std::uint8_t* end) noexcept {
    if (need_ == 0) {
        const std::uint8_t c = *p++;
        if (c < 0x80) return p;
        low_ = 0x80;
        high_ = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            need_ = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            need_ = 2;
            if (c == 0xE0) low_ = 0xA0;        // overlong
            else if (c == 0xED) high_ = 0x9F;  // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            need_ = 3;
            if (c == 0xF0) low_ = 0x90;        // overlong
            else if (c == 0xF4) high_ = 0x8F;  // above U+10FFFF
        } else {
            bad_ = true;
            return p;
        }
    }
    for (; need_ != 0 && p < end; ++p) {
        if (*p < low_ || *p > high_) {
            // Not a continuation byte: the sequence is cut short. The byte itself is left to the caller (it
            // may be the line feed).
            bad_ = true;
            need_ = 0;
            return p;
        }
        --need_;
        low_ = 0x80;
        high_ = 0xBF;
    }
    return p;
}

void UTF8Check::feed(const std::uint8_t* p, const std::uint8_t* end) noexcept {
    if (need_ != 0) p = sequence(p, end);
    while (p < end) {
        // ASCII runs eight bytes at a time.
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080ULL) break;
            p += 8;
        }
        while (p < end && *p < 0x80) ++p;
        if (p < end) p = sequence(p, end);
    }
}

bool isWellFormedUTF8(std::string_view text) noexcept {
    UTF8Check check;
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    check.feed(p, p + text.size());
    return check.complete();
}

namespace {

#if defined(__SSE2__) && defined(__x86_64__)
// One pass over [p, end), at least 32 bytes, that finds the next line feed and checks the UTF-8 of the bytes
// before it: per block of 32 bytes, the line feeds and the bytes of 0x80 or more come out of one load. Blocks
// of plain ASCII text cost that load alone; in the others the check takes one sequence per byte of 0x80 or
// more, reading its continuation bytes in place (past the block too), so ASCII between them costs nothing.
// The last block overlaps bytes already scanned, which `seen` masks out. Returns the line feed, or end.
__attribute__((target("avx2"))) const std::uint8_t* scan32(const std::uint8_t* p, const std::uint8_t* end,
                                                           UTF8Check& text) noexcept {
    const __m256i lineFeed = _mm256_set1_epi8('\n');
    for (;;) {
        while (end - p >= 32) {
            const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
            if (_mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(bytes, lineFeed), bytes)) != 0) break;
            p += 32;
        }
        if (p == end) return end;
        const std::uint8_t* block = end - p >= 32 ? p : end - 32;
        const std::uint64_t seen = ~std::uint64_t(0) << static_cast<unsigned>(p - block);
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block));
        const std::uint64_t feeds =
            static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, lineFeed))) & seen;
        const unsigned stop = feeds != 0 ? static_cast<unsigned>(__builtin_ctzll(feeds)) : 32;
        const std::uint8_t* const limit = feeds != 0 ? block + stop : end;
        const std::uint64_t beforeStop = ~(~std::uint64_t(0) << stop);
        std::uint64_t high = static_cast<std::uint32_t>(_mm256_movemask_epi8(bytes)) & seen & beforeStop;
        while (high != 0) {
            const std::uint8_t* lead = block + __builtin_ctzll(high);
            high &= high - 1;
            if (lead >= p) p = text.sequence(lead, limit);
        }
        if (feeds != 0) return block + stop;
        p = std::max(p, block + 32);
    }
}

bool hasAVX2() noexcept {
    static const bool available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return available;
}
#endif

}  // namespace

[[gnu::always_inline]] inline const std::uint8_t* ServerEventBytes::scanLine(const std::uint8_t* p,
                                                                             const std::uint8_t* end) noexcept {
    // A sequence left open by the last chunk is finished first.
    if (lineText_.open() && p < end) p = lineText_.sequence(p, end);
#if defined(__SSE2__) && defined(__x86_64__)
    if (end - p >= 32 && hasAVX2()) return scan32(p, end, lineText_);
#endif
    // Short ranges (and machines without AVX2): the C library's line feed search, then the UTF-8 check.
    const void* found = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    const std::uint8_t* stop = found != nullptr ? static_cast<const std::uint8_t*>(found) : end;
    lineText_.feed(p, stop);
    return stop;
}

std::vector<ServerEvent> ServerEventBytes::append(std::span<const std::uint8_t> bytes) {
    std::vector<ServerEvent> events;
    append(bytes, events);
    return events;
}

void ServerEventBytes::append(std::span<const std::uint8_t> bytes, std::vector<ServerEvent>& events) {
    const std::size_t before = events.size();
    try {
        frame(
            bytes,
            [](void* context, const ServerEventView& event) {
                static_cast<std::vector<ServerEvent>*>(context)->push_back(event.event());
            },
            &events);
    } catch (...) {
        events.erase(events.begin() + static_cast<std::ptrdiff_t>(before), events.end());
        throw;
    }
}

void ServerEventBatch::add(const ServerEventView& event) {
    // Streams repeat a few kinds: an event of the same kind as the one before shares its text.
    std::size_t kindAt = text_.size();
    if (!entries_.empty()) {
        const Entry& last = entries_.back();
        if (std::string_view(text_).substr(last.kindAt, last.kindSize) == event.kind) kindAt = last.kindAt;
    }
    if (kindAt == text_.size()) text_.append(event.kind);
    const std::size_t dataAt = text_.size();
    text_.append(event.data);
    entries_.push_back(Entry{event.id, kindAt, event.kind.size(), dataAt, event.data.size()});
}

void ServerEventBytes::append(std::span<const std::uint8_t> bytes, ServerEventBatch& batch) {
    batch.clear();
    try {
        frame(
            bytes,
            [](void* context, const ServerEventView& event) { static_cast<ServerEventBatch*>(context)->add(event); },
            &batch);
    } catch (...) {
        batch.clear();
        throw;
    }
}

void ServerEventBytes::frame(std::span<const std::uint8_t> bytes, Sink sink, void* context) {
    const std::uint8_t* p = bytes.data();
    const std::uint8_t* const end = p + bytes.size();
    while (p < end) {
        const std::uint8_t* lf = scanLine(p, end);
        const auto length = static_cast<std::size_t>(lf - p);
        if (line_.size() + length > lineLimit) {
            // Byte by byte the buffer would fill up to the limit and the next byte would fail.
            line_.insert(line_.end(), p, p + (lineLimit - line_.size()));
            throw Failure(Failure::lineTooLong);
        }
        if (lf == end) {
            line_.insert(line_.end(), p, end);
            break;
        }
        // A line that lies whole in this chunk is parsed in place.
        const bool buffered = !line_.empty();
        if (buffered) line_.insert(line_.end(), p, lf);
        if (!lineText_.complete()) {
            if (!buffered) line_.assign(p, lf);
            throw Failure(Failure::invalidUTF8);
        }
        lineText_.reset();
        std::string_view line = buffered ? std::string_view(reinterpret_cast<const char*>(line_.data()), line_.size())
                                         : std::string_view(reinterpret_cast<const char*>(p), length);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::optional<ServerEventView> event;
        try {
            event = parser_.take(line);
        } catch (const ServerEventParser::EventTooLarge&) {
            if (!buffered) line_.assign(p, lf);
            throw Failure(Failure::eventTooLarge);
        }
        if (event) sink(context, *event);
        if (buffered) line_.clear();
        p = lf + 1;
    }
}

}  // namespace orvan
