#pragma once

// The local backend's recordings service: recordings created idempotently, their audio uploaded as ranges
// (epoch, SHA-256 and sample count checked) or delivered live with checkpoints, sealed or stopped, and then
// transcribed by the LocalTranscriber; coverage, the list and its filters, people, transcript pages, the live
// feed ("changes" and "events"), speakers, deletion, retry, titles and the home feeds. Refusals carry
// {"detail": {"code", "reason"}}. Range uploads, checkpoints and seals need the native authorization that
// "api/v1/me" hands out (valid one hour). Replies that a script names ("service_replies") answer the generic
// paths and run streams.
//
// Not thread-safe: the fixture calls it under its lock. The event streams it hands out run on the server's
// threads and read only what is safe there (the transcriber and each recording's shared header).

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/LocalBackendControllerRoutes.h"
#include "tests/support/LocalTranscriber.h"
#include "tests/support/LoopbackServer.h"

namespace orvan::testing {

class LocalBackendRecordings {
public:
    static constexpr const char* kUserID = "user-local";
    static constexpr const char* kWorkspaceID = "workspace-local";
    // The person who makes the recordings, as the people filter names them.
    static constexpr const char* kCreatorID = "5e1f0c2a-7b3d-4e8f-9a6b-0c1d2e3f4a5b";
    // The account's recording made before the fixture started: listed in the library, its transcript complete.
    static constexpr const char* kWeeklySyncID = "5c1b7c3e-2f0a-4d7e-9a61-0b1c2d3e4f50";

    struct Reply {
        int status = 200;
        nlohmann::json body;  // null: no body
        std::function<void(StreamSink&)> stream;
    };

    LocalBackendRecordings();

    // Whether this object answers the path (its segments, "api" first).
    static bool serves(const std::vector<std::string>& parts);
    Reply handle(const LoopbackRequest& request, const std::vector<std::string>& parts);

    // The keys of "GET /api/v1/me" for this service: the identity, its rights and a new native authorization.
    nlohmann::json accountKeys();
    // The reply of "GET /api/v1/me" as a script limits it: only the keys it names ("account_keys"), or all.
    nlohmann::json accountReply(nlohmann::json reply) const;
    static nlohmann::json capabilityKeys();

    // Every native authorization handed out so far expires now.
    void expireNativeAuthorizations();
    // Another device completes the home action item at this place of the feed: its version moves on.
    void completeHomeItemElsewhere(std::size_t index);
    // The next `times` checkpoints are taken but held with this status ("pending_credit").
    void holdCheckpoints(std::string status, int times);

    // The script's part for this service: "grammar" (JSGF text for the recognizer), "public_links" (false: the
    // workspace forbids them), "upload_limit" (of capture activity), "account_keys" (the only keys "api/v1/me"
    // carries, as a stricter service answers), "lose_recording": {"after_ranges": N} (the first uploaded recording
    // to hold N ranges is lost once, as by a service restored from an older backup: gone with its idempotency key,
    // so that creating it again makes a new recording under a new id) and "service_replies":
    // {"METHOD /api/v1/path": {"status", "body"} | {"events": [{"event", "data", "pause_ms"}]}} ("*" stands for
    // one segment of the path).
    void useScript(const nlohmann::json& script);
    // A scripted answer for the request, if the script names one.
    std::optional<Reply> scripted(const LoopbackRequest& request, const std::vector<std::string>& parts) const;

    // What happened: {"recordings": {id: {"title", "phase", "live", "ranges", "repeated_puts", "checkpoints",
    // "acknowledged_total", "sealed", "seals", "stopped", "retries", "diagnostics" (the reports' reasons)}},
    // "controller": LocalBackendControllerRoutes::record()}.
    nlohmann::json record() const;
    LocalTranscriber& transcriber() { return *transcriber_; }
    // The routes the recordings controller calls itself (capture activity, translation, public and chat links).
    LocalBackendControllerRoutes& controllerRoutes() { return controllerRoutes_; }
    // A finished recording on the service titled `title` whose complete transcript holds `passages` passages, a
    // passage every 2.88 s (5,000 make four hours), made an hour ago (the same title gives the
    // same recording, made once). Returns its id and length. For runs of the app by hand, through
    // "POST /local/recordings".
    struct Made {
        std::string id;
        std::int64_t seconds = 0;
    };
    Made addTranscribed(const std::string& title, int passages);
    // A recording made on a computer and delivered from it, as the service keeps it once done: sealed, every range
    // durable and committed, the transcript complete with `passages` passages (one every 2.88 s unless asked).
    // `body`: {"id" (the service's id), "idempotency_key" (the local id), "title", "recorded_at", "live",
    // "total_samples", "passages", "ranges": [{"id", "start", "end", "sha256"}]}. For the bench's stored
    // recordings, through "POST /local/recordings/delivered"; nothing for a body that is not that, or an id or
    // key the service has already.
    std::optional<Made> addDelivered(const nlohmann::json& body);
    // The recording's service id (lower case) made for a local id (the create call's "idempotency_key").
    std::optional<std::string> recordingFor(const std::string& idempotencyKey) const;
    // A recording the service holds, named by its id in any letter case: its lower-case id, title and length in
    // whole seconds (the library lists it so).
    struct Held {
        std::string id;
        std::string title;
        std::int64_t seconds = 0;
    };
    std::optional<Held> held(const std::string& id);

private:
    struct Range {
        std::string id;  // lower case
        std::int64_t start = 0;
        std::int64_t end = 0;
        std::string sha256;
        std::string bytes;
        bool committed = false;
    };
    struct Gap {
        std::int64_t start = 0;
        std::int64_t end = 0;
        std::string kind;
    };
    // What the feed's stream reads outside the fixture's lock.
    struct Header {
        mutable std::mutex mutex;
        std::string phase;
        std::string title;
        std::map<std::string, std::string> speakers;  // binding -> label
        bool gone = false;
    };
    struct Recording {
        std::string id;  // lower-case UUID
        std::string idempotencyKey;
        std::chrono::system_clock::time_point createdAt;
        bool live = false;
        std::int64_t writerEpoch = 1;
        std::map<std::string, Range> ranges;  // by lower-case id
        std::vector<Gap> gaps;
        std::int64_t ackRevision = 0;
        std::int64_t ackTotal = 0;
        bool ackPaused = false;
        std::optional<bool> ackOffline;  // as the lane's last checkpoint said, when it said it
        std::optional<std::string> checkpointStatus;
        std::int64_t fed = 0;  // the timeline given to the transcriber so far
        bool sealed = false;
        bool stopped = false;
        std::int64_t totalSamples = 0;
        std::int64_t repeatedPuts = 0;
        std::int64_t checkpoints = 0;
        std::int64_t retries = 0;
        std::int64_t seals = 0;               // seal requests taken, the repeated ones included
        std::vector<nlohmann::json> reports;  // diagnostics reports, as sent
        std::shared_ptr<Header> header = std::make_shared<Header>();
    };

    // A sealed recording whose transcript is complete and heard as `segments` (its idempotency key is named
    // after `key`).
    void addFinished(const std::string& id, const std::string& key, const std::string& title,
                     std::chrono::system_clock::time_point createdAt, std::int64_t seconds,
                     std::vector<LocalTranscriber::Segment> segments);
    // Whether the whole transcript of the recording is there: its audio ended and every sample heard.
    static bool transcribed(const LocalTranscriber::Heard& heard, const Recording& recording);
    Reply create(const nlohmann::json& body);
    Reply list(const LoopbackRequest& request) const;
    Reply recordingRoute(const LoopbackRequest& request, Recording& recording, const std::vector<std::string>& rest);
    Reply putRange(const LoopbackRequest& request, Recording& recording, const std::string& rangeID);
    Reply checkpoint(const nlohmann::json& body, Recording& recording);
    Reply seal(const nlohmann::json& body, Recording& recording);
    // The lane's seal: the timeline is what the acknowledged checkpoints carried.
    Reply journalSeal(const nlohmann::json& body, Recording& recording);
    Reply diagnostics(const nlohmann::json& body, Recording& recording);
    void sealTimeline(Recording& recording, std::int64_t totalSamples);
    Reply transcriptPage(const LoopbackRequest& request, const Recording& recording) const;
    Reply changes(const LoopbackRequest& request, const Recording& recording) const;
    Reply events(const LoopbackRequest& request, const Recording& recording) const;
    Reply home(const LoopbackRequest& request, const std::vector<std::string>& parts);
    bool nativeAuthorized(const LoopbackRequest& request) const;
    // Gives the transcriber the timeline known from where it stopped: ranges that follow on, and gaps as silence.
    void feedTimeline(Recording& recording, bool final);
    // The coverage; from `fromSample` on, only the ranges that end after it.
    nlohmann::json summaryOf(const Recording& recording, std::int64_t fromSample = 0) const;
    // A recording named by its id in any letter case, as a UUID; none for another text.
    Recording* find(const std::string& id);
    LocalBackendControllerRoutes::Facts factsOf(const Recording& recording) const;
    // The recording is no longer on the service, nor its idempotency key (deleted or lost).
    void forgetRecording(const std::string& id);

    std::shared_ptr<LocalTranscriber> transcriber_;
    std::map<std::string, Recording> recordings_;  // by lower-case id
    std::map<std::string, std::string> byKey_;     // idempotency key (upper case) -> id
    std::map<std::string, std::chrono::steady_clock::time_point> nativeAuthorizations_;
    std::optional<std::string> heldStatus_;
    int heldTimes_ = 0;
    std::size_t loseAfterRanges_ = 0;  // 0: no recording is lost
    nlohmann::json serviceReplies_ = nlohmann::json::object();
    std::optional<std::set<std::string>> accountKeyNames_;
    nlohmann::json homeItems_;
    LocalBackendControllerRoutes controllerRoutes_;
};

}  // namespace orvan::testing
