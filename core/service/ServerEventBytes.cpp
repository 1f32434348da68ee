#include "core/service/ServerEventBytes.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvan {

namespace {

const char* describe(ServerEventBytes::Failure::Case value) {
    switch (value) {
        case ServerEventBytes::Failure::lineTooLong: return "event stream line too long";
        case ServerEventBytes::Failure::invalidUTF8: return "event stream line is not UTF-8";
    }
    return "event stream framing failed";
}

}  // namespace

ServerEventBytes::Failure::Failure(Case value) : Error(describe(value)), value(value) {}

bool isWellFormedUTF8(std::string_view text) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        // ASCII runs sixteen, then eight bytes at a time.
#if defined(__SSE2__)
        while (end - p >= 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            if (_mm_movemask_epi8(block) != 0) break;
            p += 16;
        }
#endif
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080ULL) break;
            p += 8;
        }
        if (p == end) break;
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        std::size_t need;
        unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            need = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            need = 2;
            if (c == 0xE0) low = 0xA0;        // overlong
            else if (c == 0xED) high = 0x9F;  // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            need = 3;
            if (c == 0xF0) low = 0x90;        // overlong
            else if (c == 0xF4) high = 0x8F;  // above U+10FFFF
        } else {
            return false;
        }
        if (static_cast<std::size_t>(end - p) <= need) return false;
        if (p[1] < low || p[1] > high) return false;
        for (std::size_t k = 2; k <= need; ++k) {
            if ((p[k] & 0xC0) != 0x80) return false;
        }
        p += need + 1;
    }
    return true;
}

namespace {

// Finds the next line feed in [p, end) (end when there is none) and notes whether any byte before it is at least
// 0x80, so that a line of ASCII text needs no further UTF-8 check. One pass over the bytes.
const std::uint8_t* scanLine(const std::uint8_t* p, const std::uint8_t* end, bool& high) noexcept {
#if defined(__SSE2__)
    const __m128i lineFeed = _mm_set1_epi8('\n');
    __m128i seen = _mm_setzero_si128();
    while (end - p >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int feeds = _mm_movemask_epi8(_mm_cmpeq_epi8(block, lineFeed));
        if (feeds != 0) {
            const int index = __builtin_ctz(static_cast<unsigned>(feeds));
            if ((_mm_movemask_epi8(block) & ((1 << index) - 1)) != 0 || _mm_movemask_epi8(seen) != 0) high = true;
            return p + index;
        }
        seen = _mm_or_si128(seen, block);
        p += 16;
    }
    if (_mm_movemask_epi8(seen) != 0) high = true;
#endif
    for (; p < end; ++p) {
        if (*p == '\n') return p;
        if (*p & 0x80) high = true;
    }
    return end;
}

}  // namespace

void ServerEventBytes::endLine(std::string_view line, bool high, std::vector<ServerEvent>& events) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (high && !isWellFormedUTF8(line)) throw Failure(Failure::invalidUTF8);
    parser_.append(line, events);
}

std::vector<ServerEvent> ServerEventBytes::append(std::span<const std::uint8_t> bytes) {
    std::vector<ServerEvent> events;
    append(bytes, events);
    return events;
}

void ServerEventBytes::append(std::span<const std::uint8_t> bytes, std::vector<ServerEvent>& events) {
    const std::size_t before = events.size();
    try {
        const std::uint8_t* p = bytes.data();
        const std::uint8_t* const end = p + bytes.size();
        while (p < end) {
            bool high = false;
            const std::uint8_t* lf = scanLine(p, end, high);
            const auto length = static_cast<std::size_t>(lf - p);
            if (line_.size() + length > lineLimit) {
                // Byte by byte the buffer would fill up to the limit and the next byte would fail.
                line_.insert(line_.end(), p, p + (lineLimit - line_.size()));
                throw Failure(Failure::lineTooLong);
            }
            if (lf == end) {
                line_.insert(line_.end(), p, end);
                lineHigh_ = lineHigh_ || high;
                break;
            }
            if (line_.empty()) {
                // The whole line is in this chunk: parse it in place.
                try {
                    endLine(std::string_view(reinterpret_cast<const char*>(p), length), high, events);
                } catch (const Failure&) {
                    line_.assign(p, lf);
                    throw;
                }
            } else {
                line_.insert(line_.end(), p, lf);
                endLine(std::string_view(reinterpret_cast<const char*>(line_.data()), line_.size()), high || lineHigh_,
                        events);
                line_.clear();
                lineHigh_ = false;
            }
            p = lf + 1;
        }
    } catch (...) {
        events.resize(before);
        throw;
    }
}

}  // namespace orvan
