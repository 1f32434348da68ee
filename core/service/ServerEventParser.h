#pragma once

// The line syntax of text/event-stream: fields "id", "event" and "data", comments, and a blank line that ends
// an event. Ids are signed 64-bit integers and live for one event only; "retry" and unknown fields are ignored.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/service/ServerEvent.h"

namespace orvan {

class ServerEventParser {
public:
    ServerEventParser() = default;

    // Applies one line (without its line ending). Returns the event that a blank line completed; an event
    // without any data line is dropped with its id and kind. Never fails.
    std::optional<ServerEvent> append(std::string_view line);

    // The same, adding a completed event to `events` (the framing's fast path).
    void append(std::string_view line, std::vector<ServerEvent>& events);

    bool operator==(const ServerEventParser&) const = default;

private:
    // Ends the event in progress; returns whether it had data (and so was moved into `event`).
    bool finish(ServerEvent& event);
    void field(std::string_view line);

    std::optional<std::int64_t> id_;
    std::string kind_;       // the last "event" value, when hasKind_
    bool hasKind_ = false;
    // The data lines of the event in progress, already joined with line feeds; hasData_ tells one empty line
    // from none.
    std::string data_;
    bool hasData_ = false;
};

// Reads a signed decimal 64-bit integer: an optional "+" or "-", one or more digits, nothing else, in range.
std::optional<std::int64_t> parseEventID(std::string_view text) noexcept;

}  // namespace orvan
