/*
 * Reads an RTF document in one pass and returns its body text as UTF-8. The loop in plainText
 * consumes one brace, character or control sequence per turn. Bytes in the code page gather in a
 * pending run that CodePage converts later, while characters known as Unicode go straight to the
 * output. Each open group has its own GroupState, saved at its opening brace and restored at its
 * closing one. The pending run has to be flushed before the output, the group state or the code
 * page changes, or text would land out of order or be converted wrongly.
 */
#include "chat/window/RtfText.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/Text.h"

namespace orvan::rtf {

namespace {

// What one group remembers of its surroundings.
struct GroupState {
    // Inherited by nested groups, because an opening brace copies the current state.
    bool skip = false;  // a destination without body text
    int fallback = 1;   // characters that stand in after a \uN (\ucN)
};

// Compared as whole, case-sensitive words. A control word that is neither here nor handled in
// plainText is ignored, and the text of its group stays in the result.
constexpr std::array<std::string_view, 17> kSkipped{
    "fonttbl",   "colortbl",          "stylesheet", "info",      "pict",     "header",
    "footer",    "headerl",           "headerr",    "footerl",   "footerr",  "footnote",
    "listtable", "listoverridetable", "rsidtbl",    "generator", "themedata"};

bool isSkipped(std::string_view word) {
    for (auto name : kSkipped) {
        if (name == word) return true;
    }
    return false;
}

// Bytes in the document's code page, turned into UTF-8 a run at a time.
class CodePage {
public:
    // Drops the open converter, so the next decode opens one for the new page. Bytes gathered
    // under the old page must be decoded before this call.
    void select(int page) {
        page_ = page;
        converter_.reset();
    }
    // Takes a whole run rather than single bytes, since in a multi-byte page one character may
    // span several. Malformed input gives replacement characters or sanitized bytes, not a
    // failure.
    std::string decode(const std::string& bytes) {
        if (bytes.empty()) return {};
        // The converter is opened on first use and kept until the page changes, so a document
        // without text in its code page opens none.
        if (!converter_) {
            UErrorCode status = U_ZERO_ERROR;
            const std::string name = "windows-" + std::to_string(page_);
            UConverter* made = ucnv_open(name.c_str(), &status);
            if (U_FAILURE(status) || made == nullptr) {
                // ICU functions return at once when handed a failed status, so it is reset before
                // the second attempt.
                status = U_ZERO_ERROR;
                made = ucnv_open("windows-1252", &status);
                if (U_FAILURE(status)) return text::sanitizeUTF8(bytes);
            }
            converter_.reset(made);
        }
        // Two units per byte leave room for a surrogate pair from each byte, plus the terminator.
        // A result that still did not fit would come back as a failed status and take the fallback
        // below.
        std::vector<UChar> units(bytes.size() * 2 + 2);
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = ucnv_toUChars(converter_.get(), units.data(), static_cast<int32_t>(units.size()),
                                             bytes.data(), static_cast<int32_t>(bytes.size()), &status);
        if (U_FAILURE(status)) return text::sanitizeUTF8(bytes);
        std::string out;
        std::vector<char32_t> scalars;
        for (int32_t i = 0; i < length; ++i) {
            char32_t c = units[static_cast<std::size_t>(i)];
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length) {
                const char32_t low = units[static_cast<std::size_t>(i + 1)];
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    // Joins a UTF-16 pair into one scalar: D83D and DE00 give 0x10000 + (0x3D <<
                    // 10) + 0x200 = 0x1F600.
                    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                    ++i;
                }
            }
            // A surrogate left without its partner has no valid UTF-8 form, so U+FFFD takes its
            // place.
            if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
            out += text::fromScalar(c);
        }
        return out;
    }

private:
    struct Close {
        void operator()(UConverter* converter) const { ucnv_close(converter); }
    };
    int page_ = 1252;
    std::unique_ptr<UConverter, Close> converter_;
};

}  // namespace

std::optional<std::string> plainText(std::string_view data, std::size_t maximumBytes) {
    if (!data.starts_with("{\\rtf")) return std::nullopt;
    // The states of the enclosing groups; the document's own group is not on it, so an empty stack
    // at a closing brace means the document ends.
    std::vector<GroupState> stack;
    GroupState state;
    CodePage codePage;
    std::string out;
    std::string pendingBytes;  // \'hh bytes waiting for conversion
    char16_t highSurrogate = 0;
    int skipFallback = 0;  // fallback characters still to skip after a \uN
    bool started = false;

    // Uses the skip flag as it stands now, so it has to run before that flag changes for a new
    // group or destination.
    auto flushBytes = [&] {
        if (!pendingBytes.empty()) {
            if (!state.skip) out += codePage.decode(pendingBytes);
            pendingBytes.clear();
        }
    };
    // Flushes first, so that bytes read earlier come out ahead of this text.
    auto emit = [&](std::string_view text) {
        flushBytes();
        if (!state.skip) out += text;
    };
    auto emitScalar = [&](char32_t c) {
        flushBytes();
        if (!state.skip) out += text::fromScalar(c);
    };

    std::size_t i = 0;
    const std::size_t n = data.size();
    while (i < n) {
        // Checked on every turn, so a huge document is given up early. Pending bytes count at
        // their raw size here; the closing brace measures the converted text again.
        if (out.size() + pendingBytes.size() > maximumBytes) return std::nullopt;
        const char c = data[i];
        if (c == '{') {
            flushBytes();
            // The first brace opens the document and pushes nothing. After it, 512 nested groups
            // fit and the next one ends the reading.
            if (started) {
                if (stack.size() >= maximumDepth) return std::nullopt;
                stack.push_back(state);
            }
            started = true;
            skipFallback = 0;
            ++i;
            // "{\*\destination" is a group this reader need not understand.
            if (data.substr(i).starts_with("\\*")) state.skip = true;
            continue;
        }
        if (c == '}') {
            // The run belongs to the group that is closing, so it is flushed before the outer
            // state returns.
            flushBytes();
            skipFallback = 0;
            ++i;
            if (stack.empty()) {  // the document's own group ends
                std::string text = text::sanitizeUTF8(out);
                // Bytes in the code page become longer in UTF-8: the limit holds for the text as returned.
                if (text.size() > maximumBytes) return std::nullopt;
                return text;
            }
            state = stack.back();
            stack.pop_back();
            continue;
        }
        // Raw line ends only wrap the RTF source. They are neither text nor counted as fallback
        // characters; real breaks come from control words.
        if (c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        if (c != '\\') {
            if (skipFallback > 0) {
                --skipFallback;
            } else if (state.skip) {
            } else {
                // Plain characters join the same run as \'hh bytes, because a double-byte
                // character may be written partly as one and partly as the other.
                pendingBytes += c;
            }
            ++i;
            continue;
        }
        // A control word or symbol.
        ++i;
        // A backslash as the last byte leaves the group open, so the result is none.
        if (i >= n) break;
        const char next = data[i];
        if (next == '\'') {
            if (i + 2 < n && text::isASCIIHexDigit(data[i + 1]) && text::isASCIIHexDigit(data[i + 2])) {
                // \'e9 gives 14 * 16 + 9 = 233, which is "é" in Windows-1252.
                const char byte =
                    static_cast<char>(text::hexDigitValue(data[i + 1]) * 16 + text::hexDigitValue(data[i + 2]));
                i += 3;
                if (skipFallback > 0) {
                    --skipFallback;
                } else if (!state.skip) {
                    pendingBytes += byte;
                }
            } else {
                // Without two hex digits only the apostrophe is passed over; what follows is read
                // as ordinary input.
                i += 1;
            }
            continue;
        }
        if (!text::isASCIIAlpha(next)) {
            ++i;
            // An escaped symbol counts as one fallback character, whatever it stands for.
            if (skipFallback > 0) {
                --skipFallback;
                continue;
            }
            switch (next) {
                case '\\': emit("\\"); break;
                case '{': emit("{"); break;
                case '}': emit("}"); break;
                case '~': emitScalar(0x00A0); break;
                case '_': emitScalar(0x2011); break;
                case '-': break;  // an optional hyphen
                case '\n':
                case '\r': emit("\n"); break;
                case '*': state.skip = true; break;
                default: break;
            }
            continue;
        }
        const std::size_t wordStart = i;
        while (i < n && text::isASCIIAlpha(data[i]) && i - wordStart < 32) ++i;
        const std::string_view word = data.substr(wordStart, i - wordStart);
        std::optional<long> parameter;
        if (i < n && (data[i] == '-' || text::isASCIIDigit(data[i]))) {
            const bool negative = data[i] == '-';
            if (negative) ++i;
            long value = 0;
            std::size_t digits = 0;
            // Ten digits at most go into the value, so it cannot overflow a 64-bit long. The loop
            // after this one passes over the rest, which keeps them out of the text.
            while (i < n && text::isASCIIDigit(data[i]) && digits < 10) {
                value = value * 10 + (data[i] - '0');
                ++i;
                ++digits;
            }
            while (i < n && text::isASCIIDigit(data[i])) ++i;
            parameter = negative ? -value : value;
        }
        if (i < n && data[i] == ' ') ++i;  // the delimiter belongs to the control word

        if (word == "u" && parameter) {
            long value = *parameter;
            if (value < 0) value += 65536;
            const char16_t unit = static_cast<char16_t>(value & 0xFFFF);
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                highSurrogate = unit;
            } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                // A low surrogate with no high one waiting writes nothing.
                if (highSurrogate)
                    emitScalar(0x10000 + ((static_cast<char32_t>(highSurrogate) - 0xD800) << 10) + (unit - 0xDC00));
                highSurrogate = 0;
            } else {
                highSurrogate = 0;
                emitScalar(unit);
            }
            skipFallback = state.fallback;
            continue;
        }
        skipFallback = 0;
        if (word == "uc" && parameter) {
            // Stored in the group's state, so the closing brace brings back the outer count.
            state.fallback = static_cast<int>(std::clamp<long>(*parameter, 0, 16));
        } else if (word == "ansicpg" && parameter) {
            // Bytes gathered so far belong to the old page and are converted before the switch.
            flushBytes();
            codePage.select(static_cast<int>(*parameter));
        } else if (word == "par" || word == "line" || word == "sect" || word == "page") {
            emit("\n");
        } else if (word == "row") {
            // Cells end in a tab and rows in a line break, so "a\cell b\cell\row" reads as "a",
            // tab, "b", tab, newline.
            emit("\n");
        } else if (word == "tab" || word == "cell") {
            emit("\t");
        } else if (word == "emdash") {
            emitScalar(0x2014);
        } else if (word == "endash") {
            emitScalar(0x2013);
        } else if (word == "bullet") {
            emitScalar(0x2022);
        } else if (word == "lquote") {
            emitScalar(0x2018);
        } else if (word == "rquote") {
            emitScalar(0x2019);
        } else if (word == "ldblquote") {
            emitScalar(0x201C);
        } else if (word == "rdblquote") {
            emitScalar(0x201D);
        } else if (word == "bin" && parameter && *parameter > 0) {
            // The bytes that follow may hold braces or backslashes, which would be taken for RTF
            // if they were not jumped over. The count is cut to what is left of the data.
            flushBytes();
            i += std::min<std::size_t>(static_cast<std::size_t>(*parameter), n - i);  // binary data is never text
        } else if (isSkipped(word)) {
            // Text ahead of the word in this group is still body text, so it is written before
            // skipping starts.
            flushBytes();
            state.skip = true;
        }
    }
    return std::nullopt;  // the document's group never closed
}

}  // namespace orvan::rtf
