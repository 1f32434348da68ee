#include "core/platform/MessagePages.h"

#include <cstring>
#include <exception>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "base/async/Offload.h"
#include "base/async/WhenAll.h"
#include "core/service/OrvanAPIError.h"

namespace orvan {

namespace {

constexpr bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Walks the structure of a JSON text: strings, brackets and the tokens between them. It checks only what the
// split needs; the parser checks each part's grammar.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    std::size_t at() const { return at_; }
    void skipSpace() {
        while (at_ < text_.size() && isSpace(text_[at_])) ++at_;
    }
    bool take(char c) {
        skipSpace();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    bool sees(char c) {
        skipSpace();
        return at_ < text_.size() && text_[at_] == c;
    }
    // A string from its opening quote to past its closing one; false when it never closes. Answers are long
    // strings: the search jumps from quote to quote, and a quote after an odd run of backslashes is escaped.
    bool skipString() {
        const std::size_t open = at_;
        std::size_t from = open + 1;
        for (;;) {
            const void* hit = std::memchr(text_.data() + from, '"', text_.size() - from);
            if (hit == nullptr) return false;
            const std::size_t quote = static_cast<std::size_t>(static_cast<const char*>(hit) - text_.data());
            std::size_t slashes = 0;
            while (quote - slashes > open + 1 && text_[quote - 1 - slashes] == '\\') ++slashes;
            if (slashes % 2 == 0) {
                at_ = quote + 1;
                return true;
            }
            from = quote + 1;
        }
    }
    // One value inside `depth` open brackets; false when it is cut short or nests deeper than the reader allows.
    bool skipValue(int depth) {
        skipSpace();
        if (at_ == text_.size()) return false;
        const char first = text_[at_];
        if (first == '"') return skipString();
        if (first == '{' || first == '[') {
            int level = depth;
            while (at_ < text_.size()) {
                const char c = text_[at_];
                if (c == '"') {
                    if (!skipString()) return false;
                    continue;
                }
                ++at_;
                if (c == '{' || c == '[') {
                    if (++level > kMaxJsonDepth) return false;
                } else if ((c == '}' || c == ']') && --level == depth) {
                    return true;
                }
            }
            return false;
        }
        // A number or a literal: up to the next delimiter.
        while (at_ < text_.size() && !isSpace(text_[at_]) && text_[at_] != ',' && text_[at_] != '}' &&
               text_[at_] != ']') {
            ++at_;
        }
        return true;
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// Any fault of a reading is the platform's "invalid_response".
template <class F>
auto strictly(F read) -> decltype(read()) {
    std::optional<decltype(read())> value;
    try {
        value.emplace(read());
    } catch (const std::exception&) {}
    if (!value) throw OrvanAPIError::invalidResponse(200);
    return std::move(*value);
}

std::string_view textOf(const Bytes& bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

}  // namespace

std::optional<MessagePageParts> splitMessagePage(std::string_view page) {
    Scanner scan(page);
    if (!scan.take('{')) return std::nullopt;
    std::optional<std::pair<std::size_t, std::size_t>> span;  // the items array, brackets included
    MessagePageParts parts;
    if (scan.take('}')) return std::nullopt;
    for (;;) {
        if (!scan.sees('"')) return std::nullopt;
        const std::size_t keyStart = scan.at() + 1;
        if (!scan.skipString()) return std::nullopt;
        const std::string_view key = page.substr(keyStart, scan.at() - 1 - keyStart);
        // A key written with escapes might spell "items": the whole reading decides.
        if (key.find('\\') != std::string_view::npos || !scan.take(':')) return std::nullopt;
        if (key == "items") {
            if (span) return std::nullopt;
            scan.skipSpace();
            const std::size_t open = scan.at();
            if (!scan.take('[')) return std::nullopt;
            if (!scan.take(']')) {
                for (;;) {
                    scan.skipSpace();
                    const std::size_t start = scan.at();
                    if (!scan.skipValue(2)) return std::nullopt;
                    parts.items.push_back(page.substr(start, scan.at() - start));
                    if (scan.take(',')) continue;
                    if (scan.take(']')) break;
                    return std::nullopt;
                }
            }
            span.emplace(open, scan.at());
        } else if (!scan.skipValue(1)) {
            return std::nullopt;
        }
        if (scan.take(',')) continue;
        if (scan.take('}')) break;
        return std::nullopt;
    }
    if (!span) return std::nullopt;
    parts.rest.reserve(page.size() - (span->second - span->first) + 2);
    parts.rest.append(page.substr(0, span->first)).append("[]").append(page.substr(span->second));
    return parts;
}

Task<ChatMessagesPage> decodeMessagePage(std::shared_ptr<const Bytes> body, Executor& decoder, std::size_t runBytes) {
    struct Split {
        ChatMessagesPage page;
        std::vector<std::string_view> items;  // within *body
    };
    auto splitting = offload(decoder, [body] {
        Split split;
        std::optional<MessagePageParts> parts = splitMessagePage(textOf(*body));
        if (!parts) {
            split.page = strictly([&] { return jsonDecode<ChatMessagesPage>(parseJson(*body)); });
        } else {
            split.page = strictly([&] { return jsonDecode<ChatMessagesPage>(parseJson(parts->rest)); });
            split.items = std::move(parts->items);
        }
        return split;
    });
    Split split = co_await std::move(splitting);
    if (split.items.empty()) co_return std::move(split.page);

    std::vector<Task<std::vector<ChatMessageInfo>>> runs;
    std::size_t first = 0;
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < split.items.size(); ++i) {
        bytes += split.items[i].size();
        if (bytes < runBytes && i + 1 < split.items.size()) continue;
        std::vector<std::string_view> run(split.items.begin() + static_cast<std::ptrdiff_t>(first),
                                          split.items.begin() + static_cast<std::ptrdiff_t>(i + 1));
        runs.push_back(offload(decoder, [body, run = std::move(run)] {
            std::vector<ChatMessageInfo> messages;
            messages.reserve(run.size());
            for (std::string_view item : run) {
                messages.push_back(strictly([&] { return jsonDecode<ChatMessageInfo>(parseJson(item)); }));
            }
            return messages;
        }));
        first = i + 1;
        bytes = 0;
    }
    auto decoded = co_await whenAll(std::move(runs));
    split.page.items.reserve(split.items.size());
    for (auto& run : decoded) {
        for (auto& message : run) split.page.items.push_back(std::move(message));
    }
    co_return std::move(split.page);
}

}  // namespace orvan
