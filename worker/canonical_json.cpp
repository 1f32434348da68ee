#include "worker/canonical_json.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace orvan::worker {
namespace {

void escapeUnit(std::string& out, unsigned unit) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\u%04x", unit);
    out += buffer;
}

void writeAsciiString(std::string& out, const std::string& text) {
    out += '"';
    std::size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (c < 0x20 || c == 0x7f) escapeUnit(out, c);
                else out += static_cast<char>(c);
            }
            continue;
        }
        // Values come from parsed or validated text, so the sequence is well formed.
        int extra = c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : 1;
        unsigned cp = c & (0x3f >> extra);
        for (int k = 1; k <= extra && i + k < text.size(); ++k) cp = (cp << 6) | (text[i + k] & 0x3f);
        i += extra + 1;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            escapeUnit(out, 0xd800 + (cp >> 10));
            escapeUnit(out, 0xdc00 + (cp & 0x3ff));
        } else {
            escapeUnit(out, cp);
        }
    }
    out += '"';
}

void writeAscii(std::string& out, const Value& value, bool spaced) {
    const char* comma = spaced ? ", " : ",";
    const char* colon = spaced ? ": " : ":";
    switch (value.type()) {
    case Value::value_t::object: {
        std::vector<const std::string*> keys;
        for (auto it = value.begin(); it != value.end(); ++it) keys.push_back(&it.key());
        std::sort(keys.begin(), keys.end(), [](auto* a, auto* b) { return *a < *b; });
        out += '{';
        bool first = true;
        for (const auto* key : keys) {
            if (!first) out += comma;
            first = false;
            writeAsciiString(out, *key);
            out += colon;
            writeAscii(out, value.at(*key), spaced);
        }
        out += '}';
        break;
    }
    case Value::value_t::array: {
        out += '[';
        bool first = true;
        for (const auto& item : value) {
            if (!first) out += comma;
            first = false;
            writeAscii(out, item, spaced);
        }
        out += ']';
        break;
    }
    case Value::value_t::string: writeAsciiString(out, value.get_ref<const std::string&>()); break;
    default: out += value.dump(); break;
    }
}

}  // namespace

std::string canonical_ascii(const Value& value, bool spaced) {
    std::string out;
    writeAscii(out, value, spaced);
    return out;
}

std::string compact_utf8(const Value& value) {
    return value.dump(-1, ' ', false, Value::error_handler_t::strict);
}

bool same_value(const Value& a, const Value& b) {
    return nlohmann::json::parse(a.dump()) == nlohmann::json::parse(b.dump());
}

bool valid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        // Plain ASCII eight bytes at a time.
        while (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, bytes.data() + i, 8);
            if (word & 0x8080808080808080ull) break;
            i += 8;
        }
        if (i >= n) break;
        auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        unsigned cp;
        if (c >= 0xc2 && c <= 0xdf) extra = 1, cp = c & 0x1f;
        else if (c >= 0xe0 && c <= 0xef) extra = 2, cp = c & 0x0f;
        else if (c >= 0xf0 && c <= 0xf4) extra = 3, cp = c & 0x07;
        else return false;
        if (i + extra >= n) return false;
        for (int k = 1; k <= extra; ++k) {
            auto d = static_cast<unsigned char>(bytes[i + k]);
            if ((d & 0xc0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3f);
        }
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10ffff))) return false;
        if (cp >= 0xd800 && cp <= 0xdfff) return false;
        i += extra + 1;
    }
    return true;
}

std::size_t utf8_length(std::string_view text) {
    std::size_t count = 0;
    for (char c : text) count += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
    return count;
}

Value parse_value(std::string_view text) {
    return Value::parse(text, nullptr, false);
}

}  // namespace orvan::worker
