#include "worker/canonical_json.h"

#include <cstdint>
#include <cstring>

#include "worker/ai/measured_json.h"

namespace orvan::worker {

std::string canonical_ascii(const Value& value, bool spaced) { return ascii_json(value, true, spaced); }

std::string compact_utf8(const Value& value) { return value.dump(-1, ' ', false, Value::error_handler_t::strict); }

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

Value parse_value(std::string_view text) { return Value::parse(text, nullptr, false); }

}  // namespace orvan::worker
