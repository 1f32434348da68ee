#pragma once

// The service event stream reader's framing: bytes split into lines (LF, or CR LF; a CR alone ends no line),
// lines into "event:" and "data:" fields, and events dispatched on an empty line. No resume: ids and retry
// hints are ignored. One framer per stream, used by its reading task alone.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace orvan {

class ServiceEventFramer {
public:
    // The most bytes a line, and an event's joined data, may hold.
    static constexpr std::size_t kLimit = 1024 * 1024;

    using Snapshot = std::function<void(std::string_view data)>;

    explicit ServiceEventFramer(Snapshot onSnapshot) : onSnapshot_(std::move(onSnapshot)) {}

    // Feeds the next bytes of the body; returns false once a "complete" or "reconnect" event ended the stream
    // (nothing after it is read). Throws the stream's failure: ServiceError::unavailable (a line or an
    // event's data over the limit, a line not UTF-8), ServiceError::unauthorized or AssistantFailure (an
    // "error" event), JsonError (an "error" event that is not JSON), or what `onSnapshot` throws.
    bool feed(std::span<const std::uint8_t> bytes);
    bool feed(std::string_view text) {
        return feed(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }

private:
    // One whole line without its LF; false when it ended the stream. `inPiece`: the line lies in the bytes
    // being fed (not in the line buffer), so the data may point into them until the feed returns.
    bool line(std::string_view text, bool inPiece);
    bool dispatch();

    Snapshot onSnapshot_;
    std::string line_;
    std::string event_;
    std::string data_;
    // The data of the event while it is one data line inside the bytes being fed: not copied unless the event
    // goes on past them.
    std::string_view dataView_;
};

}  // namespace orvan
