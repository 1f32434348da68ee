#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvan {

// One event of an AI operation's server-sent event stream.
struct GatewayEvent {
    std::optional<std::int64_t> id;
    std::string event = "message";
    std::string data;  // the event's data lines joined with "\n"

    bool operator==(const GatewayEvent&) const = default;
};

// The gateway's own line reader of one open operation event stream: takes the reply body byte by byte and
// hands back each complete event. It keeps only the current line (at most maxLineBytes) and the event being
// collected (its data at most maxEventDataBytes), and an event id never carries over to the next event. After feed()
// has thrown, the reader is not used again. Not thread-safe: one stream, one reader.
class GatewayEventReader {
public:
    static constexpr std::size_t maxLineBytes = 1'048'576;
    // The most data one event may carry, its data lines joined with "\n": a stream of endless data lines would
    // otherwise grow one event without end.
    static constexpr std::size_t maxEventDataBytes = 1'048'576;

    // One byte of the body. At a line feed the line (without a trailing carriage return) is read as by
    // read(line); returns the event it completes, if any. Throws PlatformError "invalid_response" when the
    // line would grow beyond maxLineBytes or is not valid UTF-8, or as read(line) does.
    std::optional<GatewayEvent> feed(std::uint8_t byte);

    // Every byte of `bytes` in order, as feed(byte) one at a time; completed events are appended to
    // `events`. When it throws, the events completed before the failing byte are already in `events`.
    void feed(std::span<const std::uint8_t> bytes, std::vector<GatewayEvent>& events);

    // One line without its line end. Throws PlatformError "invalid_response" for a data line that would take
    // the event's data past maxEventDataBytes.
    std::optional<GatewayEvent> read(std::string_view line);

private:
    std::optional<GatewayEvent> endLine();

    std::string line_;
    std::optional<std::int64_t> id_;
    std::string event_ = "message";
    // The data lines collected so far, already joined with "\n"; hasData_ tells one empty line from none.
    std::string data_;
    bool hasData_ = false;
};

}  // namespace orvan
