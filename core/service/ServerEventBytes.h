#pragma once

// Cuts the bytes of a server-sent event stream into lines and feeds them to a ServerEventParser.
//
//   ServerEventBytes framing;
//   for (auto& chunk : body) for (ServerEvent& e : framing.append(chunk)) ...;
//
// Lines end with a line feed or a carriage return followed by a line feed (also when the two arrive in
// different chunks); a carriage return alone stays part of the line. A partial line waits for the next
// chunk; nothing flushes it at the end of a stream. One line holds at most lineLimit bytes, one event's data at
// most ServerEventParser::dataLimit bytes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/Bytes.h"
#include "base/Error.h"
#include "core/service/ServerEventParser.h"

namespace orvan {

// A UTF-8 check that takes its text in pieces: a sequence may be cut anywhere between two pieces.
class UTF8Check {
public:
    // Checks [p, end) as the continuation of what came before.
    void feed(const std::uint8_t* p, const std::uint8_t* end) noexcept;
    // Checks one character: the rest of the open sequence, or the one that *p begins (p < end), reading no
    // further than end; returns the position after it. A sequence that end cuts stays open.
    const std::uint8_t* sequence(const std::uint8_t* p, const std::uint8_t* end) noexcept;
    // Whether the text so far is well-formed and ends between two characters.
    bool complete() const noexcept { return !bad_ && need_ == 0; }
    // Whether the text so far ends inside a sequence (its next byte must be a continuation byte).
    bool open() const noexcept { return need_ != 0; }
    void reset() noexcept { *this = UTF8Check(); }

private:
    std::uint8_t need_ = 0;    // continuation bytes still to come
    std::uint8_t low_ = 0x80;  // the allowed range of the next continuation byte
    std::uint8_t high_ = 0xBF;
    bool bad_ = false;
};

// The events of one chunk, their texts copied into one buffer that keeps its capacity from chunk to chunk: a reader
// that takes a stream's events this way allocates nothing per event once the buffers have grown.
class ServerEventBatch {
public:
    std::size_t size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }
    // The i-th event, as views valid until the batch is next changed.
    ServerEventView operator[](std::size_t i) const noexcept {
        const Entry& e = entries_[i];
        return {e.id, std::string_view(text_).substr(e.kindAt, e.kindSize),
                std::string_view(text_).substr(e.dataAt, e.dataSize)};
    }
    void add(const ServerEventView& event);
    void clear() noexcept {
        entries_.clear();
        text_.clear();
    }

private:
    struct Entry {
        std::optional<std::int64_t> id;
        std::size_t kindAt;
        std::size_t kindSize;
        std::size_t dataAt;
        std::size_t dataSize;
    };
    std::vector<Entry> entries_;
    std::string text_;
};

class ServerEventBytes {
public:
    static constexpr std::size_t lineLimit = 0x100000;  // 1 MiB

    // A stream that breaks the framing. After one, the object must not be used again.
    class Failure : public Error {
    public:
        enum Case { lineTooLong, invalidUTF8, eventTooLarge };

        explicit Failure(Case value);
        Case value;

        bool operator==(const Failure& other) const noexcept { return value == other.value; }
    };

    ServerEventBytes() = default;

    // Takes the next chunk, in the order received, and returns the events completed by the lines it ended, in
    // order. Throws Failure: lineTooLong as soon as a line grows past lineLimit bytes, invalidUTF8 when a line
    // that is not UTF-8 ends, eventTooLarge when a data line would take its event's data past
    // ServerEventParser::dataLimit bytes. On failure no event of the chunk is returned and the line buffer keeps
    // the failing line.
    std::vector<ServerEvent> append(std::span<const std::uint8_t> bytes);
    std::vector<ServerEvent> append(const Bytes& bytes) { return append(std::span<const std::uint8_t>(bytes)); }
    std::vector<ServerEvent> append(std::string_view bytes) { return append(asBytes(bytes)); }

    // The same, adding the events to `events` (whose capacity a caller may reuse from chunk to chunk). On
    // failure `events` is left as it was.
    void append(std::span<const std::uint8_t> bytes, std::vector<ServerEvent>& events);
    void append(std::string_view bytes, std::vector<ServerEvent>& events) { append(asBytes(bytes), events); }

    // The same into `batch`, which is emptied first (and left empty on failure).
    void append(std::span<const std::uint8_t> bytes, ServerEventBatch& batch);
    void append(std::string_view bytes, ServerEventBatch& batch) { append(asBytes(bytes), batch); }

    // The same without copies: each completed event goes to `onEvent(const ServerEventView&)` as it ends, as
    // a view that is valid during that call only, so that framing allocates nothing per event. On failure the
    // events of the chunk before the failing line have been handed on. An exception from `onEvent` leaves
    // the framing unusable.
    template <class OnEvent>
    void forEach(std::span<const std::uint8_t> bytes, OnEvent&& onEvent) {
        using Handler = std::remove_reference_t<OnEvent>;
        frame(
            bytes, [](void* handler, const ServerEventView& event) { (*static_cast<Handler*>(handler))(event); },
            static_cast<void*>(std::addressof(onEvent)));
    }
    template <class OnEvent>
    void forEach(std::string_view bytes, OnEvent&& onEvent) {
        forEach(asBytes(bytes), std::forward<OnEvent>(onEvent));
    }

    // The bytes of the line in progress.
    std::size_t bufferedBytes() const noexcept { return line_.size(); }

private:
    using Sink = void (*)(void* context, const ServerEventView& event);

    static std::span<const std::uint8_t> asBytes(std::string_view text) {
        return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
    }
    void frame(std::span<const std::uint8_t> bytes, Sink sink, void* context);
    // The next line feed in [p, end), or end; checks the UTF-8 of the bytes before it on the way.
    const std::uint8_t* scanLine(const std::uint8_t* p, const std::uint8_t* end) noexcept;

    Bytes line_;
    UTF8Check lineText_;  // the UTF-8 check of the line in progress, across chunks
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
