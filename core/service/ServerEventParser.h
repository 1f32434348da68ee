#pragma once

// The line syntax of text/event-stream: fields "id", "event" and "data", comments, and a blank line that ends
// an event. Ids are signed 64-bit integers and live for one event only; "retry" and unknown fields are ignored.
// An event's data holds at most dataLimit bytes: lines are bounded by the framing, but a stream of endless data
// lines would otherwise grow one event without end.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Encoding.h"
#include "base/Error.h"
#include "core/service/ServerEvent.h"

namespace orvan {

// A completed event as views into the parser's buffers: valid until the parser takes its next line.
struct ServerEventView {
    std::optional<std::int64_t> id;
    std::string_view kind;
    std::string_view data;

    ServerEvent event() const { return ServerEvent{id, std::string(kind), std::string(data)}; }
};

class ServerEventParser {
public:
    // The most data one event may carry: its data lines joined with line feeds.
    static constexpr std::size_t dataLimit = 0x100000;  // 1 MiB

    // The event in progress would carry more than dataLimit bytes of data. After one, the parser must not be
    // used again.
    class EventTooLarge : public Error {
    public:
        EventTooLarge() : Error("event stream event too large") {}
    };

    ServerEventParser() = default;
    ServerEventParser(const ServerEventParser& other);
    ServerEventParser& operator=(const ServerEventParser& other);
    ServerEventParser(ServerEventParser&&) noexcept = default;
    ServerEventParser& operator=(ServerEventParser&&) noexcept = default;

    // Applies one line (without its line ending). Returns the event that a blank line completed; an event
    // without any data line is dropped with its id and kind. Throws EventTooLarge at the data line that would
    // take the event's data past dataLimit.
    std::optional<ServerEvent> append(std::string_view line);

    // The same, adding a completed event to `events`.
    void append(std::string_view line, std::vector<ServerEvent>& events);

    // The same without copying: the completed event as a view that stays valid until the next line. The
    // parser's buffers keep their capacity from event to event, so a stream of events allocates nothing.
    // (Inline: framing calls it for every line.)
    std::optional<ServerEventView> take(std::string_view line) {
        if (!line.empty()) {
            field(line);
            return std::nullopt;
        }
        // A blank line ends the event in progress. The buffers keep their text for the view; the next "data"
        // or "event" line starts them over.
        std::optional<ServerEventView> completed;
        if (hasData_) {
            completed.emplace(ServerEventView{id_, hasKind_ ? std::string_view(kind_) : std::string_view("message"),
                                              std::string_view(data_.get(), dataSize_)});
        }
        id_.reset();
        hasKind_ = false;
        hasData_ = false;
        return completed;
    }

    // Equal when the events in progress are (buffers left over from earlier events do not count).
    bool operator==(const ServerEventParser& other) const noexcept;

    // The room its data buffer takes: never more than dataLimit.
    std::size_t dataCapacity() const noexcept { return dataCapacity_; }

private:
    // One field line (not empty). The name is the text before the first colon, or the whole line; the value
    // is the text after it, less one leading space. Only "data", "event" and "id" count, so the name is told
    // by its first letter and the colon looked for where that name would end: no search for the colon.
    [[gnu::always_inline]] void field(std::string_view line) {
        const auto named = [line]<std::size_t N>(const char(&name)[N], std::string_view& value) {
            constexpr std::size_t length = N - 1;
            if (line.size() < length || std::memcmp(line.data(), name, length) != 0) return false;
            if (line.size() == length) {
                value = {};
                return true;
            }
            if (line[length] != ':') return false;
            value = line.substr(length + 1);
            if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
            return true;
        };
        std::string_view value;
        switch (line.front()) {
            case 'd':
                if (!named("data", value)) return;
                if (!hasData_) {
                    dataSize_ = 0;
                    hasData_ = true;
                } else {
                    appendData("\n");
                }
                appendData(value);
                return;
            case 'e':
                if (!named("event", value)) return;
                // Streams repeat a few short kinds: the text is only written when it changes.
                if (!sameText(kind_, value)) kind_.assign(value);
                hasKind_ = true;
                return;
            case 'i':
                if (!named("id", value)) return;
                id_ = parseID(value);
                return;
            default:
                // A comment (":"), "retry" or any other name: ignored.
                return;
        }
    }

    static bool sameText(std::string_view a, std::string_view b) noexcept {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (a[i] != b[i]) return false;
        }
        return true;
    }

    // parseDecimalInteger, with ids of up to eighteen digits (which cannot leave the range) read in place.
    static std::optional<std::int64_t> parseID(std::string_view text) noexcept {
        if (text.empty() || text.size() > 18) return text.empty() ? std::nullopt : parseDecimalInteger(text);
        std::int64_t value = 0;
        for (const char c : text) {
            const auto digit = static_cast<unsigned>(c - '0');
            if (digit > 9) return parseDecimalInteger(text);  // a sign, or no number at all
            value = value * 10 + static_cast<std::int64_t>(digit);
        }
        return value;
    }

    // The buffer never grows past dataLimit, so a text that would take the data past it always finds the
    // buffer short and growData refuses it: no check of its own on the way of every line.
    void appendData(std::string_view text) {
        if (dataCapacity_ - dataSize_ < text.size()) growData(text.size());
        if (!text.empty()) std::memcpy(data_.get() + dataSize_, text.data(), text.size());
        dataSize_ += text.size();
    }
    // Room for `more` bytes after the data; throws EventTooLarge when that would pass dataLimit.
    void growData(std::size_t more);

    std::optional<std::int64_t> id_;
    // The last "event" value of the event in progress, when hasKind_. Cleared lazily: a completed event's
    // view may still point into it.
    std::string kind_;
    bool hasKind_ = false;
    // The data lines of the event in progress, already joined with line feeds; hasData_ tells one empty line
    // from none. Started over lazily, like kind_; its capacity is kept.
    std::unique_ptr<char[]> data_;
    std::size_t dataSize_ = 0;
    std::size_t dataCapacity_ = 0;
    bool hasData_ = false;
};

}  // namespace orvan
