/*
 * Checks the library's edits against a fake transport, from the request that is sent to the state
 * that listeners would see. EditWorld loads one recording into the list and into a window, and
 * each test then routes an answer for its edit and runs it. Holding the transport lets a test look
 * at the library while a request is still waiting, or change the access before the answer arrives.
 * The tables pair service answers with the result, message and rows expected afterwards.
 */
#include "recordings/library/ServerLibrary.h"

#include <gtest/gtest.h>

#include "tests/support/recordings/LibraryTestWorld.h"

namespace orvan {
namespace {

using testing::LibraryWorld;
using testing::numbered;
using testing::pageJSON;
using testing::RoutedTransport;
using testing::segmentJSON;

const UUID kEditedRec = numbered(77);
const std::string kEditedPath = "api/v1/recordings/" + numbered(77).uppercase();

// An activated library showing recording 77 in its list, with a one-page window of two speakers.
struct EditWorld : LibraryWorld {
    // Kept as a member so that a test can alter the page, route it again and reload, as the
    // can_edit check does.
    nlohmann::json page = pageJSON(kEditedRec, 0, 0, std::nullopt);

    EditWorld() {
        activate();
        // The row starts as "needs_attention", the phase that failed or outdated retries must
        // leave in place.
        http->route("GET", "api/v1/recordings", 200, "[" + testing::recordingRow(77, "needs_attention").dump() + "]");
        run(library->refresh(std::nullopt, false));
        // The third segment has no binding, and neither does the second glance speaker below, so a
        // rename of "s1" has entries it must pass over.
        page["segments"] = {segmentJSON(1, "hello", "s1"), segmentJSON(2, "there", "s2"), segmentJSON(3, "again")};
        page["glance"] = {
            {"timing_basis", "audio"},
            {"speakers",
             {{{"binding", "s1"}, {"name", "Speaker 1"}, {"seconds", 3}}, {{"name", "Other"}, {"seconds", 1}}}},
            {"languages", nlohmann::json::array()},
            {"has_outputs", false},
            {"decision_count", 0},
            {"action_item_count", 0}};
        http->route("GET", kEditedPath, 200, page.dump());
        // The window has to be loaded before a rename, because renameSpeaker() refuses a recording
        // without one.
        run(library->loadTranscript(kEditedRec, false, std::nullopt));
    }
};

TEST(ServerLibraryEditsTest, RenameSpeakerWritesTheSavedNameThenReloads) {
    EditWorld world;
    std::string sent;
    world.http->route("PUT", kEditedPath + "/speakers", [&sent](const HTTPRequest& request) {
        sent = toString(request.body);
        return RoutedTransport::reply(200, R"({"name":"Ana B."})");
    });
    // Holding starts only after EditWorld has finished its own loads; from here the rename stays
    // at its first request until release().
    world.http->hold(true);
    // The typed name has spaces and a line break around it, while the body checked below must
    // carry plain "Ana".
    auto rename = world.start(world.library->renameSpeaker(kEditedRec, "s1", "  Ana\n", std::nullopt));
    EXPECT_TRUE(world.library->renaming().contains(kEditedRec));
    // A second rename while the first waits sends nothing.
    EXPECT_FALSE(world.run(world.library->renameSpeaker(kEditedRec, "s1", "Other", std::nullopt)));
    world.release();  // the name is saved; the reload that follows is held too
    // This reference serves only until the reload; the window is looked up afresh for the checks
    // after it.
    const TranscriptWindow& renamed = world.library->windows().at(kEditedRec);
    EXPECT_EQ(nlohmann::json::parse(sent), (nlohmann::json{{"binding", "s1"}, {"name", "Ana"}}));
    // The reply's "Ana B." differs from the "Ana" that was sent, so this fails if the typed name
    // is written to the window instead of the saved one.
    EXPECT_EQ(renamed.segments[0].speaker, "Ana B.");
    EXPECT_EQ(renamed.segments[0].speakerNamed, true);
    EXPECT_EQ(renamed.segments[1].speaker, std::nullopt);
    EXPECT_EQ(renamed.segments[2].speaker, std::nullopt);
    EXPECT_EQ(renamed.glance->speakers[0].name, "Ana B.");
    EXPECT_EQ(renamed.glance->speakers[1].name, "Other");
    // Stale is still set here because the reload hasn't been answered; it clears once the reload
    // finishes.
    EXPECT_TRUE(renamed.stale);
    world.http->hold(false);
    world.release();
    EXPECT_TRUE(rename.wait());
    EXPECT_FALSE(world.library->windows().at(kEditedRec).stale);
    EXPECT_TRUE(world.library->renaming().empty());
}

TEST(ServerLibraryEditsTest, RenameRefusesBadNamesAndReportsFailures) {
    EditWorld world;
    world.http->route("PUT", kEditedPath + "/speakers", 500, "{}");
    // Five code points, 18 bytes in UTF-8, count as one: 119 letters plus this make 120 graphemes,
    // just within the limit, though the name is 137 bytes long.
    const std::string emoji = "\U0001F469\u200D\U0001F469\u200D\U0001F467";  // one grapheme
    struct Case {
        std::string name;
        bool sent;
    };
    const Case cases[] = {
        {" \n\u2028 ", false},
        {std::string(121, 'a'), false},
        {std::string(120, 'a'), true},
        {"   " + std::string(120, 'b') + "   ", true},
        {std::string(119, 'c') + emoji, true},
    };
    // Holds the number of PUT requests seen so far, so each case can tell whether it added one or
    // none.
    std::size_t requests = 0;
    for (const Case& c : cases) {
        // Every case returns false, since even an accepted name meets the 500 answer. The request
        // count and the message tell a refused name from a failed request.
        EXPECT_FALSE(world.run(world.library->renameSpeaker(kEditedRec, "s1", c.name, std::nullopt)));
        const auto sent = world.http->requests(std::string("PUT"), kEditedPath + "/speakers");
        EXPECT_EQ(sent.size(), requests + (c.sent ? 1 : 0)) << c.name;
        requests = sent.size();
        EXPECT_EQ(world.library->readerErrors().at(kEditedRec),
                  c.sent ? ServerLibrary::Texts::renameFailed : ServerLibrary::Texts::speakerName);
    }
    // Three of the five names are sent, and index 1 is the second of them: the 120 letters "b"
    // that had three spaces on either side. The body must hold them without the spaces.
    EXPECT_EQ(nlohmann::json::parse(
                  toString(world.http->requests(std::string("PUT"), kEditedPath + "/speakers")[1].body))["name"],
              std::string(120, 'b'));
    // No window, or a window that may not be edited: nothing is sent.
    EXPECT_FALSE(world.run(world.library->renameSpeaker(numbered(5), "s1", "A", std::nullopt)));
    // The changed page takes effect only after it is routed again and loaded into the window.
    world.page["can_edit"] = false;
    world.http->route("GET", kEditedPath, 200, world.page.dump());
    world.run(world.library->loadTranscript(kEditedRec, false, std::nullopt));
    EXPECT_FALSE(world.run(world.library->renameSpeaker(kEditedRec, "s1", "A", std::nullopt)));
    EXPECT_EQ(world.http->requests(std::string("PUT"), kEditedPath + "/speakers").size(), requests);
}

TEST(ServerLibraryEditsTest, DeleteOutcomes) {
    struct Case {
        int status;
        const char* body;
        bool result;
        bool keptRow;
        std::optional<std::string_view> message;
    };
    // A 404 or 410 answer counts as a successful deletion, because the recording is gone either
    // way. A 200 answer whose body is a list rather than an object is a failure and keeps the row.
    const Case cases[] = {
        {200, R"({"deleted":true})", true, false, std::nullopt},
        {404, R"({"detail":"recording_not_found"})", true, false, std::nullopt},
        {410, R"({"detail":{"code":"recording_deleted"}})", true, false, std::nullopt},
        {500, "{}", false, true, ServerLibrary::Texts::deleteFailed},
        {200, "[]", false, true, ServerLibrary::Texts::deleteFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // Each case needs its own world, since a successful deletion removes the row and window
        // that the next case checks.
        EditWorld world;
        world.http->route("DELETE", kEditedPath, c.status, c.body);
        EXPECT_EQ(world.run(world.library->deleteRecording(kEditedRec)), c.result);
        // The list holds just the one row, so a list that isn't empty means the row was kept.
        EXPECT_EQ(!world.library->recordings().empty(), c.keptRow);
        EXPECT_EQ(world.library->windows().contains(kEditedRec), c.keptRow);
        EXPECT_EQ(world.library->readerErrors().contains(kEditedRec), c.message.has_value());
        if (c.message) EXPECT_EQ(world.library->readerErrors().at(kEditedRec), *c.message);
        EXPECT_TRUE(world.library->deleting().empty());
    }
}

TEST(ServerLibraryEditsTest, RetryShowsTheNewPhase) {
    struct Case {
        int status;
        const char* body;
        bool result;
        const char* phase;
        std::optional<std::string_view> message;
    };
    // The first case shows that "queued" outranks the phase sent with it, and the third that a
    // missing phase falls back to "pending". The failures leave the row's phase as it was.
    const Case cases[] = {
        {200, R"({"queued":true,"phase":"processing"})", true, "pending", std::nullopt},
        {200, R"({"queued":false,"phase":"processing"})", true, "processing", std::nullopt},
        {200, R"({"queued":false})", true, "pending", std::nullopt},
        {403, R"({"detail":{"code":"seat_required"}})", false, "needs_attention", ServerLibrary::Texts::seatRequired},
        {500, "{}", false, "needs_attention", ServerLibrary::Texts::retryFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        EditWorld world;
        world.http->route("POST", kEditedPath + "/retry", c.status, c.body);
        EXPECT_EQ(world.run(world.library->retryTranscription(kEditedRec)), c.result);
        EXPECT_EQ(world.library->recordings().at(0).phase, c.phase);
        if (c.result) EXPECT_EQ(world.library->windows().at(kEditedRec).phase, c.phase);
        EXPECT_EQ(world.library->readerErrors().contains(kEditedRec), c.message.has_value());
        EXPECT_TRUE(world.library->retrying().empty());
    }

    EditWorld world;
    world.http->route("POST", kEditedPath + "/retry", 200, R"({"queued":true})");
    world.run(world.library->retryTranscription(kEditedRec));
    world.run(world.library->retryTranscription(kEditedRec));
    const auto sent = world.http->requests(std::string("POST"), kEditedPath + "/retry");
    ASSERT_EQ(sent.size(), 2u);
    // The bodies must differ because each retry carries a newly made id, even for the same
    // recording.
    EXPECT_NE(toString(sent[0].body), toString(sent[1].body));

    // Refused access clears the library.
    world.http->route("POST", kEditedPath + "/retry", 403, R"({"detail":"forbidden"})");
    EXPECT_FALSE(world.run(world.library->retryTranscription(kEditedRec)));
    EXPECT_EQ(world.revoked, 1);
    EXPECT_TRUE(world.library->windows().empty());
}

TEST(ServerLibraryEditsTest, AnAnswerAfterANewGenerationChangesNothing) {
    EditWorld world;
    world.http->route("POST", kEditedPath + "/retry", 200, R"({"queued":true})");
    world.http->route("DELETE", kEditedPath, 200, "{}");
    world.http->hold(true);
    auto retry = world.start(world.library->retryTranscription(kEditedRec));
    auto removal = world.start(world.library->deleteRecording(kEditedRec));
    // A second activation while both requests wait makes the access they started with outdated, so
    // both must return false although the service accepted them.
    world.activate();
    world.release();
    world.release();
    EXPECT_FALSE(retry.wait());
    EXPECT_FALSE(removal.wait());
    // A retry applied late would have turned this into "pending".
    EXPECT_EQ(world.library->recordings().at(0).phase, "needs_attention");
    EXPECT_TRUE(world.library->windows().contains(kEditedRec));
    // close() leaves the marks alone once the access is outdated, so the sets are empty only if
    // the new activation cleared them.
    EXPECT_TRUE(world.library->retrying().empty());
    EXPECT_TRUE(world.library->deleting().empty());
}

TEST(ServerLibraryEditsTest, DeletionImpact) {
    EditWorld world;
    world.http->route("GET", kEditedPath + "/deletion-impact", 200, R"({"output_count":2,"chat_count":1})");
    const RecordingDeletionImpact impact = world.run(world.library->deletionImpact(kEditedRec));
    // The third value is absent because the reply doesn't carry it, which is not the same as a
    // count of zero.
    EXPECT_EQ(impact, (RecordingDeletionImpact{2, 1, std::nullopt}));
    // Without an access the call throws before sending anything, so the request count below stays
    // at one.
    world.library->clear();
    EXPECT_THROW(world.run(world.library->deletionImpact(kEditedRec)), ServiceError);
    EXPECT_EQ(world.http->requests(std::string("GET"), kEditedPath + "/deletion-impact").size(), 1u);
}

}  // namespace
}  // namespace orvan
