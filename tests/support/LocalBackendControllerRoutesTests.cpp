/*
 * Calls the routes directly, without a server or a socket: the requests are built by hand, the
 * recordings are plain Facts, and the replies are compared as JSON. Account-level paths go through
 * handle with the list of recordings, and paths below one recording go through recordingRoute.
 * Each test makes its own routes object, so revisions, batches and links start afresh. Within a
 * test the calls build on each other, so their order matters. Event streams are played into a sink
 * that keeps the text and turns each pause into a hook.
 */
#include "tests/support/LocalBackendControllerRoutes.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/UUID.h"

namespace orvan::testing {
namespace {

using json = nlohmann::json;
using Facts = LocalBackendControllerRoutes::Facts;

// A null body leaves the request's body untouched, which is how the reads are made. An empty
// object is not null and is sent as "{}".
LoopbackRequest request(std::string method, json body = nullptr) {
    LoopbackRequest r;
    r.method = std::move(method);
    if (!body.is_null()) r.body = body.dump();
    return r;
}

const std::vector<std::string> kActivity = {"api", "v1", "capture-activity"};
const std::vector<std::string> kSettings = {"api", "v1", "meeting-settings"};

TEST(LocalBackendControllerRoutesTests, CaptureActivityNamesTheLiveMeetingAndCountsWaitingUploads) {
    LocalBackendControllerRoutes routes;
    routes.setUploadLimit(2);
    const Facts live{.id = "a", .title = "Stand-up", .live = true};
    const Facts waiting{.id = "b"};
    const Facts sealed{.id = "c", .finished = true};
    // A recording that is neither live nor finished counts as a waiting upload. With a limit of 2,
    // one waiting and one sealed recording give 1 and recording is allowed; two waiting ones reach
    // the limit and it is not.
    EXPECT_EQ(routes.handle(request("GET"), kActivity, {waiting, sealed}).body,
              json({{"can_record", true}, {"uploads", 1}, {"upload_limit", 2}}));
    EXPECT_EQ(routes.handle(request("GET"), kActivity, {waiting, waiting}).body["can_record"], false);
    // One waiting upload is below the limit of 2, so here it is the live meeting that forbids
    // recording.
    const json busy = routes.handle(request("GET"), kActivity, {live, waiting}).body;
    EXPECT_EQ(busy["can_record"], false);
    EXPECT_EQ(busy["active_meeting"], json({{"id", "a"}, {"title", "Stand-up"}, {"capture_device_platform", "linux"}}));
}

TEST(LocalBackendControllerRoutesTests, MeetingSettingsMoveOnByRevision) {
    LocalBackendControllerRoutes routes;
    // The revision starts at 1, so this write is accepted once and moves it to 2. Sent again
    // unchanged, it still expects 1 and conflicts.
    const json write = {{"enabled", true},
                        {"target_language", "de"},
                        {"model", "m"},
                        {"expected_revision", 1},
                        {"apply_to_everyone", false}};
    EXPECT_EQ(routes.handle(request("PUT", write), kSettings, {}).body["revision"], 2);
    EXPECT_EQ(routes.handle(request("PUT", write), kSettings, {}).status, 409);  // the revision moved on
    // This body expects revision 1 as well, which is stale by now. A 422 instead of a 409
    // therefore shows that the missing field is found before the revisions are compared.
    json missing = write;
    missing.erase("apply_to_everyone");
    EXPECT_EQ(routes.handle(request("PUT", missing), kSettings, {}).status, 422);
    // The settings are those of the one accepted write, and the revision is still 2: neither
    // refusal changed them.
    EXPECT_EQ(routes.handle(request("GET"), kSettings, {}).body,
              json({{"can_manage", false},
                    {"effective", {{"enabled", true}, {"target_language", "de"}, {"model", "m"}}},
                    {"revision", 2}}));
}

TEST(LocalBackendControllerRoutesTests, ABatchIsTakenOncePerOperationId) {
    LocalBackendControllerRoutes routes;
    // The watermark a batch expects has to equal the passages heard, 4 here, and the transcript
    // has to be complete.
    const Facts done{.id = "r", .finished = true, .passages = 4, .transcriptComplete = true};
    const std::vector<std::string> batch = {"translations", "batch"};
    auto body = [](std::string operation, std::int64_t watermark) {
        return json{{"expected_watermark", watermark},
                    {"model", "m"},
                    {"operation_id", std::move(operation)},
                    {"target_language", "de"}};
    };
    const std::string op = "6F1C0B2A-3D4E-4F50-8A6B-7C8D9E0F1A2B";
    const auto first = routes.recordingRoute(request("POST", body(op, 4)), done, batch);
    // The same operation id in lower case must find the first batch, so the id's case must not
    // count when operations are looked up.
    const auto again =
        routes.recordingRoute(request("POST", body("6f1c0b2a-3d4e-4f50-8a6b-7c8d9e0f1a2b", 4)), done, batch);
    ASSERT_TRUE(first && again);
    EXPECT_EQ(again->body["id"], first->body["id"]);
    EXPECT_EQ(routes.record()["batches"]["r"].size(), 1u);
    EXPECT_EQ(routes.recordingRoute(request("POST", body("not-a-uuid", 4)), done, batch)->status, 422);
    // A new operation id, so no earlier batch can answer for it. It is refused because it expects
    // 3 passages where the recording has 4.
    EXPECT_EQ(
        routes.recordingRoute(request("POST", body("0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9", 3)), done, batch)->status,
        409);
    // The watermark matches this time (1 and 1), which leaves the unfinished recording and its
    // incomplete transcript as the ground for the 409.
    const Facts pending{.id = "p", .passages = 1};
    EXPECT_EQ(
        routes.recordingRoute(request("POST", body("0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9", 1)), pending, batch)->status,
        409);
}

// Takes what a stream writes; its pauses run `onPause` (a cancel arriving meanwhile).
class TakingSink final : public StreamSink {
public:
    // Chunks are joined into one text, so the tests compare what was sent and not how it was
    // split.
    bool write(std::string_view chunk) override {
        written += chunk;
        return true;
    }
    // Returns without waiting, so the steps of a stream take no real time. The hook runs on the
    // stream's own thread, in the middle of the stream: a stream that paused while holding its
    // batch's mutex would hang on a hook that needs the same mutex.
    bool pause(std::chrono::milliseconds) override {
        if (onPause) onPause();
        return true;
    }
    void abort() override { aborted = true; }
    std::string written;
    bool aborted = false;
    std::function<void()> onPause;
};

TEST(LocalBackendControllerRoutesTests, ABatchsEventStreamSendsEachStateUntilItEnds) {
    LocalBackendControllerRoutes routes;
    const Facts done{.id = "r", .finished = true, .passages = 4, .transcriptComplete = true};
    auto startBatch = [&](const std::string& operation) {
        const json body = {
            {"expected_watermark", 4}, {"model", "m"}, {"operation_id", operation}, {"target_language", "de"}};
        return routes.recordingRoute(request("POST", body), done, {"translations", "batch"})
            ->body["id"]
            .get<std::string>();
    };
    auto path = [](const std::string& batch, std::string last) {
        std::vector<std::string> parts = {"api", "v1", "translation-batches", batch};
        if (!last.empty()) parts.push_back(std::move(last));
        return parts;
    };
    // The id is left null because the batch's id is known only once it has started; withID puts it
    // in. The comparison is by exact text, which works because nlohmann::json writes an object's
    // keys in sorted order.
    auto snapshot = [](const char* status, json counts = json::object()) {
        return std::string("event: snapshot\ndata: ") +
               json{{"counts", counts}, {"errors", json::array()}, {"id", nullptr}, {"status", status}, {"total", 4}}
                   .dump() +
               "\n\n";
    };
    auto withID = [](std::string text, const std::string& batch) {
        // Replaces each null id, 9 characters long with its key. The loop ends because the text
        // put in no longer matches the one searched for.
        for (std::size_t at; (at = text.find("\"id\":null")) != std::string::npos;)
            text.replace(at, 9, "\"id\":\"" + batch + "\"");
        return text;
    };

    // Read once (queued), then followed: running, done, and the end.
    const std::string first = startBatch("6F1C0B2A-3D4E-4F50-8A6B-7C8D9E0F1A2B");
    EXPECT_EQ(routes.handle(request("GET"), path(first, ""), {}).body["status"], "queued");
    // The read above has already moved the batch on from "queued", so the stream begins at
    // "running".
    auto followed = routes.handle(request("GET"), path(first, "events"), {});
    ASSERT_EQ(followed.status, 200);
    ASSERT_TRUE(followed.stream);
    TakingSink sink;
    followed.stream(sink);
    EXPECT_EQ(sink.written, withID(snapshot("running") + snapshot("done", {{"translated", 4}}), first) +
                                "event: complete\ndata: {}\n\n");
    EXPECT_FALSE(sink.aborted);

    // A cancel while the stream waits: its next state is the last.
    const std::string second = startBatch("0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9");
    TakingSink cancelled;
    // The hook runs at the first pause, after "queued" has been sent, so "cancelled" takes the
    // place of "running" as the next state.
    cancelled.onPause = [&] { routes.handle(request("POST"), path(second, "cancel"), {}); };
    routes.handle(request("GET"), path(second, "events"), {}).stream(cancelled);
    EXPECT_EQ(cancelled.written,
              withID(snapshot("queued") + snapshot("cancelled"), second) + "event: complete\ndata: {}\n\n");
    EXPECT_EQ(routes.handle(request("GET"), path(UUID::random().lowercase(), "events"), {}).status, 404);
}

TEST(LocalBackendControllerRoutesTests, PublicLinksAndChatLinksFollowTheirRequests) {
    LocalBackendControllerRoutes routes;
    const Facts r{.id = "r"};
    const std::vector<std::string> link = {"public-link"};
    EXPECT_EQ(routes.recordingRoute(request("POST", json::object()), r, link)->status, 422);
    const auto made = routes.recordingRoute(request("POST", {{"include_transcript", true}}), r, link);
    ASSERT_EQ(made->status, 201);
    EXPECT_EQ(made->body["token"].get<std::string>().size(), 43u);
    EXPECT_EQ(routes.recordingRoute(request("DELETE"), r, link)->body, json({{"revoked", true}}));
    // Revoking a link that is no longer active is not an error; the reply only says that nothing
    // was revoked.
    EXPECT_EQ(routes.recordingRoute(request("DELETE"), r, link)->body, json({{"revoked", false}}));
    EXPECT_FALSE(routes.recordingRoute(request("GET"), r, link)->body.contains("token"));
    routes.allowPublicLinks(false);
    EXPECT_EQ(routes.recordingRoute(request("POST", {{"include_transcript", true}}), r, link)->body,
              json({{"detail", {{"code", "public_links_disabled"}}}}));

    // An empty session id is refused, so the record below holds just the accepted link.
    EXPECT_EQ(routes.recordingRoute(request("PUT", {{"session_id", ""}}), r, {"link"})->status, 422);
    EXPECT_EQ(routes.recordingRoute(request("PUT", {{"session_id", "chat-1"}}), r, {"link"})->status, 200);
    EXPECT_EQ(routes.record()["links"], json({{"r", "chat-1"}}));
    // A path the routes do not serve gives an empty optional rather than a refusal, which leaves
    // the answer to the caller.
    EXPECT_FALSE(routes.recordingRoute(request("GET"), r, {"elsewhere"}));
}

}  // namespace
}  // namespace orvan::testing
