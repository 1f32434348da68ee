#pragma once

// Cuts a server-sent event stream into frames as its bytes arrive. A frame is handed on as soon as its
// closing empty line is read; one frame (its lines with their line feeds, plus the unfinished line still
// buffered) may take at most kMaxFrameBytes.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/Error.h"

namespace orvan::worker {

inline constexpr std::size_t kMaxFrameBytes = 2'097'152;

struct Frame {
    std::optional<std::string> id;  // decimal digits
    std::string event = "message";
    nlohmann::json data;

    bool operator==(const Frame&) const = default;
};

// Invalid stream data: an over-long frame, a bad event id, bytes that are not UTF-8, data that is not JSON.
class EventStreamError : public Error {
public:
    explicit EventStreamError(std::string message) : Error(std::move(message)) {}
};

class FrameReader {
public:
    using Sink = std::function<void(Frame)>;

    // Appends a chunk of the body and hands every frame it completes to `sink`, in order. Throws
    // EventStreamError; the reader is not usable after a failure.
    void feed(std::string_view chunk, const Sink& sink);

    // The body ended: a frame not closed by an empty line is dropped.
    void finish();

private:
    void line(std::string_view raw, const Sink& sink);
    void reset();

    std::string buffer_;
    std::size_t scanned_ = 0;  // bytes of buffer_ known to hold no line feed
    std::size_t frame_size_ = 0;
    std::optional<std::string> id_;
    std::string event_ = "message";
    std::vector<std::string> data_;
};

// Every frame of a whole body, for tests and small replies.
std::vector<Frame> frames(std::string_view body);

}  // namespace orvan::worker
