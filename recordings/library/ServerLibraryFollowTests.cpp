/*
 * Drives follow() through a fake transport and fake streams, and checks how feed events change the
 * library's windows. A test routes the transcript page and the first poll, starts following, then
 * sends events on the open stream and runs the loop until the posted updates are applied.
 * Following must end when the recording is complete or gone, or when the access is cleared or
 * refused. The last test calls the conversion functions directly, without a library.
 */
#include "recordings/library/ServerLibrary.h"

#include <gtest/gtest.h>

#include "tests/support/recordings/LibraryTestWorld.h"

namespace orvan {
namespace {

using testing::LibraryWorld;
using testing::numbered;
using testing::pageJSON;

const UUID kFollowedRec = numbered(77);
const std::string kFollowedPath = "api/v1/recordings/" + numbered(77).uppercase();
// The feed's requests use the id in lowercase, while the transcript load above uses uppercase, so
// the two routes can't share one prefix.
const std::string kChanges = "api/v1/recordings/" + numbered(77).lowercase() + "/changes";

std::string passage(int n, double start, std::string text, std::string speaker = "s1") {
    return nlohmann::json{{"op", "upsert"},
                          {"key", numbered(500 + n).lowercase()},
                          {"text", std::move(text)},
                          {"start_seconds", start},
                          {"speaker_key", std::move(speaker)}}
        .dump();
}

// The passages arrive as second, first and must come out as first, second. Of the other two
// entries, one has a key that isn't a UUID and one has no text, so four changes give two segments.
const std::string kFirstPayload =
    R"({"header":{"phase":"recording","title":"Live standup","live":{"status":"streaming","draft":{"revision":7,"tokens":[{"text":"so ","start_seconds":4,"end_seconds":5},{"text":"then","start_seconds":5,"end_seconds":6}]}},"speakers":{"s1":{"label":"Ana","named":true}}},"changes":[)" +
    passage(2, 3, "second") + "," + passage(1, 1, "first") +
    R"(,{"op":"upsert","key":"not-a-uuid","text":"x"},{"op":"upsert","key":")" + numbered(503).lowercase() +
    R"("}],"next":"c1"})";

TEST(ServerLibraryFollowTest, FollowsTheFeedUntilTheRecordingIsComplete) {
    LibraryWorld world;
    world.activate();
    nlohmann::json page = pageJSON(kFollowedRec, 0, 2, std::nullopt);
    page["phase"] = "recording";
    // The feed's payload has no glance, so finding one in the window later shows that updates keep
    // what the load brought.
    page["glance"] = {{"timing_basis", "audio"},
                      {"speakers", nlohmann::json::array()},
                      {"languages", nlohmann::json::array()},
                      {"has_outputs", false},
                      {"decision_count", 0},
                      {"action_item_count", 0}};
    world.http->route("GET", kFollowedPath, 200, page.dump());
    world.http->route("GET", kChanges, 200, kFirstPayload);
    auto following = world.start(world.library->follow(kFollowedRec));

    // One transcript load, then the feed's first poll; its stream stays open.
    EXPECT_EQ(world.http->requests(std::string("GET"), kFollowedPath).size(), 1u);
    // An open stream is what the later events are sent through, so the test can't go on without
    // it.
    ASSERT_EQ(world.streams->connections.size(), 1u);
    const TranscriptWindow& window = world.library->windows().at(kFollowedRec);
    ASSERT_EQ(window.segments.size(), 2u);
    EXPECT_EQ(window.segments[0].text, "first");
    EXPECT_EQ(window.segments[0].speaker, "Ana");
    EXPECT_EQ(window.segments[0].speakerNamed, true);
    EXPECT_EQ(window.segments[0].speakerBinding, "s1");
    EXPECT_EQ(window.title, "Live standup");
    ASSERT_TRUE(window.live);
    EXPECT_EQ(window.live->hypothesisRevision, 7);
    EXPECT_EQ(window.live->hypothesis.size(), 2u);
    EXPECT_TRUE(window.glance);  // kept from the load
    EXPECT_TRUE(window.recorderVitals);
    // The phase is still "recording" and there is a draft, so following has to continue.
    EXPECT_FALSE(following.isDone());

    // A revised passage shows its new text; the others stay as they were.
    world.streams->last().send("event: changes\ndata: {\"changes\":[" + passage(2, 3, "second, revised") + "]}\n\n");
    // The callback only posts its update, so the window doesn't change until the loop has run.
    world.loop.runUntilIdle();
    ASSERT_EQ(world.library->windows().at(kFollowedRec).segments.size(), 2u);
    EXPECT_EQ(world.library->windows().at(kFollowedRec).segments[1].text, "second, revised");
    EXPECT_EQ(world.library->windows().at(kFollowedRec).segments[0].speaker, "Ana");

    // A header without speakers leaves segments without a speaker; without "live" the draft goes; complete
    // without a draft ends following.
    world.streams->last().send("event: changes\ndata: {\"header\":{\"phase\":\"complete\"}}\n\n");
    world.loop.runUntilIdle();
    EXPECT_EQ(world.library->windows().at(kFollowedRec).segments[0].speaker, std::nullopt);
    EXPECT_EQ(world.library->windows().at(kFollowedRec).phase, "complete");
    EXPECT_FALSE(world.library->windows().at(kFollowedRec).live);
    EXPECT_TRUE(following.isDone());
}

TEST(ServerLibraryFollowTest, GoneRemovesTheRecording) {
    LibraryWorld world;
    world.activate();
    world.http->route("GET", "api/v1/recordings", 200, "[" + testing::recordingRow(77, "recording").dump() + "]");
    // The recording has to be in the list first, or the empty list checked at the end would prove
    // nothing.
    world.run(world.library->refresh(std::nullopt, false));
    nlohmann::json page = pageJSON(kFollowedRec, 0, 1, std::nullopt);
    page["phase"] = "recording";
    world.http->route("GET", kFollowedPath, 200, page.dump());
    // An empty first poll leaves the loaded window in place and the stream open for the event
    // below.
    world.http->route("GET", kChanges, 200, "{}");
    auto following = world.start(world.library->follow(kFollowedRec));
    world.streams->last().send("event: gone\n\n");
    world.loop.runUntilIdle();
    EXPECT_TRUE(following.isDone());
    EXPECT_FALSE(world.library->windows().contains(kFollowedRec));
    EXPECT_TRUE(world.library->recordings().empty());
    // The window and the row are gone, but the message under the same id remains.
    EXPECT_EQ(world.library->readerErrors().at(kFollowedRec), ServerLibrary::Texts::unavailable);
}

TEST(ServerLibraryFollowTest, NothingToFollowAndClearedWhileFollowing) {
    LibraryWorld world;
    world.activate();
    nlohmann::json page = pageJSON(kFollowedRec, 0, 1, std::nullopt);
    page["phase"] = "complete";
    world.http->route("GET", kFollowedPath, 200, page.dump());
    world.run(world.library->follow(kFollowedRec));
    // A recording that is already complete gets its transcript loaded and no stream at all.
    EXPECT_TRUE(world.streams->requests.empty());

    page["phase"] = "recording";
    world.http->route("GET", kFollowedPath, 200, page.dump());
    // With the window loaded beforehand, follow() goes straight to the feed.
    world.run(world.library->loadTranscript(kFollowedRec, false, std::nullopt));
    world.http->route("GET", kChanges, 200, "{}");
    auto following = world.start(world.library->follow(kFollowedRec));
    EXPECT_FALSE(following.isDone());
    world.library->clear();
    // clear() by itself isn't what ends following here. The next event reaches applyFeed(), which
    // finds no access and returns false, and that cancels the feed.
    world.streams->last().send("event: changes\ndata: {}\n\n");
    world.loop.runUntilIdle();
    EXPECT_TRUE(following.isDone());
    EXPECT_TRUE(world.library->windows().empty());

    // A refused token ends following and the library's access.
    world.activate();
    world.http->route("GET", kFollowedPath, 200, page.dump());
    world.http->route("GET", kChanges, 401, "{}");
    // run() can wait for the end here, because the 401 answer stops the feed without a further
    // event.
    world.run(world.library->follow(kFollowedRec));
    EXPECT_EQ(world.revoked, 1);
    EXPECT_FALSE(world.library->currentAccess());
}

TEST(FeedSegmentsTest, PassagesBecomeSegments) {
    // The speaker has a label but no named flag, so the segment must carry the absent flag over
    // rather than turn it into false.
    const std::map<std::string, MeetingFeed::Speaker> speakers = {{"s1", {"Ana", std::nullopt}}};
    MeetingFeed::Change change{.op = "upsert", .key = numbered(1).lowercase(), .text = "hi"};
    // An empty list, not an absent one; the segment has to keep the difference.
    change.translations = std::vector<MeetingFeed::Translation>{};
    change.speaker_key = "s2";
    const auto segment = segmentOfPassage(change, speakers);
    ASSERT_TRUE(segment);
    EXPECT_EQ(segment->id, numbered(1));
    EXPECT_EQ(segment->revision, 0);
    EXPECT_EQ(segment->startSeconds, 0);
    // The binding "s2" has no entry in the map, so no label can be given.
    EXPECT_EQ(segment->speaker, std::nullopt);  // not a known key
    EXPECT_EQ(segment->translations, std::vector<ServerTranslation>{});
    change.speaker_key = "s1";
    EXPECT_EQ(segmentOfPassage(change, speakers)->speaker, "Ana");
    EXPECT_EQ(segmentOfPassage(change, speakers)->speakerNamed, std::nullopt);
    MeetingFeed::Change deleted = change;
    deleted.op = "delete";
    EXPECT_FALSE(segmentOfPassage(deleted, speakers));
    MeetingFeed::Change noUUID = change;
    // The braces bring the key to 38 characters, which the length test turns away.
    noUUID.key = "{" + numbered(1).lowercase() + "}";
    EXPECT_FALSE(segmentOfPassage(noUUID, speakers));
    EXPECT_EQ(liveDraftOf("streaming", std::nullopt), (ServerLiveDraft{"streaming", 0, {}}));
}

}  // namespace
}  // namespace orvan
