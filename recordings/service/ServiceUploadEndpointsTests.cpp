/*
 * Checks the upload side of the service client: creating, preparing, checkpointing, uploading,
 * sealing and giving up a recording. A test passes a client task to the Endpoints fixture with a
 * status and a reply body, then compares the decoded result or the error and inspects the request
 * that went out. Calls expected to send nothing are run without a reply, some of them with the
 * request count checked as well. Within a test the same fixture serves several calls, so e.sent()
 * is read right after the call it belongs to.
 */
#include <gtest/gtest.h>

#include "recordings/service/testdata/EndpointTesting.h"
#include "recordings/store/RecordingError.h"

namespace orvan {
namespace {

using testing::Endpoints;
using testing::serviceErrorOf;

// Made of digits alone, so its letter case never shows; kServer has letters and is the one that
// reveals how UUIDs are spelled.
const UUID kLocal = *UUID::parse("11111111-2222-4333-8444-555555555555");
const UUID kServer = *UUID::parse("abcdef00-2222-4333-8444-555555555555");
// The spelling expected wherever the client writes kServer itself, in URLs and in bodies.
// Recording ids held as strings keep the case they came in.
const std::string kServerUpper = "ABCDEF00-2222-4333-8444-555555555555";
const std::string kDigest(64, 'a');

// A recording with no hole in its timeline: audio covers samples 0 to 8000, a pause covers 8000 to
// 9000, and the total is 9000. The start time has a fraction of .750 so that the create test can
// show it being dropped. The epoch 2 differs from the epochs of the remote recordings used below,
// which shows where a sent epoch came from.
RecordingManifest uploadManifest() {
    RecordingManifest m =
        RecordingManifest::make(kLocal, Identity{"u", "w"}, "Standup", parseRFC3339("2024-05-01T10:00:00.750Z"), 16000);
    m.revision = 9;
    m.writerEpoch = 2;
    m.ranges = {AudioRange{kServer, 0, 8000, kDigest, std::nullopt}};
    m.gaps = {TimelineGap{8000, 9000, "pause"}};
    m.totalSamples = 9000;
    return m;
}

TEST(ServiceUploadEndpoints, CreatesRecordingsWithTheirBody) {
    Endpoints e;
    const std::string reply = R"({"recording_id":"abc-def","writer_epoch":3,"phase":"open"})";
    RecordingManifest offline = uploadManifest();
    offline.recordedOffline = true;
    // The manifest's title wins over the extra field of the same name, so "Standup" is sent and
    // "other" is not, while the unrelated "provider" passes through.
    const RemoteRecording remote =
        e.call(e.client.create(offline, "tok", false, {{"title", "other"}, {"provider", "p"}}), 201, reply);
    EXPECT_EQ(remote, (RemoteRecording{"abc-def", 3, "open", std::nullopt}));
    EXPECT_EQ(e.sent().method, "POST");
    EXPECT_EQ(e.sent().url, Endpoints::url("api/v1/recordings"));
    EXPECT_EQ(e.sent().headers, Endpoints::headers({{"Content-Type", "application/json"}}));
    // The idempotency key is the manifest's local id, and recorded_at is cut to whole seconds:
    // 10:00:00.750 becomes 10:00:00.
    EXPECT_EQ(e.sentJSON(), (nlohmann::json{{"idempotency_key", "11111111-2222-4333-8444-555555555555"},
                                            {"title", "Standup"},
                                            {"recorded_at", "2024-05-01T10:00:00Z"},
                                            {"source", "offline"},
                                            {"provider", "p"}}));
    // A recording not made offline sends no "source" at all, an empty title is still sent as an
    // empty text, and null extras add nothing.
    RecordingManifest online = uploadManifest();
    online.recordedOffline = false;
    online.title = "";
    e.call(e.client.create(online, "tok", false, nullptr), 201, reply);
    EXPECT_EQ(e.sentJSON(), (nlohmann::json{{"idempotency_key", "11111111-2222-4333-8444-555555555555"},
                                            {"title", ""},
                                            {"recorded_at", "2024-05-01T10:00:00Z"}}));
    // With the live flag set the body carries "mode" in place of "recorded_at" and "source", even
    // though this manifest was recorded offline.
    e.call(e.client.create(offline, "tok", true, nlohmann::json::object()), 201, reply);
    EXPECT_EQ(e.sentJSON(), (nlohmann::json{{"idempotency_key", "11111111-2222-4333-8444-555555555555"},
                                            {"title", "Standup"},
                                            {"mode", "live"}}));
    // The reply lacks writer_epoch, which the decoder requires, so a 201 status alone does not
    // make the call succeed.
    EXPECT_THROW(e.call(e.client.create(online, "tok", true, nullptr), 201, R"({"recording_id":"a"})"), JsonError);
}

TEST(ServiceUploadEndpoints, PreparesLiveSessionsOnlyWhenAsked) {
    Endpoints e;
    const TimePoint sent = parseRFC3339("2024-05-01T10:00:00Z");
    // The clock is pinned because the expected end time below is computed from it.
    const ServiceClient client = e.client.withNow([sent] { return sent; });
    // RemoteRecording::make leaves the preflight flag off here, so the task finishes with nullopt
    // and no request is made.
    EXPECT_EQ(testing::runTask(client.prepareLive(RemoteRecording::make("r", 1), "tok")), std::nullopt);
    EXPECT_EQ(e.transport->requestCount(), 0u);

    RemoteRecording remote = RemoteRecording::make("r-1", 4);
    remote.livePreflightRequired = true;
    // A waiting reply without ends_at still yields an end time: four hours after the pinned clock,
    // 14:00:00Z. When ends_at is given, as in the next call, that time is returned instead.
    EXPECT_EQ(e.call(client.prepareLive(remote, "tok"), 200, R"({"status":"waiting_capacity"})"),
              sent + std::chrono::hours(4));
    EXPECT_EQ(e.sent().url, Endpoints::url("api/v1/recordings/r-1/live/prepare"));
    EXPECT_EQ(e.sentJSON(), (nlohmann::json{{"writer_epoch", 4}, {"wait_seconds", 3}}));
    EXPECT_EQ(e.call(client.prepareLive(remote, "tok"), 200, R"({"status":"ready","ends_at":"2024-05-01T11:00:00Z"})"),
              parseRFC3339("2024-05-01T11:00:00Z"));
    // A "closed" status fails as unavailable despite the 200, whereas a reply with no status at
    // all is a decoding error.
    EXPECT_EQ(serviceErrorOf([&] { e.call(client.prepareLive(remote, "tok"), 200, R"({"status":"closed"})"); }),
              ServiceError::unavailable());
    EXPECT_THROW(e.call(client.prepareLive(remote, "tok"), 200, R"({"ends_at":"2024-05-01T11:00:00Z"})"), JsonError);
}

TEST(ServiceUploadEndpoints, ReadsCoverage) {
    Endpoints e;
    // An empty list of ranges is a valid answer that equals a default RemoteCoverage; leaving
    // "ranges" out, as below, is an error.
    const RemoteCoverage empty = e.call(e.client.coverage("rec-lower", "tok"), 200, R"({"ranges":[]})");
    EXPECT_EQ(empty, RemoteCoverage{});
    EXPECT_EQ(e.sent().url, Endpoints::url("api/v1/recordings/rec-lower/coverage"));
    EXPECT_THROW(e.call(e.client.coverage("r", "tok"), 200, R"({"phase":"open"})"), JsonError);
    // The id is percent-encoded so that it stays one path segment: "a/../b" becomes "a%2F..%2Fb"
    // and its slashes cannot change the route.
    const RemoteCoverage full = e.call(e.client.coverage(RemoteRecording::make("a/../b", 1), "tok"), 200,
                                       R"({"phase":"live","writer_epoch":2,"ranges":[{"id":")" + kServerUpper +
                                           R"(","start_sample":0,"end_sample":8000,"sha256":"x","durable":true,
                                           "committed":false}],"transcription":{"status":"running"},
                                           "live_checkpoint":{"revision":3,"total_samples":8000,"sealed":false,
                                           "status":"pending_credit"}})");
    EXPECT_EQ(e.sent().url, Endpoints::url("api/v1/recordings/a%2F..%2Fb/coverage"));
    EXPECT_TRUE(full.liveCheckpoint->held());
    EXPECT_EQ(full.ranges.at(0).endSample, 8000);
    for (const char* status : {"blocked", "needs_recovery"})
        EXPECT_TRUE((RemoteCoverage::LiveCheckpointInfo{0, 0, false, status, std::nullopt}.held()));
    // No status and an unlisted status both count as not held.
    for (std::optional<std::string> status : {std::optional<std::string>(), std::optional<std::string>("ready")})
        EXPECT_FALSE((RemoteCoverage::LiveCheckpointInfo{0, 0, false, status, std::nullopt}.held()));
    // Percent-encoding cannot help with these ids: dots stay as they are, and URL handling may
    // resolve "." and ".." as path steps. They are refused with status 0.
    for (const char* id : {"", ".", ".."}) {
        EXPECT_EQ(serviceErrorOf([&] { testing::runTask(e.client.coverage(id, "tok")); }), ServiceError::rejected(0));
    }
}

TEST(ServiceUploadEndpoints, PostsLiveCheckpointsInTheirKeyOrder) {
    Endpoints e;
    // In sent terms: writer_epoch 2, revision 5, from_sample 8000, total_samples 16000. The gap
    // from 16000 to 16000 has no length and is still sent, as is the empty list of language hints.
    LiveCheckpointBody body{2,     5,  8000,     16000, {{kServer, 8000, 16000, kDigest}}, {{16000, 16000, "lost"}},
                            false, {}, {"Orvan"}};
    const auto receipt = e.call(e.client.checkpoint(body, kServer, "tok", "nat-1"), 200,
                                R"({"revision":5,"total_samples":16000,"status":"accepted"})");
    EXPECT_EQ(receipt, (LiveCheckpointReceipt{5, 16000, "accepted", std::nullopt}));
    EXPECT_EQ(e.sent().url, Endpoints::url("api/v1/recordings/" + kServerUpper + "/live/checkpoint"));
    EXPECT_EQ(e.sent().headers,
              Endpoints::headers({{"Content-Type", "application/json"}, {"X-Native-Authorization", "nat-1"}}));
    // Compared as text, since sentJSON() would lose the order: nlohmann::json sorts object keys.
    // Reordering the keys in the encoder therefore breaks this test even when the content is the
    // same.
    EXPECT_EQ(toString(e.sent().body),
              R"({"revision":5,"ranges":[{"id":")" + kServerUpper + R"(","sha256":")" + kDigest +
                  R"(","start_sample":8000,"end_sample":16000}],"gaps":[{"kind":"lost","start_sample":16000,)"
                  R"("end_sample":16000}],"paused":false,"vocabulary":["Orvan"],"writer_epoch":2,"from_sample":8000,)"
                  R"("total_samples":16000,"language_hints":[]})");
    // For a 409 the code inside "detail" is carried into the error, so callers can tell one
    // rejection from another.
    EXPECT_EQ(serviceErrorOf([&] {
                  e.call(e.client.checkpoint(body, kServer, "tok", "n"), 409,
                         R"({"detail":{"code":"stale_checkpoint"}})");
              }),
              ServiceError::checkpointRejected("stale_checkpoint"));
}

TEST(ServiceUploadEndpoints, BuildsRangeUploads) {
    Endpoints e;
    // This call returns a request and sends nothing. The epoch header comes from the remote
    // recording, and the sample bounds and digest come from the range.
    const HTTPRequest put = e.client.uploadRequest(AudioRange{kServer, 8000, 16000, kDigest, std::nullopt},
                                                   RemoteRecording::make("abcdef00-lower", 3), "tok", "nat");
    EXPECT_EQ(put.method, "PUT");
    EXPECT_EQ(put.url, Endpoints::url("api/v1/recordings/abcdef00-lower/ranges/" + kServerUpper));
    EXPECT_EQ(put.headers, Endpoints::headers({{"Content-Type", "application/octet-stream"},
                                               {"X-Writer-Epoch", "3"},
                                               {"X-Start-Sample", "8000"},
                                               {"X-End-Sample", "16000"},
                                               {"X-SHA256", kDigest},
                                               {"X-Native-Authorization", "nat"}}));
    // The audio is not part of the built request; whoever sends it has to supply the bytes.
    EXPECT_TRUE(put.body.empty());
    EXPECT_EQ(serviceErrorOf([&] { e.client.uploadRequest(AudioRange{}, RemoteRecording::make("..", 1), "t", "n"); }),
              ServiceError::rejected(0));
}

TEST(ServiceUploadEndpoints, SealsEveryRangeAndGap) {
    Endpoints e;
    // The recording id and epoch 6 are taken from the remote recording, not from the manifest,
    // whose own epoch is 2; revision, ranges, gaps and total come from the manifest.
    e.run(e.client.seal(uploadManifest(), RemoteRecording::make("srv-lower", 6), "tok", "nat"), 200,
          R"({"phase":"sealed","revision":9})");
    EXPECT_EQ(e.sent().url, Endpoints::url("api/v1/recordings/srv-lower/seal"));
    EXPECT_EQ(e.sent().headers,
              Endpoints::headers({{"Content-Type", "application/json"}, {"X-Native-Authorization", "nat"}}));
    EXPECT_EQ(e.sentJSON(),
              (nlohmann::json{
                  {"recording_id", "srv-lower"},
                  {"writer_epoch", 6},
                  {"revision", 9},
                  {"sample_rate", 16000},
                  {"total_samples", 9000},
                  {"ranges", {{{"id", kServerUpper}, {"start_sample", 0}, {"end_sample", 8000}, {"sha256", kDigest}}}},
                  {"gaps", {{{"start_sample", 8000}, {"end_sample", 9000}, {"kind", "pause"}}}}}));
    // Without a total the manifest cannot be sealed. The unchanged request count shows that this
    // is found before anything is sent.
    RecordingManifest open = uploadManifest();
    open.totalSamples.reset();
    const std::size_t before = e.transport->requestCount();
    EXPECT_EQ(testing::errorOf<RecordingError>(
                  [&] { testing::runTask(e.client.seal(open, RemoteRecording::make("s", 1), "t", "n")); },
                  RecordingError(RecordingError::Kind::noInput)),
              RecordingError::Kind::invalidTransition);
    EXPECT_EQ(e.transport->requestCount(), before);
}

TEST(ServiceUploadEndpoints, GivesUpByStoppingOrSealing) {
    Endpoints e;
    RecordingManifest m = uploadManifest();
    // A manifest with no server id has nothing to end on the server, so the task succeeds without
    // a request.
    testing::runTask(e.client.giveUp(m, "tok", "nat"));
    EXPECT_EQ(e.transport->requestCount(), 0u);

    m.serverRecordingID = kServer;
    // Live capture selects the stop endpoint, which gets an empty body and no native authorization
    // header, although a token for it was passed.
    m.liveCapture = true;
    e.run(e.client.giveUp(m, "tok", "nat"), 200, R"({"phase":"stopped","revision":1})");
    EXPECT_EQ(e.sent().method, "POST");
    EXPECT_EQ(e.sent().url, Endpoints::url("api/v1/recordings/" + kServerUpper + "/stop"));
    EXPECT_TRUE(e.sent().body.empty());
    EXPECT_EQ(e.sent().headers, Endpoints::headers());

    m.liveCapture = false;
    // Without live capture the same call seals, now using the manifest's own server id and epoch
    // 2. A 404 saying recording_not_found counts as success; the 500 below does not.
    e.run(e.client.giveUp(m, "tok", "nat"), 404, R"({"detail":{"code":"recording_not_found"}})");
    EXPECT_EQ(e.sent().url, Endpoints::url("api/v1/recordings/" + kServerUpper + "/seal"));
    EXPECT_EQ(e.sentJSON()["recording_id"], kServerUpper);
    EXPECT_EQ(e.sentJSON()["writer_epoch"], 2);
    EXPECT_EQ(serviceErrorOf([&] { e.run(e.client.giveUp(m, "tok", "nat"), 500, ""); }), ServiceError::rejected(500));
    // The seal path keeps its need for a total, so giving up on such a manifest throws too.
    m.totalSamples.reset();
    EXPECT_THROW(testing::runTask(e.client.giveUp(m, "tok", "nat")), RecordingError);
    // stopLive decodes its reply, so an empty body fails even with status 200.
    EXPECT_THROW(e.run(e.client.stopLive(kServer, "tok"), 200, ""), JsonError);
}

}  // namespace
}  // namespace orvan
