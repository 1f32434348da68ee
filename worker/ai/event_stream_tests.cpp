/*
 * Checks how an event stream cut at arbitrary places turns into frames: when a frame is handed on,
 * what it holds, which input is refused and where the size budget ends. The tests either drive a
 * FrameReader piece by piece or give a whole body to frames(), then compare the frames or the text
 * of the EventStreamError. The budget tests build bodies whose byte counts are known exactly, so
 * changing a literal in them means changing the arithmetic beside it.
 */
#include "worker/ai/event_stream.h"

#include <gtest/gtest.h>

namespace orvan::worker {
namespace {

// Feeds one byte per call, so the body is cut at every possible place. When completed_at is given,
// it receives for each frame the index of the byte whose feed() call handed that frame on.
std::vector<Frame> feed_bytewise(std::string_view body, std::vector<std::size_t>* completed_at = nullptr) {
    std::vector<Frame> out;
    FrameReader reader;
    for (std::size_t i = 0; i < body.size(); ++i) {
        reader.feed(body.substr(i, 1), [&](Frame f) {
            out.push_back(std::move(f));
            if (completed_at) completed_at->push_back(i);
        });
    }
    reader.finish();
    return out;
}

// An empty result means that no EventStreamError was thrown, so a body that is accepted by mistake
// shows up as a mismatch with the expected message.
std::string failure_of(std::string_view body) {
    try {
        frames(body);
    } catch (const EventStreamError& e) {
        return e.what();
    }
    return "";
}

TEST(EventStream, FrameIsHandedOnOnlyWhenItsClosingLineArrives) {
    const std::string body = "id: 7\nevent: delta\ndata: {\"a\":1}\n\n";
    std::vector<std::size_t> at;
    const auto got = feed_bytewise(body, &at);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], (Frame{"7", "delta", {{"a", 1}}}));
    // The last byte is the second of the two closing line feeds; the frame must not come one byte
    // earlier, when only the data line has ended.
    EXPECT_EQ(at, std::vector<std::size_t>{body.size() - 1});
}

TEST(EventStream, DataLinesJoinAndFramesReset) {
    const auto got = frames(
        "data: [1,\ndata: 2]\n\n"            // two data lines joined by a line feed
        "id: 9\n\n"                          // no data: nothing, and the id is dropped
        ": a comment\nretry: 5\ndata:3\n\n"  // comment and unknown field ignored; no blank after the colon
        "event: x\r\ndata: \"y\"\r\n\r\n"    // CR LF lines
        "data: 4\n");                        // not closed: dropped
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], (Frame{std::nullopt, "message", nlohmann::json::array({1, 2})}));
    // The frame just before this one had id 9 and no data, so the missing id here shows that an id
    // does not pass on to the next frame.
    EXPECT_EQ(got[1], (Frame{std::nullopt, "message", 3}));
    EXPECT_EQ(got[2], (Frame{std::nullopt, "x", "y"}));
}

TEST(EventStream, RefusesBadInput) {
    struct Case {
        std::string body;
        std::string error;
    };
    // The id cases have no closing empty line: a bad id is refused without a complete frame.
    const std::vector<Case> cases = {
        {"id: " + std::string(31, '1') + "\n", "Invalid event ID"},
        {"id:\n", "Invalid event ID"},
        {"id: 12a\n", "Invalid event ID"},
        {"data: {\n\n", "Event data is not JSON"},
        {"data: \"\xff\"\n\n", "Invalid UTF-8 in event stream"},
    };
    for (const auto& c : cases) EXPECT_EQ(failure_of(c.body), c.error) << c.body;
    // Thirty digits still pass, one fewer than the refused case above.
    EXPECT_EQ(frames("id: " + std::string(30, '9') + "\ndata: 1\n\n").at(0).id, std::string(30, '9'));
}

TEST(EventStream, FrameBudgetCountsTheUnfinishedLine) {
    FrameReader reader;
    const auto ignore = [](Frame) {};
    reader.feed("data: \"", ignore);
    const std::string chunk(64 * 1024, 'a');
    bool failed = false;
    std::size_t fed = 7;
    try {
        // The bound lets the loop end even if nothing is thrown. Since fed grows only after feed()
        // returns, at the throw it holds the bytes accepted before the failing chunk.
        while (fed <= kMaxFrameBytes + chunk.size()) {
            reader.feed(chunk, ignore);
            fed += chunk.size();
        }
    } catch (const EventStreamError& e) {
        failed = true;
        EXPECT_STREQ(e.what(), "Operation frame exceeds its budget");
    }
    EXPECT_TRUE(failed);
    EXPECT_GT(fed + chunk.size(), kMaxFrameBytes);
    EXPECT_LE(fed, kMaxFrameBytes);

    // Lines of one frame add up; a frame of exactly the budget passes.
    std::string exact = "data: \"" + std::string(kMaxFrameBytes - 10, 'b') + "\"\n\n";
    // Seven bytes stand before the filler and three after it, which are the 10 subtracted from its
    // length.
    ASSERT_EQ(exact.size(), kMaxFrameBytes);
    EXPECT_EQ(frames(exact).size(), 1u);
    EXPECT_EQ(failure_of("data: 1\n" + exact), "Operation frame exceeds its budget");
}

// The budget's edge, for a closed frame and for a line still arriving, whole or in pieces: exactly the
// budget passes, one byte more fails.
TEST(EventStream, FrameBudgetEdgeIsExact) {
    const auto frame = [](std::size_t size) {  // one data line and the closing empty line: `size` bytes
        return "data: \"" + std::string(size - 10, 'b') + "\"\n\n";
    };
    const auto unfinished = [](std::size_t size) { return "data: \"" + std::string(size - 7, 'b'); };
    // Does not call finish(), so a line that is still arriving within the budget gives "0 frames".
    const auto outcome = [](const std::string& body, std::size_t piece) {
        FrameReader reader;
        std::size_t count = 0;
        try {
            for (std::size_t at = 0; at < body.size(); at += piece)
                reader.feed(std::string_view(body).substr(at, piece), [&](Frame) { ++count; });
        } catch (const EventStreamError& e) {
            return std::string(e.what());
        }
        return std::to_string(count) + " frames";
    };
    const std::string budget = "Operation frame exceeds its budget";
    // The line "data: 1" takes 8 bytes with its line feed, so an unfinished line of kMaxFrameBytes
    // - 8 after it fills the budget exactly, and one of kMaxFrameBytes - 7 is a byte over.
    const struct {
        std::string body;
        std::string expected;
    } cases[] = {
        {frame(kMaxFrameBytes), "1 frames"},
        {frame(kMaxFrameBytes + 1), budget},
        {unfinished(kMaxFrameBytes), "0 frames"},
        {unfinished(kMaxFrameBytes + 1), budget},
        {"data: 1\n" + unfinished(kMaxFrameBytes - 8), "0 frames"},
        {"data: 1\n" + unfinished(kMaxFrameBytes - 7), budget},
    };
    for (const auto& c : cases) {
        // The second size leaves a tiny last piece: 1 byte for a body of exactly the budget, 2 for
        // a body one byte longer.
        for (std::size_t piece : {c.body.size(), kMaxFrameBytes - 1}) {
            EXPECT_EQ(outcome(c.body, piece), c.expected) << c.body.size() << " bytes in pieces of " << piece;
        }
    }
}

}  // namespace
}  // namespace orvan::worker
