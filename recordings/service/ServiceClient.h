#pragma once

// The one client of the recordings service: a small immutable value holding the service's base address, the
// transports its requests go through and this computer's device id. Every request starts from makeRequest;
// the endpoint operations send through the checked send (response), the generic call through its own reply
// rule, and event streams through the service event stream reader. The client holds no token: each operation
// is given the caller's.
//
// Operations are tasks that hold a copy of the client, so the value they were called on may go at once. They
// belong to no executor and may run concurrently from any task; cancelling a task cancels its transfer.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Bytes.h"
#include "base/URL.h"
#include "base/UUID.h"
#include "base/async/AsyncStream.h"
#include "base/async/Spawn.h"
#include "base/async/Task.h"
#include "core/service/HTTPTransport.h"
#include "core/service/StreamTransport.h"
#include "recordings/service/HomeRecords.h"
#include "recordings/service/LibraryRecords.h"
#include "recordings/service/LiveCheckpointBody.h"
#include "recordings/service/NativeLoginProof.h"
#include "recordings/service/ServiceCapabilities.h"
#include "recordings/service/ServiceError.h"
#include "recordings/service/ServiceReply.h"
#include "recordings/service/UploadRecords.h"
#include "recordings/store/Identity.h"
#include "recordings/store/RecordingManifest.h"

namespace orvan {

class ServiceClient {
public:
    // The request time-out of every request built here, and of event streams.
    static constexpr double kRequestTimeoutSeconds = 15;
    static constexpr double kStreamTimeoutSeconds = 60;

    // Refuses with ServiceError::insecureEndpoint a base address that is neither "https" nor plain "http" to
    // "localhost" or "127.0.0.1" (scheme and host compared exactly as written), and one that is not an
    // absolute URL. `streams` carries event streams (the shared stream transport when none is given).
    ServiceClient(std::string_view baseURL, std::shared_ptr<HTTPTransport> session, std::optional<std::string> deviceID,
                  std::shared_ptr<StreamTransport> streams = nullptr);

    const URL& baseURL() const noexcept { return baseURL_; }
    const std::shared_ptr<HTTPTransport>& session() const noexcept { return session_; }
    const std::shared_ptr<StreamTransport>& streams() const noexcept { return streams_; }
    const std::optional<std::string>& deviceID() const noexcept { return deviceID_; }

    // The wall clock that operations read ("now" of a live preparation, of an entitlement); the system clock
    // unless replaced.
    ServiceClient withNow(std::function<TimePoint()> now) const;
    TimePoint now() const { return now_(); }

    // The request skeleton: base address + relative path (one "/" at the joint, the base's own path kept),
    // a GET with a 15 s time-out, "X-Parvels-Library-Scope: own", "Authorization: Bearer <token>" when a token
    // is given, and "X-Orvan-Device" when the client has a device id. No body, no Content-Type, no Accept.
    HTTPRequest makeRequest(std::string_view path, const std::optional<std::string>& token) const;

    // The checked send: sends through the session and gives the reply decoded into T, or throws the
    // ServiceError of a refusal; transport failures and decoding errors of a 2xx body pass unchanged.
    template <class T>
    Task<T> response(HTTPRequest request) const {
        return decoded<T>(checkedBody(session_, std::move(request)));
    }

    // ---- the upload path ----

    // POST "api/v1/recordings": "idempotency_key" (the manifest's id, upper case), "title", then "mode": "live"
    // when live, else "recorded_at" (UTC, whole seconds) and "source": "offline" for a recording made offline;
    // then every entry of `extra` (an object) whose key is not taken yet. `idempotencyKey`, when given, is sent in
    // place of the manifest's id: a recording made again after the service lost it is a new one there.
    Task<RemoteRecording> create(RecordingManifest manifest, std::string token, bool live, nlohmann::json extra,
                                 std::optional<UUID> idempotencyKey = std::nullopt) const;
    // POST ".../live/prepare" {"writer_epoch", "wait_seconds": 3}, only when the recording asks for it (else no
    // time, nothing sent). The reply's "ends_at", or the time of sending plus 4 hours; a status other than
    // "ready", "preparing" and "waiting_capacity" is ServiceError::unavailable.
    Task<std::optional<TimePoint>> prepareLive(RemoteRecording remote, std::string token) const;
    // GET "api/v1/recordings/<id as sent>/coverage".
    Task<RemoteCoverage> coverage(std::string recordingID, std::string token) const;
    Task<RemoteCoverage> coverage(RemoteRecording remote, std::string token) const;
    // POST "api/v1/recordings/<UUID>/live/checkpoint" with "X-Native-Authorization".
    Task<LiveCheckpointReceipt> checkpoint(LiveCheckpointBody body, UUID recordingID, std::string token,
                                           std::string nativeAuthorization) const;
    // The PUT of one range ("api/v1/recordings/<id as sent>/ranges/<range UUID>") with its headers; the caller
    // attaches the range's bytes and reads the RangeReceipt. ServiceError::rejected(0) for an id that is not
    // one path segment.
    HTTPRequest uploadRequest(const AudioRange& range, const RemoteRecording& remote, const std::string& token,
                              const std::string& nativeAuthorization) const;
    // POST ".../seal" with every range and gap of the manifest; RecordingError::invalidTransition (nothing sent)
    // while its total is unknown.
    Task<void> seal(RecordingManifest manifest, RemoteRecording remote, std::string token,
                    std::string nativeAuthorization) const;
    // POST "api/v1/recordings/<UUID>/stop".
    Task<void> stopLive(UUID recordingID, std::string token) const;
    // Stops a live recording or seals another one under its service id; nothing without a service id. A
    // recording the service no longer has counts as given up.
    Task<void> giveUp(RecordingManifest manifest, std::string token, std::string nativeAuthorization) const;

    // ---- capabilities and the account's rights ----

    // GET "api/v1/capabilities" without a token.
    Task<ServiceCapabilities> capabilities() const;
    // GET "api/v1/me" under the token, as the grant the store keeps: valid until the reply's "valid_until" or
    // 24 hours from now, whichever comes first.
    Task<AccessGrant> entitlement(std::string token) const;
    // A web address from the service when it is "https", or "http" on "localhost" or "127.0.0.1".
    static std::optional<std::string> validatedBaseURL(const std::optional<std::string>& text);

    // ---- library and transcripts (recording ids in paths in upper case) ----

    // The reply of a new transcription attempt.
    struct RetryReceipt {
        bool queued = false;
        std::optional<std::string> phase;

        bool operator==(const RetryReceipt&) const = default;
    };

    // GET "api/v1/recordings": "limit", then "before" (upper case) when given, "q" when not empty, then per
    // person key in ascending order "creators" = key, or "include_unassigned" = "true" for "unassigned".
    Task<std::vector<ServerRecording>> recordings(std::string token, std::optional<UUID> before, std::string query,
                                                  std::int64_t limit,
                                                  std::optional<std::set<std::string>> people = {}) const;
    // GET "api/v1/recording-people".
    Task<std::vector<RecordingPerson>> recordingPeople(std::string token) const;
    // The address under which a recording's live change feed adds its paths: the base address +
    // "api/v1/recordings/" + the id in lower case. The feed sends its own requests (bearer only).
    std::string meetingFeedBase(const UUID& recording) const;
    // GET "api/v1/recordings/<id>": "offset", then "watermark" when given.
    Task<ServerTranscriptPage> transcript(UUID recordingID, std::string token, std::int64_t offset,
                                          std::optional<std::int64_t> watermark) const;
    // PUT ".../speakers" {"binding", "name"}; the name as the service stored it.
    Task<std::string> renameSpeaker(UUID recordingID, std::string binding, std::string name, std::string token) const;
    // GET ".../deletion-impact".
    Task<RecordingDeletionImpact> deletionImpact(UUID recordingID, std::string token) const;
    // DELETE "api/v1/recordings/<id>"; the reply must be an object (its "deleted" is not read).
    Task<void> deleteRecording(UUID recordingID, std::string token) const;
    // POST ".../retry" {"operation_id" (upper case)}.
    Task<RetryReceipt> retryTranscription(UUID recordingID, UUID operationID, std::string token) const;
    // PUT ".../title" {"title", "expected_title"}; the title as the service stored it. A stale expected title is
    // ServiceError::libraryChanged.
    Task<std::string> renameRecording(UUID recordingID, std::string title, std::string expectedTitle,
                                      std::string token) const;

    // ---- home feeds ("timezone" is the time zone database identifier) ----

    // GET "api/v1/home/decisions": "timezone", "this_week", then "after" when given.
    Task<DecisionsPage> decisionsFeed(std::string token, bool thisWeek, std::optional<std::string> after,
                                      std::string timezone) const;
    // GET "api/v1/home/items": "timezone", "mine", "include_completed", then "after" when given.
    Task<HomeActionItemsPage> homeActionItems(std::string token, bool mine, bool includeCompleted,
                                              std::optional<std::string> after, std::string timezone) const;
    // PATCH "api/v1/home/items/<result id>/<step>" {"revision", "expected_version", "assigned_to_me",
    // "completed"}; the item's new version.
    Task<std::int64_t> changeHomeActionItem(HomeActionItem item, bool assignedToMe, bool completed,
                                            std::string token) const;
    // PUT ".../speaker-me" {"revision", "enabled"}; a reply whose "enabled" differs from the value sent is
    // ServiceError::snapshotChanged.
    Task<void> identifyHomeItemSpeaker(HomeActionItem item, bool enabled, std::string token) const;
    // GET "api/v1/home/summary": "timezone".
    Task<HomeSummary> homeSummary(std::string token, std::string timezone) const;
    // GET "api/v1/home/insights": "timezone", "month".
    Task<MeetingInsights> meetingInsights(std::string token, std::string month, std::string timezone) const;
    // GET "api/v1/home/recap": "timezone", then "week" when given, then "after" and "limit" = "100" when after
    // is given.
    Task<WeeklyRecap> weeklyRecap(std::string token, std::optional<std::string> week, std::optional<std::string> after,
                                  std::string timezone) const;

    // ---- device sign-in ----

    // Where the service sends the browser back after sign-in.
    static constexpr std::string_view signInCallback = "parvels-auth://callback";

    // The start reply: the hand-off and the page to show in the browser.
    struct BrowserHandoff {
        UUID handoffID;
        std::string authorizationURL;  // an absolute URL

        bool operator==(const BrowserHandoff&) const = default;
    };

    // POST "api/auth/device/start" without a token: {"challenge", "state", "redirect"}. The page's address must
    // have the base address's scheme, host and port, the path "/auth/device/" + the lower-case hand-off id, and
    // no user, query or fragment; else ServiceError::insecureEndpoint.
    Task<BrowserHandoff> beginBrowserSignIn(std::string challenge, std::string state) const;
    // POST "api/auth/device/redeem" without a token: {"handoff_id" (upper case), "code", "verifier", "state"}.
    Task<DeviceLogin> redeemBrowserSignIn(UUID id, std::string code, std::string verifier, std::string state) const;
    // POST "api/auth/logout" under the token, no body.
    Task<void> logout(std::string token) const;

    // ---- generic call and event streams ----

    // One JSON request below "api/v1/": the caller's query items, then "after" (upper-case UUID) when given;
    // "Content-Type: application/json" only with a body. Refusals: ServiceError::unavailable (not HTTP),
    // ServiceError::unauthorized (401, or the code "access_revoked" with any refusing status), else
    // AssistantFailure {"detail"."code" or "request_failed", status}. A 2xx reply is decoded into T, an empty
    // body as "{}".
    template <class T>
    Task<T> assistant(std::string path, std::string token, std::string method, std::optional<Bytes> body = {},
                      std::optional<UUID> after = {}, std::vector<QueryItem> query = {}) const {
        return decoded<T>(assistantBody(std::move(path), std::move(token), std::move(method), std::move(body),
                                        std::move(after), std::move(query)));
    }

    // The event stream below "api/v1/": every "snapshot" event decoded into T, in order, through an unbounded
    // stream. Ends normally on "complete", "reconnect" or the end of the body; failures reach the consumer
    // through the stream. Dropping the stream cancels the reading task.
    template <class T>
    AsyncStream<T> assistantStream(std::string path, std::string token) const {
        auto [stream, out] = AsyncStream<T>::make(BufferPolicy::unbounded);
        TaskHandle<void> reader = startEventStream(
            makeRequest("api/v1/" + path, token),
            [out](std::string_view data) { out.yield(decodeServiceBody<T>(Bytes(data.begin(), data.end()))); },
            [out](std::exception_ptr failure) { out.finish(std::move(failure)); });
        out.onTermination([reader](StreamTermination) { reader.cancel(); });
        return std::move(stream);
    }

    // Starts the reader of one prepared event-stream request on the thread pool: `onSnapshot` gets each
    // snapshot's data (a throw ends the stream with it), `onEnd` the end (null: normal). Cancelling the
    // handle stops the reader.
    TaskHandle<void> startEventStream(HTTPRequest request, std::function<void(std::string_view)> onSnapshot,
                                      std::function<void(std::exception_ptr)> onEnd) const;

    // `id` as one path segment (percent-encoded); ServiceError::rejected(0) for "", "." and "..", so that an
    // id from the service can never name another route.
    static std::string pathSegment(std::string_view id);
    // A recording UUID the client writes into a path: its canonical upper-case text. (A recording id the service
    // sent as text goes back exactly as sent; the live feed's base and the controller's own few paths that name
    // the recording in lower case say so where they are built.)
    static std::string recordingSegment(const UUID& id) { return id.uppercase(); }

    // A request of the skeleton under `token` with its query set.
    HTTPRequest queryRequest(std::string_view path, const std::string& token,
                             const std::vector<QueryItem>& items) const;
    // A request of the skeleton (under `token` when given) with that method and the JSON body.
    HTTPRequest jsonRequest(std::string_view path, const std::optional<std::string>& token, std::string method,
                            const nlohmann::json& body) const;

private:
    static Task<Bytes> checkedBody(std::shared_ptr<HTTPTransport> session, HTTPRequest request);
    Task<Bytes> assistantBody(std::string path, std::string token, std::string method, std::optional<Bytes> body,
                              std::optional<UUID> after, std::vector<QueryItem> query) const;

    template <class T>
    static Task<T> decoded(Task<Bytes> body) {
        Bytes bytes = co_await std::move(body);
        co_return decodeServiceBody<T>(bytes);
    }

    URL baseURL_;
    std::shared_ptr<HTTPTransport> session_;
    std::optional<std::string> deviceID_;
    std::shared_ptr<StreamTransport> streams_;
    std::function<TimePoint()> now_;
};

// Wire keys: "queued" (required), "phase".
void from_json(const nlohmann::json& json, ServiceClient::RetryReceipt& receipt);

// Wire keys: "handoff_id" (a UUID text), "authorization_url" (an absolute URL); both required.
void from_json(const nlohmann::json& json, ServiceClient::BrowserHandoff& handoff);

// The request with its query replaced by `items` in order (none when empty).
void setQuery(HTTPRequest& request, const std::vector<QueryItem>& items);

}  // namespace orvan
