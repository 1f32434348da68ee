/*
 * Runs literal streams through the event reader and compares the resulting events, mostly byte by
 * byte through readAll(). Further tests fill a line or an event to its exact limit and then go one
 * step over. The last test takes the byte form as the reference and requires the bulk form to give
 * the same events for every chunk size.
 */
#include "launcher/gateway/GatewayEventReader.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "launcher/gateway/PlatformError.h"

namespace orvan {
namespace {

// Feeds the text byte by byte and collects the events.
std::vector<GatewayEvent> feedBytes(GatewayEventReader& reader, std::string_view text) {
    std::vector<GatewayEvent> events;
    for (const char c : text) {
        if (auto event = reader.feed(static_cast<std::uint8_t>(c))) events.push_back(std::move(*event));
    }
    return events;
}

std::vector<GatewayEvent> readAll(std::string_view text) {
    GatewayEventReader reader;
    return feedBytes(reader, text);
}

GatewayEvent event(std::optional<std::int64_t> id, std::string name, std::string data) {
    return GatewayEvent{id, std::move(name), std::move(data)};
}

// The first event has two data lines, one with a space after the colon and one without, joined by
// a line feed. In the third, the comment, "retry" and the unknown field are skipped, and just one
// of the two leading spaces is dropped.
TEST(GatewayEventReaderTest, SplitsEventsWithIdsNamesAndData) {
    const auto events = readAll(
        "id: 7\nevent: delta\ndata: {\"text\":\ndata:\"hi\"}\n\n"
        "data: second\n\n"
        ": a comment\nretry: 100\nunknown: x\ndata:  two spaces\n\n");
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], event(7, "delta", "{\"text\":\n\"hi\"}"));
    EXPECT_EQ(nlohmann::json::parse(events[0].data)["text"], "hi");
    EXPECT_EQ(events[1], event(std::nullopt, "message", "second"));  // the id does not carry over
    EXPECT_EQ(events[2], event(std::nullopt, "message", " two spaces"));
}

TEST(GatewayEventReaderTest, LineEndsAndEmptyEvents) {
    EXPECT_EQ(readAll("data: a\r\n\r\n"), std::vector{event(std::nullopt, "message", "a")});
    // Only a carriage return at the end of a line is removed; one inside it stays in the data.
    EXPECT_EQ(readAll("data: a\rb\n\n"), std::vector{event(std::nullopt, "message", "a\rb")});
    // An empty line without data dispatches nothing and resets the name and the id.
    EXPECT_EQ(readAll("event: done\nid: 3\n\ndata: x\n\n"), std::vector{event(std::nullopt, "message", "x")});
    // A field without a colon has an empty value, so this is one empty data line and still makes
    // an event.
    EXPECT_EQ(readAll("data\n\n"), std::vector{event(std::nullopt, "message", "")});
    EXPECT_EQ(readAll("data: never ended\n"), std::vector<GatewayEvent>{});
}

TEST(GatewayEventReaderTest, IdValues) {
    struct Case {
        const char* value;
        std::optional<std::int64_t> id;
    };
    const Case cases[] = {
        {"42", 42},
        {"+5", 5},
        {"-9", -9},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"12a", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {" 4", std::nullopt},
    };
    for (const auto& c : cases) {
        // The leading "id: 1" shows that a bad second id clears the first instead of leaving it.
        // For " 4" the line is "id:" with two spaces: one is stripped, and the other makes the
        // number invalid.
        const auto events = readAll(std::string("id: 1\nid:") + (c.value[0] ? " " : "") + c.value + "\ndata: d\n\n");
        ASSERT_EQ(events.size(), 1u) << c.value;
        EXPECT_EQ(events[0].id, c.id) << c.value;
    }
}

TEST(GatewayEventReaderTest, OverlongAndInvalidLinesFail) {
    // False means that nothing was thrown or that the error was a different PlatformError; any
    // other exception type escapes and fails the test.
    const auto fails = [](auto&& body) {
        try {
            body();
        } catch (const PlatformError& error) {
            return error == PlatformError("invalid_response");
        }
        return false;
    };
    {
        GatewayEventReader reader;
        // "data: " takes 6 bytes, so the line is exactly maxLineBytes long and still accepted.
        const std::string line = "data: " + std::string(GatewayEventReader::maxLineBytes - 6, 'x');
        EXPECT_EQ(feedBytes(reader, line + "\n\n").at(0).data.size(), GatewayEventReader::maxLineBytes - 6);
        // Without its line feed the same line just fills the buffer, so the next byte is the one
        // that fails.
        feedBytes(reader, line);
        EXPECT_TRUE(fails([&] { reader.feed('y'); }));
    }
    {
        GatewayEventReader reader;
        // 0xC3 opens a two-byte character that 0x28 cannot continue. The error comes at the line
        // feed, where the line is checked.
        EXPECT_TRUE(fails([&] { feedBytes(reader, "data: \xC3\x28\n"); }));
    }
    {
        // The bulk form accepts a full line and fails at the same byte as the byte form, after handing back
        // the events before it.
        GatewayEventReader reader;
        std::vector<GatewayEvent> events;
        // The span points into the text passed in, so it may be used only within the same full
        // expression when that text is a temporary.
        const auto bytes = [](const std::string& text) {
            return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        };
        const std::string full(GatewayEventReader::maxLineBytes, 'x');
        // The full line has no colon and an unknown field name, so it is ignored once the line
        // feed arrives in the next call.
        reader.feed(bytes("data: a\n\n" + full), events);
        reader.feed(bytes("\n"), events);
        EXPECT_TRUE(fails([&] { reader.feed(bytes(full + "z\n"), events); }));
        EXPECT_EQ(events, std::vector{event(std::nullopt, "message", "a")});
    }
}

TEST(GatewayEventReaderTest, OneEventsDataIsBounded) {
    const std::size_t limit = GatewayEventReader::maxEventDataBytes;
    const std::string half(limit / 2, 'x');
    // Exactly the limit, two lines and the line feed that joins them, is one event.
    const auto events = readAll("data:" + half.substr(1) + "\ndata:" + half + "\n\n");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].data.size(), limit);
    // Endless short data lines fail at the line that would pass the limit.
    GatewayEventReader reader;
    const std::string line = "data: " + std::string(99, 'y');  // 100 bytes of data with its line feed
    std::size_t read = 0;
    try {
        // The bound on the count ends the loop if the limit were not enforced, and the test then
        // reports the missing failure.
        while (read <= limit) {
            reader.read(line);
            ++read;
        }
        ADD_FAILURE() << "no failure";
    } catch (const PlatformError& error) {
        EXPECT_EQ(error, PlatformError("invalid_response"));
    }
    // After n lines the data holds 100n - 1 bytes. With 10,485 lines that is 1,048,499, which
    // leaves room for 77 bytes where the next line needs 100.
    EXPECT_EQ(read, limit / 100);
}

TEST(GatewayEventReaderTest, BulkFeedMatchesByteFeedAcrossChunkBoundaries) {
    const std::string stream =
        "id: 1\r\nevent: delta\r\ndata: {\"a\":1}\r\n\r\n: keepalive\n\nid: 2\ndata: x\ndata: y\n\n"
        "event: end\ndata: \xE2\x82\xAC\n\n";
    const auto expected = readAll(stream);
    ASSERT_EQ(expected.size(), 3u);
    // The sizes run from single bytes to the whole stream, so cuts fall between a carriage return
    // and its line feed and inside the three-byte character.
    for (std::size_t chunk = 1; chunk <= stream.size(); ++chunk) {
        GatewayEventReader reader;
        std::vector<GatewayEvent> events;
        for (std::size_t at = 0; at < stream.size(); at += chunk) {
            const std::size_t size = std::min(chunk, stream.size() - at);
            reader.feed(std::span(reinterpret_cast<const std::uint8_t*>(stream.data() + at), size), events);
        }
        EXPECT_EQ(events, expected) << "chunk " << chunk;
    }
}

}  // namespace
}  // namespace orvan
