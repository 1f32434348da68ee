/*
 * Decodes the inside of a JSON string that may still be arriving. decodeJsonString alternates
 * between copying a run of plain bytes, measured by jsonPlainRun, and translating one escape with
 * decodeEscape. Position and output move only past whole units, so after a partial stop the caller
 * can call again with the same position once more text is there.
 */
#include "base/JsonString.h"

#include <cstdint>
#include <cstring>

#include "base/Text.h"

namespace orvan {

namespace {

// True when any of the eight bytes is a control character, a quote or a backslash (exact for "any").
bool needsEscape(std::uint64_t w) {
    // Subtracting 1 from a zero byte sets its top bit, and the XOR turns a quote or backslash into
    // zero. A borrow can mark a neighbouring byte falsely, but only next to a real hit. The ~w
    // term lets bytes from 0x80 up pass, so UTF-8 text counts as plain.
    constexpr std::uint64_t ones = 0x0101010101010101ull, high = 0x8080808080808080ull;
    auto zero = [&](std::uint64_t v) { return (v - ones) & ~v & high; };
    return ((w - ones * 0x20) & ~w & high) | zero(w ^ (ones * '"')) | zero(w ^ (ones * '\\'));
}

// The four hex digits of a "\u" escape at text[at..], as far as they have arrived.
JsonStringStop readHex4(std::string_view text, std::size_t at, std::uint32_t& value) {
    value = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        if (at + k >= text.size()) return JsonStringStop::partial;
        const int digit = text::hexDigitValue(text[at + k]);
        // A wrong digit is reported at once, while "00" with nothing after it is only partial.
        if (digit < 0) return JsonStringStop::invalid;
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return JsonStringStop::end;
}

bool isHighSurrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The unit at text[i] (a backslash) when it is an escape: how many bytes it takes, or where it stops.
JsonStringStop decodeEscape(std::string_view text, std::size_t i, std::string& out, std::size_t& length) {
    // In this function end means the escape was decoded; out is untouched on the other results.
    if (i + 1 >= text.size()) return JsonStringStop::partial;
    switch (text[i + 1]) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
            std::uint32_t unit = 0;
            if (const auto first = readHex4(text, i + 2, unit); first != JsonStringStop::end) return first;
            // A low surrogate is valid only as the second half of a pair.
            if (isLowSurrogate(unit)) return JsonStringStop::invalid;
            if (!isHighSurrogate(unit)) {
                out += text::fromScalar(unit);
                length = 6;
                return JsonStringStop::end;
            }
            // A high surrogate must be followed by a low surrogate escape.
            const std::size_t j = i + 6;
            // Each byte of the second escape is checked as far as it has come: a missing one may
            // still arrive, a wrong one never becomes right.
            if (j >= text.size()) return JsonStringStop::partial;
            if (text[j] != '\\') return JsonStringStop::invalid;
            if (j + 1 >= text.size()) return JsonStringStop::partial;
            if (text[j + 1] != 'u') return JsonStringStop::invalid;
            std::uint32_t low = 0;
            const auto second = readHex4(text, j + 2, low);
            if (second == JsonStringStop::partial) return second;
            if (second == JsonStringStop::invalid || !isLowSurrogate(low)) return JsonStringStop::invalid;
            // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            out += text::fromScalar(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
            length = 12;
            return JsonStringStop::end;
        }
        default: return JsonStringStop::invalid;
    }
    length = 2;
    return JsonStringStop::end;
}

}  // namespace

std::size_t jsonPlainRun(std::string_view text) {
    const char* data = text.data();
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i + 8 <= size) {
        std::uint64_t w;
        // memcpy reads eight bytes at any alignment.
        std::memcpy(&w, data + i, 8);
        // The byte loop below then finds the exact place within these eight.
        if (needsEscape(w)) break;
        i += 8;
    }
    while (i < size && data[i] != '"' && data[i] != '\\' && static_cast<unsigned char>(data[i]) >= 0x20) ++i;
    return i;
}

JsonStringStop decodeJsonString(std::string_view text, std::size_t& at, std::string& out) {
    // substr throws for a start beyond the end.
    if (at > text.size()) at = text.size();
    for (;;) {
        const std::size_t run = jsonPlainRun(text.substr(at));
        out.append(text.data() + at, run);
        at += run;
        if (at >= text.size()) return JsonStringStop::end;
        // The position stays on the quote, for the caller to step over.
        if (text[at] == '"') return JsonStringStop::quote;
        if (text[at] != '\\') return JsonStringStop::invalid;  // a control character
        std::size_t length = 0;
        if (const auto stop = decodeEscape(text, at, out, length); stop != JsonStringStop::end) return stop;
        at += length;
    }
}

}  // namespace orvan
