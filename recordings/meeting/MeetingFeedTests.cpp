/*
 * Exercises MeetingFeed in two ways: some tests hand payloads and drafts straight to it and read
 * back the passages, header and draft, while others run its loop against a fake HTTP transport and
 * a scripted stream. Time comes from a manual clock, so pauses of many seconds pass at once and
 * the number of polls is exact. The feed reports through callbacks that FeedWorld counts and
 * collects. Replies and stream answers have to be queued before start(), because start() runs the
 * loop until nothing more is ready.
 */
#include "recordings/meeting/MeetingFeed.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/async/RunLoop.h"
#include "base/async/Spawn.h"
#include "core/service/HTTPTransport.h"
#include "tests/support/core/FakeHTTPTransport.h"
#include "tests/support/core/ScriptedStreamTransport.h"

namespace orvan {
namespace {

using testing::FakeHTTPTransport;
using testing::ScriptedStreamTransport;

// Written in upper case so that the test of the base address can show the feed putting it in lower
// case.
const UUID kFeedRecording = *UUID::parse("6F9619FF-8B86-D011-B42D-00CF4FC964FF");

// Holds one feed with everything it talks to. The clock is declared before the loop because the
// loop is built from it, and members are built in the order of their declaration.
struct FeedWorld {
    ManualClock clock;
    RunLoop loop{clock};
    std::shared_ptr<FakeHTTPTransport> http = std::make_shared<FakeHTTPTransport>();
    std::shared_ptr<ScriptedStreamTransport> streams = std::make_shared<ScriptedStreamTransport>();
    std::shared_ptr<MeetingFeed> feed;
    int updates = 0;
    std::vector<std::int64_t> gone;
    std::vector<int> refused;
    // Empty until start(). The tests that only apply payloads never start a task, which is why
    // done() and the destructor look before they use it.
    std::optional<TaskHandle<void>> running;

    FeedWorld() {
        feed = MeetingFeed::make({.session = http,
                                  .streams = streams,
                                  .base = "https://service.example/base",
                                  .recording = kFeedRecording,
                                  .token = "tok"},
                                 clock);
        // The callbacks capture this, so a FeedWorld has to stay where it was built for as long as
        // its feed can call back.
        feed->setOnUpdate([this](MeetingFeed&) { ++updates; });
        feed->setOnGone([this](std::int64_t status) { gone.push_back(status); });
        feed->setOnRefused([this](int status) { refused.push_back(status); });
    }
    // Cancels and then runs the loop once more, so that the task unwinds while the feed, the
    // transports and the counters still exist. Members are destroyed only after this body ends.
    ~FeedWorld() {
        if (running) running->cancel();
        loop.runUntilIdle();
    }
    // Returns once nothing is ready at the present clock time. A run that waits for a timer or an
    // open stream stays suspended, and done() is then false.
    void start() {
        running = spawn(loop, feed->run());
        loop.runUntilIdle();
    }
    bool done() const { return running && running->isDone(); }
};

// Keeps the order of the changes, so comparing its result checks the order as well as the content.
std::vector<std::string> keysOf(const std::vector<MeetingFeed::Change>& changes) {
    std::vector<std::string> keys;
    for (const auto& change : changes) keys.push_back(change.key);
    return keys;
}

TEST(MeetingFeedTest, BaseIsTheRecordingsLowerCaseAddress) {
    FeedWorld world;
    EXPECT_EQ(world.feed->base(),
              "https://service.example/base/api/v1/recordings/6f9619ff-8b86-d011-b42d-00cf4fc964ff");
}

TEST(MeetingFeedTest, PayloadsFoldIntoPassages) {
    FeedWorld world;
    MeetingFeed& feed = *world.feed;
    feed.applyBody(R"({"changes":[{"op":"upsert","key":"a","text":"one","start_seconds":12.5},
        {"op":"upsert","key":"b","text":"two","start_seconds":12.5},{"op":"upsert","key":"c","text":"three"},
        {"op":"delete","key":"nobody"}],"next":"cursor-1"})");
    // The passage c has no start_seconds and counts as 0, so it goes before a and b, which tie at
    // 12.5. Deleting a key that was not stored leaves the others alone.
    EXPECT_EQ(keysOf(feed.ordered()), (std::vector<std::string>{"c", "a", "b"}));

    // Later changes of one key win; a delete then a change stores the change.
    feed.applyBody(R"({"changes":[{"op":"upsert","key":"a","text":"first"},{"op":"upsert","key":"a","text":"second"},
        {"op":"delete","key":"b"},{"op":"upsert","key":"b","text":"back"},{"op":"delete","key":"c"}]})");
    // An upsert replaces the whole passage instead of merging into it: the new a and b give no
    // start_seconds, so their earlier 12.5 is lost.
    EXPECT_EQ(feed.passages().at("a").text, "second");
    EXPECT_EQ(feed.passages().at("b").text, "back");
    EXPECT_FALSE(feed.passages().contains("c"));
    EXPECT_EQ(keysOf(feed.ordered()), (std::vector<std::string>{"a", "b"}));  // both start at 0 now
    EXPECT_EQ(feed.next(), "cursor-1");                                       // kept without "next"

    // A passage whose start moves takes its new place; one starting earlier than the last goes before it.
    feed.applyBody(R"({"changes":[{"op":"upsert","key":"a","text":"late","start_seconds":30},
        {"op":"upsert","key":"d","text":"four","start_seconds":40},{"op":"upsert","key":"e","start_seconds":5}]})");
    // The starts are now b 0, e 5, a 30 and d 40. The passage e came without text and is stored
    // all the same.
    EXPECT_EQ(keysOf(feed.ordered()), (std::vector<std::string>{"b", "e", "a", "d"}));
    std::vector<std::string> visited;
    feed.visitOrdered([&](const MeetingFeed::Change& change) { visited.push_back(change.key); });
    EXPECT_EQ(visited, keysOf(feed.ordered()));

    // Reset with changes: exactly the payload's non-deletes.
    feed.applyBody(
        R"({"reset":true,"changes":[{"op":"upsert","key":"z"},{"op":"delete","key":"z"},{"op":"x","key":"y"}]})");
    // The reset drops b, e, a and d first. Then z is stored and deleted again, while y stays,
    // because an op that is not a delete, even one called x, stores its change.
    EXPECT_EQ(keysOf(feed.ordered()), std::vector<std::string>{"y"});
    feed.applyBody(R"({"reset":true})");
    EXPECT_TRUE(feed.ordered().empty());
    EXPECT_EQ(world.updates, 5);  // once per payload, also when nothing changed

    // A body that is not a payload changes nothing and calls nobody.
    EXPECT_THROW(feed.applyBody(R"({"changes":[{"key":"no op"}]})"), std::exception);
    EXPECT_THROW(feed.applyBody("not json"), std::exception);
    EXPECT_EQ(world.updates, 5);
}

TEST(MeetingFeedTest, HeaderReplacesDraftByRevisionAndKeepsServerWhenUnreadable) {
    FeedWorld world;
    MeetingFeed& feed = *world.feed;
    feed.applyBody(
        R"({"header":{"phase":"recording","generation":3,"live":{"status":"streaming","draft":{"revision":5,"tokens":[{"text":"Hel","start_seconds":0,"end_seconds":1},{"text":"lo","start_seconds":1,"end_seconds":2}]}}}})");
    ASSERT_TRUE(feed.draft());
    // The text is the token texts joined with nothing between them: "Hel" and "lo".
    EXPECT_EQ(feed.draft()->text(), "Hello");
    ASSERT_TRUE(feed.server());
    EXPECT_EQ(feed.server()->live->status, "streaming");

    // An older draft in a header stays out; an equal revision replaces it.
    feed.applyBody(R"({"header":{"phase":"recording","generation":3,"live":{"draft":{"revision":4}}}})");
    EXPECT_EQ(feed.draft()->revision, 5);
    EXPECT_EQ(feed.draft()->text(), "Hello");
    EXPECT_EQ(feed.header()->live->status, std::nullopt);  // the header is replaced whole
    feed.applyBody(R"({"header":{"generation":3,"live":{"draft":{"revision":5}}}})");
    // The replacement at revision 5 brings no tokens, so the text becomes empty. This shows that
    // the draft was exchanged, not kept.
    EXPECT_EQ(feed.draft()->text(), "");

    // Draft events: another generation is dropped, a lower revision too; without generations nothing is compared.
    const int before = world.updates;
    // The header says generation 3 and the stored draft is at revision 5. Revision 9 is higher but
    // belongs to generation 2, so it is dropped; the next draft names no generation and fails on
    // its revision, 4 against 5.
    feed.applyDraft({.revision = 9, .generation = 2});
    feed.applyDraft({.revision = 4});
    EXPECT_EQ(world.updates, before);
    // The first passes on both counts, 6 against 5 and 3 against 3. The second repeats revision 6,
    // and an equal revision is enough to replace the draft and count as an update.
    feed.applyDraft({.revision = 6, .generation = 3});
    feed.applyDraft({.revision = 6});
    EXPECT_EQ(world.updates, before + 2);
    EXPECT_EQ(feed.draft()->generation, std::nullopt);

    // A header the presenter cannot read still applies, and the presenter keeps its last view.
    const auto lastView = feed.server();
    feed.applyBody(R"({"header":{"phase":"processing","backfill":[{"status":"complete"}]}})");
    EXPECT_EQ(feed.header()->phase, "processing");
    EXPECT_EQ(feed.server(), lastView);
    EXPECT_EQ(feed.draft(), std::nullopt);  // no live part clears the draft

    // No header: header, server and draft stay.
    feed.applyDraft({.revision = 1});
    feed.applyBody(R"({"changes":[]})");
    EXPECT_EQ(feed.header()->phase, "processing");
    // Revision 1 is accepted although 6 was stored earlier: the header without a live part had
    // cleared the draft, so there was nothing left to compare with.
    EXPECT_EQ(feed.draft()->revision, 1);
}

// Feeds raw bytes to an EventReader and compares the name and data of each event it hands out.
TEST(MeetingFeedTest, EventFraming) {
    // The chunks are fed one after another, as a network might cut them. The reconnect field is
    // what feed() is expected to have returned last.
    struct FramingCase {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<std::pair<std::string, std::string>> events;
        bool reconnect;
    };
    // Blanks around a value are dropped, and not just a single one: "data:  1}" with two spaces
    // gives "1}", and the tab before draft and the space after it go too. An event without data is
    // swallowed unless it is called gone, which has a meaning of its own without any.
    const FramingCase cases[] = {
        {"unnamed events are messages", {"data: x\n\n"}, {{"message", "x"}}, false},
        {"two data lines join with a line feed",
         {"event: changes\ndata: {\"a\":\ndata:  1}\n\n"},
         {{"changes", "{\"a\":\n1}"}},
         false},
        {"CRLF reads like LF", {"event:\tdraft \r\ndata: d\r\n\r\n"}, {{"draft", "d"}}, false},
        {"a lone CR does not end a line", {"data: a\rdata: b\n\n"}, {{"message", "a\rdata: b"}}, false},
        {"comments, ids and retries change nothing",
         {": hi\nid: 7\nretry: 5\nevent: changes\ndata: x\n\n"},
         {{"changes", "x"}},
         false},
        {"gone dispatches without data", {"event: gone\n\n"}, {{"gone", ""}}, false},
        {"empty events are not dispatched", {"event: changes\n\n"}, {}, false},
        {"the name resets after each event",
         {"event: draft\ndata: 1\n\ndata: 2\n\n"},
         {{"draft", "1"}, {"message", "2"}},
         false},
        {"split anywhere", {"ev", "ent: chan", "ges\nda", "ta: x", "\n", "\n"}, {{"changes", "x"}}, false},
        {"reconnect stops reading", {"event: reconnect\ndata: now\n\ndata: later\n\n"}, {{"reconnect", "now"}}, true},
        {"an unfinished event is dropped", {"data: x\n"}, {}, false},
        {"invalid UTF-8 becomes the replacement character", {"data: a\xff\n\n"}, {{"message", "a\xEF\xBF\xBD"}}, false},
    };
    for (const FramingCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::string, std::string>> seen;
        MeetingFeed::EventReader reader([&](const std::string& e, const std::string& d) { seen.emplace_back(e, d); });
        bool reconnect = false;
        // Once feed() has returned true the reader gets no more input. Within a single chunk it
        // has to stop by itself, which the case with "later" after the reconnect event checks.
        for (const std::string& chunk : c.chunks)
            if (!reconnect) reconnect = reader.feed(chunk);
        EXPECT_EQ(seen, c.events);
        EXPECT_EQ(reconnect, c.reconnect);
    }

    MeetingFeed::EventReader reader([](const std::string&, const std::string&) {});
    // Seventeen pieces of 64 KiB without a line feed make one unfinished line of 1,114,112 bytes.
    // The length has to be checked across calls, or a stream that never ends its line would grow
    // the buffer without bound.
    const std::string piece(64 * 1024, 'a');
    EXPECT_THROW(
        {
            for (int i = 0; i < 17; ++i) reader.feed(piece);
        },
        Error);
    // A new reader, since the other one has thrown. A line of exactly maxLineBytes is still
    // accepted, and its line feed does not count towards the length.
    MeetingFeed::EventReader whole([](const std::string&, const std::string&) {});
    EXPECT_NO_THROW(whole.feed(std::string(MeetingFeed::maxLineBytes, 'a') + "\n"));
}

TEST(MeetingFeedTest, StreamFirstThenPollsWhileRefusedThenStreamAgain) {
    FeedWorld world;
    // Gives every poll the same cursor, so the addresses below show where the feed passes it on.
    world.http->setFallback([](const HTTPRequest& request) {
        HTTPResponse response;
        response.status = 200;
        response.url = request.url;
        return std::make_pair(toBytes(R"({"next":"c:1/2"})"), response);
    });
    // Refuses one stream request only. The next request finds an open stream, which the later part
    // of the test relies on.
    world.streams->answer(503);
    world.start();

    // One poll, then a refused stream, then a poll right away.
    ASSERT_EQ(world.http->requestCount(), 2u);
    ASSERT_EQ(world.streams->requests.size(), 1u);
    const HTTPRequest first = world.http->requests()[0];
    EXPECT_EQ(first.url, world.feed->base() + "/changes");
    EXPECT_EQ(first.timeoutSeconds, 15);
    EXPECT_EQ(first.headers.value("Authorization"), "Bearer tok");
    // The colon and the slash of the cursor go into the query as they are, without escaping.
    EXPECT_EQ(world.streams->requests[0].url, world.feed->base() + "/events?after=c:1/2");
    EXPECT_EQ(world.streams->requests[0].timeoutSeconds, 900);
    EXPECT_EQ(world.http->requests()[1].url, world.feed->base() + "/changes?after=c:1/2");
    EXPECT_EQ(world.feed->mode(), MeetingFeed::Mode::polling);

    // Polls every 2 s; no stream before 30 s have passed.
    world.loop.advance(seconds(28));
    // Two polls were made at the start, and one follows at each of the 14 steps from 2 s to 28 s,
    // which makes 16.
    EXPECT_EQ(world.http->requestCount(), 16u);
    EXPECT_EQ(world.streams->requests.size(), 1u);
    world.loop.advance(seconds(2));
    ASSERT_EQ(world.streams->requests.size(), 2u);
    EXPECT_EQ(world.feed->mode(), MeetingFeed::Mode::live);
    // Taken after the stream has connected, so that the comparisons below count only polls made
    // from here on.
    const std::size_t polls = world.http->requestCount();

    // While connected no polls; events apply.
    world.streams->last().send(
        "event: changes\ndata: {\"changes\":[{\"op\":\"put\",\"key\":\"k\",\"text\":\"hi\"}]}\n\n");
    world.loop.advance(seconds(10));
    EXPECT_EQ(world.http->requestCount(), polls);
    EXPECT_EQ(world.feed->passages().at("k").text, "hi");

    // The service closes the stream: a new one at once, with the latest cursor.
    world.streams->last().close();
    world.loop.runUntilIdle();
    EXPECT_EQ(world.streams->requests.size(), 3u);
    EXPECT_EQ(world.http->requestCount(), polls);

    // A "changes" event that does not decode breaks the stream: polls take over.
    world.streams->last().send("event: changes\ndata: [1]\n\n");
    // The data [1] is valid JSON but no payload. The stream count stays at 3 because a broken
    // stream is followed by a poll and not by a new stream at once.
    world.loop.runUntilIdle();
    EXPECT_EQ(world.http->requestCount(), polls + 1);
    EXPECT_EQ(world.streams->requests.size(), 3u);
}

TEST(MeetingFeedTest, GoneEndsTheLoopOnce) {
    // One way for a recording to be reported as gone, or not, by a poll, by the answer to the
    // stream request or by an event on the stream.
    struct GoneCase {
        const char* name;
        int pollStatus;
        const char* pollBody;
        int streamStatus;  // 0: an open stream that sends `event`
        const char* streamBody;
        std::int64_t gone;  // -1: not gone
    };
    // A 410 is enough by itself. A 404 counts only with recording_not_found, given either as the
    // detail itself or as the code inside it; a gone event without a status is reported as 410.
    const GoneCase cases[] = {
        {"poll 410", 410, "", 0, "", 410},
        {"poll 404 not found", 404, R"({"detail":"recording_not_found"})", 0, "", 404},
        {"stream 404 with code object", 200, "{}", 404, R"({"detail":{"code":"recording_not_found"}})", 404},
        {"stream 404 without code", 200, "{}", 404, R"({"detail":{"code":"other"}})", -1},
        {"gone event without data", 200, "{}", 0, "event: gone\n\n", 410},
        {"gone event with a status", 200, "{}", 0, "event: gone\ndata: {\"status\":404}\n\n", 404},
    };
    for (const GoneCase& c : cases) {
        SCOPED_TRACE(c.name);
        FeedWorld world;
        world.http->reply(c.pollStatus, c.pollBody);
        // Answers the polls after the first one. The case that is not gone needs it, because its
        // loop goes on polling after the stream was refused.
        world.http->setFallback([](const HTTPRequest&) {
            HTTPResponse response;
            response.status = 200;
            return std::make_pair(toBytes("{}"), response);
        });
        if (c.streamStatus != 0) world.streams->answer(c.streamStatus, c.streamBody);
        world.start();
        // The cases with an empty stream body end at the first poll, so no stream was opened that
        // last() could return.
        if (c.streamStatus == 0 && *c.streamBody) {
            world.streams->last().send(c.streamBody);
            world.loop.runUntilIdle();
        }
        if (c.gone < 0) {
            EXPECT_TRUE(world.gone.empty());
            EXPECT_FALSE(world.done());
        } else {
            // Compares the whole list, so a second call of the callback would fail the test too.
            EXPECT_EQ(world.gone, std::vector<std::int64_t>{c.gone});
            EXPECT_TRUE(world.done());
        }
    }
}

TEST(MeetingFeedTest, RefusedTokenEndsTheLoopAndTellsTheOwner) {
    FeedWorld world;
    world.http->reply(200, "{}");
    world.streams->answer(403);
    world.start();
    EXPECT_EQ(world.refused, std::vector<int>{403});
    EXPECT_TRUE(world.done());

    // The same refusal met by a poll: the 500 only sends the feed from the stream to polling, and
    // the 401 of the second poll then ends the loop.
    FeedWorld polling;
    polling.http->reply(200, "{}");
    polling.http->reply(401);
    polling.streams->answer(500);
    polling.start();
    EXPECT_EQ(polling.refused, std::vector<int>{401});
    EXPECT_TRUE(polling.done());
}

TEST(MeetingFeedTest, FailedFirstPollEndsWithoutAMode) {
    FeedWorld world;
    world.http->reply(500);
    world.start();
    EXPECT_TRUE(world.done());
    EXPECT_EQ(world.feed->mode(), std::nullopt);
    // The stream is opened only after a first poll that succeeded, so a 500 there ends the run
    // before any stream request.
    EXPECT_TRUE(world.streams->requests.empty());
    EXPECT_TRUE(world.gone.empty());
}

TEST(MeetingFeedTest, LaterFailedPollsGoOfflineAndCancelEndsThePause) {
    FeedWorld world;
    world.http->reply(200, "{}");
    // Meets the second poll, the one made right after the stream has failed. The first poll has to
    // succeed, or the loop would end instead of going offline.
    world.http->fail(HTTPError(HTTPError::Kind::network, "down"));
    world.streams->fail(HTTPError(HTTPError::Kind::network, "down"));
    world.http->setFallback([](const HTTPRequest&) {
        HTTPResponse response;
        response.status = 404;
        return std::make_pair(toBytes(R"({"detail":"other"})"), response);
    });
    world.start();
    EXPECT_EQ(world.feed->mode(), MeetingFeed::Mode::offline);
    world.loop.advance(seconds(2));
    EXPECT_EQ(world.feed->mode(), MeetingFeed::Mode::offline);  // a 404 without the code is a failed poll
    EXPECT_FALSE(world.done());
    // The loop is between two polls here. The clock is not advanced after the cancel, so done()
    // can only become true if the cancel cuts the pause short.
    world.running->cancel();
    world.loop.runUntilIdle();
    EXPECT_TRUE(world.done());
}

}  // namespace
}  // namespace orvan
