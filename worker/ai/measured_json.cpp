/*
 * Writes a JSON value as pure ASCII text in a fixed form, so that equal input gives equal bytes to
 * measure or hash. ascii_json() starts an empty string and write() walks the value recursively,
 * appending to that one string; keys and string values both go through append_ascii_string(),
 * which does the escaping. Key order and separators are passed down unchanged, so they hold at
 * every level.
 */
#include "worker/ai/measured_json.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/Encoding.h"

namespace orvan::worker {

namespace {

// One UTF-16 unit as \uXXXX.
void append_escape(std::string& out, std::uint32_t unit) {
    // Only the two low bytes are written, high byte first, so the unit must be below 0x10000: 0xE9
    // gives the digits 00e9.
    out += "\\u";
    appendHexByte(out, static_cast<std::uint8_t>(unit >> 8));
    appendHexByte(out, static_cast<std::uint8_t>(unit));
}

// Built at compile time and indexed by unsigned byte. Bytes from 0x80 up stay false, so a run of
// plain text stops before a multi-byte character.
constexpr auto kPlain = [] {
    std::array<bool, 256> plain{};
    for (std::size_t c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
    return plain;
}();

}  // namespace

// Expects well-formed UTF-8 and adds to what out already holds. Each pass of the loop takes a
// plain run, one ASCII character that needs an escape, or one multi-byte character.
void append_ascii_string(std::string& out, std::string_view text) {
    out.push_back('"');
    for (std::size_t i = 0; i < text.size();) {
        // Printable ASCII other than the quote and the backslash is copied as it is, a run at a time.
        std::size_t run = i;
        while (run < text.size() && kPlain[static_cast<unsigned char>(text[run])]) ++run;
        if (run > i) {
            out.append(text, i, run - i);
            i = run;
            continue;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                default:
                    if (c < 0x20) append_escape(out, c);
                    else out.push_back(static_cast<char>(c));
            }
            ++i;
            continue;
        }
        // The lead byte gives the length, and the mask keeps its payload bits; each following byte
        // adds six more. E2 82 AC has length 3: 0x2, then 0x82, then 0x20AC.
        std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        std::uint32_t cp = c & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
        for (std::size_t k = 1; k < length && i + k < text.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        // A code point that does not fit one UTF-16 unit becomes a surrogate pair. For 0x1F600 the
        // remainder is 0xF600, which gives 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            append_escape(out, 0xD800 + (cp >> 10));
            append_escape(out, 0xDC00 + (cp & 0x3FF));
        } else {
            append_escape(out, cp);
        }
        i += length;
    }
    out.push_back('"');
}

namespace {

// Calls itself for members and elements, so the depth of the calls follows the nesting of the
// value.
void write(std::string& out, const nlohmann::ordered_json& value, bool sort_keys, bool spaced) {
    const char* comma = spaced ? ", " : ",";
    switch (value.type()) {
        case nlohmann::ordered_json::value_t::object: {
            // Pointers to the keys inside the value, so sorting moves no strings and leaves the
            // value's own order alone.
            std::vector<const std::string*> keys;
            for (auto it = value.begin(); it != value.end(); ++it) keys.push_back(&it.key());
            // char_traits compares as unsigned char, so UTF-8 byte order is code point order.
            if (sort_keys) std::sort(keys.begin(), keys.end(), [](auto* a, auto* b) { return *a < *b; });
            out.push_back('{');
            bool first = true;
            for (const auto* key : keys) {
                if (!first) out += comma;
                first = false;
                append_ascii_string(out, *key);
                out += spaced ? ": " : ":";
                write(out, value.at(*key), sort_keys, spaced);
            }
            out.push_back('}');
            break;
        }
        case nlohmann::ordered_json::value_t::array: {
            out.push_back('[');
            bool first = true;
            for (const auto& element : value) {
                if (!first) out += comma;
                first = false;
                write(out, element, sort_keys, spaced);
            }
            out.push_back(']');
            break;
        }
        case nlohmann::ordered_json::value_t::string:
            append_ascii_string(out, value.get_ref<const std::string&>());
            break;
        // Numbers, booleans and null have no keys or text to escape, so the library's own form is
        // used.
        default: out += value.dump();
    }
}

}  // namespace

// With sorted keys and no spacing, an object with b = 1 and a = [true] gives {"a":[true],"b":1}.
std::string ascii_json(const nlohmann::ordered_json& value, bool sort_keys, bool spaced) {
    std::string out;
    write(out, value, sort_keys, spaced);
    return out;
}

}  // namespace orvan::worker
