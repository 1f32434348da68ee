#include "core/platform/JsonTextReader.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <system_error>

#include <locale.h>

#include "base/Json.h"
#include "base/Text.h"

namespace orvan {

namespace {

constexpr bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void appendUtf8(std::string& out, std::uint32_t point) {
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xE0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (point >> 18));
        out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    nlohmann::json document() {
        // A byte order mark may open the text.
        if (text_.starts_with("\xEF\xBB\xBF")) at_ = 3;
        nlohmann::json result = value(0);
        skipSpace();
        if (at_ != text_.size()) fail();
        return result;
    }

private:
    [[noreturn]] void fail() const { throw JsonError::malformed("malformed JSON at byte " + std::to_string(at_)); }
    bool more() const { return at_ < text_.size(); }
    void skipSpace() {
        while (more() && isSpace(text_[at_])) ++at_;
    }
    bool take(char c) {
        if (!more() || text_[at_] != c) return false;
        ++at_;
        return true;
    }

    // A value inside `depth` open brackets.
    nlohmann::json value(int depth) {
        skipSpace();
        if (!more()) fail();
        switch (text_[at_]) {
            case '{': return object(depth + 1);
            case '[': return array(depth + 1);
            case '"': {
                nlohmann::json result = nlohmann::json::string_t();
                string(result.get_ref<std::string&>());
                return result;
            }
            case 't': literal("true"); return true;
            case 'f': literal("false"); return false;
            case 'n': literal("null"); return nullptr;
            default: return number();
        }
    }

    nlohmann::json object(int depth) {
        if (depth > kMaxJsonDepth) fail();
        ++at_;
        nlohmann::json result = nlohmann::json::object();
        skipSpace();
        if (take('}')) return result;
        for (;;) {
            skipSpace();
            if (!more() || text_[at_] != '"') fail();
            std::string key;
            string(key);
            skipSpace();
            if (!take(':')) fail();
            nlohmann::json member = value(depth);
            result[std::move(key)] = std::move(member);
            skipSpace();
            if (take(',')) continue;
            if (take('}')) return result;
            fail();
        }
    }

    nlohmann::json array(int depth) {
        if (depth > kMaxJsonDepth) fail();
        ++at_;
        nlohmann::json result = nlohmann::json::array();
        skipSpace();
        if (take(']')) return result;
        for (;;) {
            result.push_back(value(depth));
            skipSpace();
            if (take(',')) continue;
            if (take(']')) return result;
            fail();
        }
    }

    void literal(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) fail();
        at_ += word.size();
    }

    // From the opening quote to past the closing one.
    void string(std::string& out) {
        ++at_;
        for (;;) {
            const std::size_t start = at_;
            while (more()) {
                const auto c = static_cast<unsigned char>(text_[at_]);
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
                ++at_;
            }
            out.append(text_.data() + start, at_ - start);
            if (!more()) fail();
            const auto c = static_cast<unsigned char>(text_[at_]);
            if (c == '"') {
                ++at_;
                return;
            }
            if (c < 0x20) fail();
            if (c >= 0x80) {
                sequence(out);
            } else {
                escape(out);
            }
        }
    }

    // One character written in UTF-8 (RFC 3629: no overlong forms, no surrogates, nothing past U+10FFFF).
    void sequence(std::string& out) {
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text_[at_ + i]); };
        const unsigned char first = byte(0);
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (first >= 0xC2 && first <= 0xDF) {
            length = 2;
        } else if (first >= 0xE0 && first <= 0xEF) {
            length = 3;
            if (first == 0xE0) low = 0xA0;
            if (first == 0xED) high = 0x9F;
        } else if (first >= 0xF0 && first <= 0xF4) {
            length = 4;
            if (first == 0xF0) low = 0x90;
            if (first == 0xF4) high = 0x8F;
        } else {
            fail();
        }
        if (text_.size() - at_ < length) fail();
        if (byte(1) < low || byte(1) > high) fail();
        for (std::size_t i = 2; i < length; ++i) {
            if (byte(i) < 0x80 || byte(i) > 0xBF) fail();
        }
        out.append(text_.data() + at_, length);
        at_ += length;
    }

    void escape(std::string& out) {
        ++at_;
        if (!more()) fail();
        const char c = text_[at_++];
        switch (c) {
            case '"': out += '"'; return;
            case '\\': out += '\\'; return;
            case '/': out += '/'; return;
            case 'b': out += '\b'; return;
            case 'f': out += '\f'; return;
            case 'n': out += '\n'; return;
            case 'r': out += '\r'; return;
            case 't': out += '\t'; return;
            case 'u': break;
            default: --at_; fail();
        }
        std::uint32_t point = hex4();
        if (point >= 0xDC00 && point <= 0xDFFF) fail();
        if (point >= 0xD800 && point <= 0xDBFF) {
            if (!take('\\') || !take('u')) fail();
            const std::uint32_t second = hex4();
            if (second < 0xDC00 || second > 0xDFFF) fail();
            point = 0x10000 + ((point - 0xD800) << 10) + (second - 0xDC00);
        }
        appendUtf8(out, point);
    }

    std::uint32_t hex4() {
        if (text_.size() - at_ < 4) fail();
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = text::hexDigitValue(text_[at_]);
            if (digit < 0) fail();
            value = value * 16 + static_cast<std::uint32_t>(digit);
            ++at_;
        }
        return value;
    }

    nlohmann::json number() {
        const std::size_t start = at_;
        bool integer = true;
        take('-');
        if (take('0')) {
        } else if (more() && text::isASCIIDigit(text_[at_]) && text_[at_] != '0') {
            while (more() && text::isASCIIDigit(text_[at_])) ++at_;
        } else {
            fail();
        }
        if (take('.')) {
            integer = false;
            if (!more() || !text::isASCIIDigit(text_[at_])) fail();
            while (more() && text::isASCIIDigit(text_[at_])) ++at_;
        }
        if (more() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            integer = false;
            ++at_;
            if (!take('+')) take('-');
            if (!more() || !text::isASCIIDigit(text_[at_])) fail();
            while (more() && text::isASCIIDigit(text_[at_])) ++at_;
        }
        const char* begin = text_.data() + start;
        const char* end = text_.data() + at_;
        if (integer) {
            // Integers that do not fit are read as floating point, as the general reader does.
            if (*begin == '-') {
                std::int64_t value = 0;
                const auto [stop, error] = std::from_chars(begin, end, value);
                if (error == std::errc() && stop == end) return value;
            } else {
                std::uint64_t value = 0;
                const auto [stop, error] = std::from_chars(begin, end, value);
                if (error == std::errc() && stop == end) return value;
            }
        }
        double value = 0;
        const auto [stop, error] = std::from_chars(begin, end, value);
        if (error == std::errc() && stop == end) return value;
        // Out of range: what strtod makes of it in the C locale (zero or a subnormal below the smallest; past the
        // largest, infinity, which the general reader refuses).
        static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        const std::string token(begin, end);
        const double read = strtod_l(token.c_str(), nullptr, c);
        if (!std::isfinite(read)) fail();
        return read;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

nlohmann::json readJsonText(std::string_view text) { return Reader(text).document(); }

}  // namespace orvan
