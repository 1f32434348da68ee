#pragma once

// Cuts the bytes of a server-sent event stream into lines and feeds them to a ServerEventParser.
//
//   ServerEventBytes framing;
//   for (auto& chunk : body) for (ServerEvent& e : framing.append(chunk)) ...;
//
// Lines end with a line feed or a carriage return followed by a line feed (also when the two arrive in
// different chunks); a carriage return alone stays part of the line. A partial line waits for the next
// chunk; nothing flushes it at the end of a stream. One line holds at most lineLimit bytes.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "base/Bytes.h"
#include "base/Error.h"
#include "core/service/ServerEventParser.h"

namespace orvan {

class ServerEventBytes {
public:
    static constexpr std::size_t lineLimit = 0x100000;  // 1 MiB

    // A stream that breaks the framing. After one, the object must not be used again.
    class Failure : public Error {
    public:
        enum Case { lineTooLong, invalidUTF8 };

        explicit Failure(Case value);
        Case value;

        bool operator==(const Failure& other) const noexcept { return value == other.value; }
    };

    ServerEventBytes() = default;

    // Takes the next chunk, in the order received, and returns the events completed by the lines it ended, in
    // order. Throws Failure: lineTooLong as soon as a line grows past lineLimit bytes, invalidUTF8 when a line
    // that is not UTF-8 ends. On failure no event of the chunk is returned and the line buffer keeps the
    // failing line.
    std::vector<ServerEvent> append(std::span<const std::uint8_t> bytes);
    std::vector<ServerEvent> append(const Bytes& bytes) { return append(std::span<const std::uint8_t>(bytes)); }
    std::vector<ServerEvent> append(std::string_view bytes) { return append(asBytes(bytes)); }

    // The same, adding the events to `events` (whose capacity a caller may reuse from chunk to chunk). On
    // failure `events` is left as it was.
    void append(std::span<const std::uint8_t> bytes, std::vector<ServerEvent>& events);
    void append(std::string_view bytes, std::vector<ServerEvent>& events) { append(asBytes(bytes), events); }

    // The bytes of the line in progress.
    std::size_t bufferedBytes() const noexcept { return line_.size(); }

private:
    static std::span<const std::uint8_t> asBytes(std::string_view text) {
        return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
    }
    // `high`: the line holds a byte of 0x80 or more, so it needs the full UTF-8 check.
    void endLine(std::string_view line, bool high, std::vector<ServerEvent>& events);

    Bytes line_;
    bool lineHigh_ = false;  // the buffered part of the line holds a byte of 0x80 or more
    ServerEventParser parser_;
};

// Whether text is well-formed UTF-8 (no overlong forms, surrogates or values above U+10FFFF).
bool isWellFormedUTF8(std::string_view text) noexcept;

}  // namespace orvan

template <>
struct std::hash<orvan::ServerEventBytes::Failure> {
    std::size_t operator()(const orvan::ServerEventBytes::Failure& failure) const noexcept {
        return std::hash<int>()(static_cast<int>(failure.value));
    }
};
