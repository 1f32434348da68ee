#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvan {

// Paces what of a streamed chat answer is spoken to a screen-reader user: while the answer streams it hands
// out whole paragraphs (up to the last blank line) at most once every `interval`, as plain speech text, and
// the rest when the answer ends. It speaks nothing itself; the chat view posts what it returns.
// Counts are in user-perceived characters (grapheme clusters), never bytes.
struct AnswerAnnouncer {
    using Time = std::chrono::system_clock::time_point;
    static constexpr std::chrono::duration<double> interval{2.0};

    std::size_t spoken = 0;
    std::optional<Time> lastAt;

    // The whole answer so far; the text to speak now, or nullopt.
    std::optional<std::string> feed(std::string_view text, Time now);
    // The whole final answer; what was not handed out yet, or nullopt. Resets the announcer.
    std::optional<std::string> finish(std::string_view text);

    // Markdown marks taken out, one line per kept line, joined with single spaces.
    static std::string clean(std::string_view chunk);

    bool operator==(const AnswerAnnouncer&) const = default;
};

}  // namespace orvan
