#include "core/service/ServerEventBytes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orvan {
namespace {

// Feeds lines (each followed by "\n") to a fresh parser and returns the events.
std::vector<ServerEvent> parseLines(const std::vector<std::string>& lines) {
    ServerEventParser parser;
    std::vector<ServerEvent> events;
    for (const auto& line : lines) {
        if (auto e = parser.append(line)) events.push_back(*e);
    }
    return events;
}

ServerEvent event(std::optional<std::int64_t> id, std::string kind, std::string data) {
    return ServerEvent{id, std::move(kind), std::move(data)};
}

TEST(ServerEventParserTest, FieldsAndBlankLines) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::vector<ServerEvent> expected;
    };
    const std::vector<Case> cases = {
        {"two data lines", {"data: a", "data: b", ""}, {event(std::nullopt, "message", "a\nb")}},
        {"no space after colon", {"data:x", ""}, {event(std::nullopt, "message", "x")}},
        {"one of two spaces removed", {"data:  x", ""}, {event(std::nullopt, "message", " x")}},
        {"name without colon is an empty value", {"data", ""}, {event(std::nullopt, "message", "")}},
        {"event without data is dropped with its kind",
         {"event: ping", "", "data: d", ""},
         {event(std::nullopt, "message", "d")}},
        {"id lives for one event",
         {"id: 42", "data: a", "", "data: b", ""},
         {event(42, "message", "a"), event(std::nullopt, "message", "b")}},
        {"dropped event takes its id along", {"id: 7", "", "data: z", ""}, {event(std::nullopt, "message", "z")}},
        {"last id and event line win", {"id: 1", "id: 2", "event: a", "event: b", "data: d", ""}, {event(2, "b", "d")}},
        {"retry, capitalised and unknown names are ignored",
         {"retry: 10", "Data: no", "foo: bar", "data: yes", ""},
         {event(std::nullopt, "message", "yes")}},
        {"comments", {":", ": hello", "data: c", ""}, {event(std::nullopt, "message", "c")}},
        {"empty event kind", {"event:", "data: d", ""}, {event(std::nullopt, "", "d")}},
        {"carriage return inside a value stays", {"data: a\rb", ""}, {event(std::nullopt, "message", "a\rb")}},
        {"blank lines alone give nothing", {"", "", ""}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parseLines(c.lines), c.expected) << c.name;
}

TEST(ServerEventParserTest, IdValues) {
    struct Case {
        const char* value;
        std::optional<std::int64_t> id;
    };
    const std::vector<Case> cases = {
        {"42", 42},
        {"-5", -5},
        {"+7", 7},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"1 2", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {"12a", std::nullopt},
    };
    for (const auto& c : cases) {
        // A good id first, so that a bad value visibly clears it.
        auto events = parseLines({"id: 99", std::string("id: ") + c.value, "data: d", ""});
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].id, c.id) << c.value;
    }
}

TEST(ServerEventBytesTest, LineEndingsAndChunkBoundaries) {
    ServerEventBytes bytes;
    // CRLF lines, and a CR at the end of one chunk with its LF at the start of the next.
    EXPECT_TRUE(bytes.append("id: 1\r\ndata: a\r").empty());
    EXPECT_EQ(bytes.append("\n\r\n"), (std::vector<ServerEvent>{event(1, "message", "a")}));
    // A lone CR ends nothing.
    EXPECT_TRUE(bytes.append("data: x\ry\n\r").empty());
    EXPECT_EQ(bytes.append("\n"), (std::vector<ServerEvent>{event(std::nullopt, "message", "x\ry")}));

    // Two events in one chunk come back together, in order; a half event waits for its blank line.
    auto events = bytes.append("data: 1\n\ndata: 2\n\ndata: 3\n");
    EXPECT_EQ(events,
              (std::vector<ServerEvent>{event(std::nullopt, "message", "1"), event(std::nullopt, "message", "2")}));
    EXPECT_EQ(bytes.append("\n"), (std::vector<ServerEvent>{event(std::nullopt, "message", "3")}));

    // Byte by byte gives the same result as one chunk.
    const std::string stream = "event: e\r\nid: 5\ndata: \xC3\xA9t\xC3\xA9\n\n: c\ndata: z\n\n";
    ServerEventBytes whole;
    ServerEventBytes single;
    std::vector<ServerEvent> bySingle;
    for (char c : stream) {
        for (auto& e : single.append(std::string_view(&c, 1))) bySingle.push_back(e);
    }
    EXPECT_EQ(bySingle, whole.append(stream));
    EXPECT_EQ(bySingle.size(), 2u);
    EXPECT_EQ(bySingle[0], event(5, "e", "\xC3\xA9t\xC3\xA9"));
}

TEST(ServerEventBytesTest, LineLimit) {
    const std::size_t limit = ServerEventBytes::lineLimit;
    {
        // Exactly the limit is accepted, also when the line arrives in pieces.
        ServerEventBytes bytes;
        std::string line = "data:" + std::string(limit - 5, 'x');
        EXPECT_TRUE(bytes.append(std::string_view(line).substr(0, 1000)).empty());
        EXPECT_TRUE(bytes.append(std::string_view(line).substr(1000)).empty());
        EXPECT_EQ(bytes.bufferedBytes(), limit);
        auto events = bytes.append("\n\n");
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].data.size(), limit - 5);
    }
    for (const char* ending : {"x\n", "\r\n"}) {
        // One byte more (a carriage return counts until it is removed) fails, and earlier events of the chunk
        // are not returned.
        ServerEventBytes bytes;
        const std::string chunk = "data: early\n\n" + std::string(limit, 'y') + ending;
        try {
            bytes.append(chunk);
            ADD_FAILURE() << "no failure";
        } catch (const ServerEventBytes::Failure& failure) {
            EXPECT_EQ(failure, ServerEventBytes::Failure(ServerEventBytes::Failure::lineTooLong));
        }
        EXPECT_EQ(bytes.bufferedBytes(), limit);
    }
    {
        // The failure comes when the byte past the limit arrives, before any line feed.
        ServerEventBytes bytes;
        EXPECT_TRUE(bytes.append(std::string(limit, 'z')).empty());
        EXPECT_THROW(bytes.append("z"), ServerEventBytes::Failure);
    }
}

TEST(ServerEventBytesTest, EventDataLimit) {
    const std::size_t limit = ServerEventParser::dataLimit;
    {
        // Exactly the limit, in lines of the framing's size or less and their joining line feeds, is one event.
        ServerEventBytes bytes;
        const std::string half(limit / 2, 'x');
        auto events = bytes.append("data:" + half.substr(1) + "\ndata:" + half + "\n\n");
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].data.size(), limit);
    }
    {
        // Endless small data lines: the line that would take the event past the limit fails, so what the
        // framing holds stays bounded however long the stream runs.
        ServerEventBytes bytes;
        const std::string line = "data: " + std::string(99, 'x') + "\n";  // 100 bytes of data with its line feed
        std::size_t fed = 0;
        std::optional<ServerEventBytes::Failure> failure;
        while (!failure && fed < 4 * limit) {
            try {
                EXPECT_TRUE(bytes.append(line).empty());
                fed += line.size();
            } catch (const ServerEventBytes::Failure& f) {
                failure = f;
            }
        }
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(*failure, ServerEventBytes::Failure(ServerEventBytes::Failure::eventTooLarge));
        EXPECT_EQ(fed / line.size(), limit / 100);  // the lines before the failing one fit
    }
    {
        // The parser alone: its buffer never takes more room than the limit.
        ServerEventParser parser;
        EXPECT_FALSE(parser.take("data: " + std::string(limit - 1, 'x')).has_value());
        EXPECT_LE(parser.dataCapacity(), limit);
        EXPECT_THROW(parser.take("data: x"), ServerEventParser::EventTooLarge);  // the line feed between fits
        EXPECT_LE(parser.dataCapacity(), limit);
    }
}

TEST(ServerEventBytesTest, InvalidUTF8FailsWhenTheLineEnds) {
    ServerEventBytes bytes;
    EXPECT_TRUE(bytes.append("data: \xC3\x28").empty());  // not yet: the line has not ended
    try {
        bytes.append("\n");
        ADD_FAILURE() << "no failure";
    } catch (const ServerEventBytes::Failure& failure) {
        EXPECT_EQ(failure.value, ServerEventBytes::Failure::invalidUTF8);
    }
    EXPECT_GT(bytes.bufferedBytes(), 0u);  // the failing line is kept

    // A sequence that the line feed cuts short fails with that line, in whichever chunk it began.
    for (const std::string& line : {std::string("data: \xE2\x82"), "data: " + std::string(40, 'a') + "\xE2\x82"}) {
        ServerEventBytes whole;
        EXPECT_THROW(whole.append(line + "\n"), ServerEventBytes::Failure) << line.size();
        ServerEventBytes cut;
        EXPECT_TRUE(cut.append(line.substr(0, line.size() - 1)).empty());
        EXPECT_THROW(cut.append(line.substr(line.size() - 1) + "\n"), ServerEventBytes::Failure) << line.size();
    }

    // A bad or good sequence at any place of a line, in one chunk or cut in two, whatever the line's length.
    for (std::size_t at = 0; at < 40; ++at) {
        for (std::size_t cut : {std::size_t(0), at + 6, at + 7}) {
            const std::string head = "data: " + std::string(at, 'a');
            const std::string good = head + "\xC3\xA9" + std::string(at % 19, 'b') + "\n\n";
            const std::string bad = head + "\xC3\x28" + std::string(at % 19, 'b') + "\n\n";
            ServerEventBytes ok;
            std::vector<ServerEvent> events;
            if (cut != 0) ok.append(std::string_view(good).substr(0, cut), events);
            ok.append(std::string_view(good).substr(cut), events);
            ASSERT_EQ(events.size(), 1u) << at << " " << cut;
            EXPECT_EQ(events[0].data, good.substr(6, good.size() - 8));
            ServerEventBytes failing;
            EXPECT_THROW(
                {
                    if (cut != 0) failing.append(std::string_view(bad).substr(0, cut));
                    failing.append(std::string_view(bad).substr(cut));
                },
                ServerEventBytes::Failure)
                << at << " " << cut;
        }
    }
}

TEST(ServerEventBytesTest, UTF8IsCheckedWhereverASequenceFallsAndWhereverTheChunksAreCut) {
    struct Sequence {
        std::string bytes;
        bool valid;
    };
    const std::vector<Sequence> sequences = {
        {"\xC3\xA9", true},  {"\xE2\x82\xAC", true},  {"\xF0\x9F\x98\x80", true}, {"\xC3\x28", false},
        {"\xE2\x82", false}, {"\xE0\x80\xAF", false}, {"\xED\xA0\x80", false},    {"\xF4\x90\x80\x80", false},
        {"\xFF", false},     {"\x80", false},
    };
    // Each sequence at every place of the first few 32-byte blocks of a line, right before the line's end (LF
    // or CRLF) or followed by text, in one chunk or cut at each of its bytes.
    for (const auto& sequence : sequences) {
        for (std::size_t at = 0; at < 48; ++at) {
            for (const auto& [after, ending] : std::vector<std::pair<std::string, std::string>>{
                     {"", "\n"}, {"", "\r\n"}, {"x", "\n"}, {"x", "\r\n"}}) {
                const std::string data = std::string(at, 'a') + sequence.bytes + after;
                const std::string stream = "data: " + data + ending + "\n";
                for (std::size_t cut = 0; cut <= sequence.bytes.size(); ++cut) {
                    const std::size_t split = cut == 0 ? 0 : 6 + at + cut;
                    ServerEventBytes framing;
                    std::vector<ServerEvent> events;
                    try {
                        if (split != 0) framing.append(std::string_view(stream).substr(0, split), events);
                        framing.append(std::string_view(stream).substr(split), events);
                        EXPECT_TRUE(sequence.valid) << "accepted: " << data << " cut at " << split;
                        EXPECT_EQ(events, (std::vector<ServerEvent>{event(std::nullopt, "message", data)}));
                    } catch (const ServerEventBytes::Failure& failure) {
                        EXPECT_FALSE(sequence.valid) << "refused: " << data << " cut at " << split;
                        EXPECT_EQ(failure.value, ServerEventBytes::Failure::invalidUTF8);
                    }
                }
            }
        }
    }
}

TEST(ServerEventBytesTest, ViewsCarryTheSameEventsAsCopies) {
    std::string stream;
    for (int i = 0; i < 40; ++i) {
        stream += "id: " + std::to_string(i) + "\nevent: " + (i % 3 == 0 ? "tool" : "delta") +
                  "\ndata: " + std::string(static_cast<std::size_t>(i * 5), 'a' + i % 26) +
                  "\xC3\xA9\ndata: " + std::to_string(i) + "\r\n\n: comment\n\n";
    }
    ServerEventBytes copying;
    const std::vector<ServerEvent> copies = copying.append(stream);
    ASSERT_EQ(copies.size(), 40u);
    for (std::size_t chunk : {std::size_t(1), std::size_t(7), std::size_t(64), stream.size()}) {
        ServerEventBytes viewing;
        std::vector<ServerEvent> seen;
        for (std::size_t at = 0; at < stream.size(); at += chunk) {
            viewing.forEach(std::string_view(stream).substr(at, chunk),
                            [&seen](const ServerEventView& view) { seen.push_back(view.event()); });
        }
        EXPECT_EQ(seen, copies) << chunk;

        // A batch reused from chunk to chunk: kinds repeat, shared with the event before, or change.
        ServerEventBytes batching;
        ServerEventBatch batch;
        std::vector<ServerEvent> batched;
        for (std::size_t at = 0; at < stream.size(); at += chunk) {
            batching.append(std::string_view(stream).substr(at, chunk), batch);
            for (std::size_t i = 0; i < batch.size(); ++i) batched.push_back(batch[i].event());
        }
        EXPECT_EQ(batched, copies) << chunk;
    }

    // A chunk that breaks the framing leaves the batch empty, even of the events that ended before the break.
    ServerEventBytes failing;
    ServerEventBatch batch;
    failing.append("data: kept\n\n", batch);
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_THROW(failing.append("data: early\n\ndata: \xC3\x28\n", batch), ServerEventBytes::Failure);
    EXPECT_TRUE(batch.empty());
}

TEST(ServerEventBytesTest, UTF8Validation) {
    struct Case {
        std::string text;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"plain ascii text longer than eight bytes", true},
        {"\xC3\xA9", true},
        {"\xE2\x82\xAC", true},
        {"\xF0\x9F\x98\x80 and more ascii after", true},
        {"\xF4\x8F\xBF\xBF", true},
        {"\xC3\x28", false},
        {"\xC0\xAF", false},          // overlong
        {"\xE0\x80\xAF", false},      // overlong
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\xF8\x88\x80\x80\x80", false},
        {"abcdefgh\xE2\x82", false},  // cut short
        {"\x80", false},
        {std::string("nul\0inside", 10), true},
    };
    for (const auto& c : cases) EXPECT_EQ(isWellFormedUTF8(c.text), c.valid) << c.text;
}

}  // namespace
}  // namespace orvan
