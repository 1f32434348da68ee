#include "core/platform/MessagePages.h"

#include <atomic>
#include <cstring>
#include <exception>
#include <mutex>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "base/async/Continuation.h"
#include "core/platform/JsonTextReader.h"
#include "core/service/OrvanAPIError.h"

namespace orvan {

namespace {

constexpr bool isWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Walks the structure of a JSON text: strings, brackets and the tokens between them. It checks only what the
// split needs; the parser checks each part's grammar.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    std::size_t at() const { return at_; }
    void skipSpace() {
        while (at_ < text_.size() && isWhitespace(text_[at_])) ++at_;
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
        while (at_ < text_.size() && !isWhitespace(text_[at_]) && text_[at_] != ',' && text_[at_] != '}' &&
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

namespace {

// One page's reading across the pool: the split posts the runs, and whichever run ends last puts the page
// together and hands it back, so the awaiting task resumes once, with the whole page or the first fault.
struct PageReading : std::enable_shared_from_this<PageReading> {
    PageReading(std::shared_ptr<const Bytes> body, Executor& decoder, Continuation<ChatMessagesPage> done)
        : body(std::move(body)), decoder(decoder), done(std::move(done)) {}

    void split(std::size_t runBytes) {
        std::optional<MessagePageParts> parts = splitMessagePage(textOf(*body));
        if (!parts) {
            done.resume(strictly([&] { return jsonDecode<ChatMessagesPage>(parseJson(*body)); }));
            return;
        }
        page = strictly([&] { return jsonDecode<ChatMessagesPage>(parseJson(parts->rest)); });
        if (parts->items.empty()) {
            done.resume(std::move(page));
            return;
        }
        std::size_t first = 0;
        std::size_t bytes = 0;
        for (std::size_t i = 0; i < parts->items.size(); ++i) {
            bytes += parts->items[i].size();
            if (bytes < runBytes && i + 1 < parts->items.size()) continue;
            runs.emplace_back(parts->items.begin() + static_cast<std::ptrdiff_t>(first),
                              parts->items.begin() + static_cast<std::ptrdiff_t>(i + 1));
            first = i + 1;
            bytes = 0;
        }
        items = parts->items.size();
        decoded.resize(runs.size());
        left.store(runs.size(), std::memory_order_relaxed);
        // The first run is read here, on the thread that split the page; the others go to the pool.
        for (std::size_t run = 1; run < runs.size(); ++run) {
            decoder.post([self = shared_from_this(), run] { self->read(run); });
        }
        read(0);
    }

    void read(std::size_t run) {
        try {
            auto& messages = decoded[run];
            messages.reserve(runs[run].size());
            for (std::string_view item : runs[run]) {
                messages.push_back(strictly([&] { return jsonDecode<ChatMessageInfo>(readJsonText(item)); }));
            }
        } catch (...) {
            std::lock_guard hold(faultLock);
            if (!fault) fault = std::current_exception();
        }
        if (left.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
        // The last run to end: every other run's messages are written (the count's acquire sees them).
        if (fault) {
            done.resumeThrowing(fault);
            return;
        }
        page.items.reserve(items);
        for (auto& messages : decoded) {
            for (auto& message : messages) page.items.push_back(std::move(message));
        }
        done.resume(std::move(page));
    }

    std::shared_ptr<const Bytes> body;
    Executor& decoder;
    Continuation<ChatMessagesPage> done;
    ChatMessagesPage page;
    std::vector<std::vector<std::string_view>> runs;  // within *body
    std::vector<std::vector<ChatMessageInfo>> decoded;
    std::size_t items = 0;
    std::atomic<std::size_t> left{0};
    std::mutex faultLock;
    std::exception_ptr fault;
};

}  // namespace

Task<ChatMessagesPage> decodeMessagePage(std::shared_ptr<const Bytes> body, Executor& decoder, std::size_t runBytes) {
    co_return co_await withContinuation<ChatMessagesPage>([&](Continuation<ChatMessagesPage> done) {
        decoder.post([body, &decoder, runBytes, done = std::move(done)]() mutable {
            auto reading = std::make_shared<PageReading>(std::move(body), decoder, done);
            try {
                reading->split(runBytes);
            } catch (...) {
                done.resumeThrowing(std::current_exception());
            }
        });
    });
}

}  // namespace orvan
