#pragma once

// One recording carried to the recordings service while it is captured: the timeline as a queue of parts
// (audio ranges and gaps, in sample order) that the lane uploads, live checkpoints that tell the service how
// far the timeline is complete, the answer to every failed call by the reaction table, and the seal at the
// end. An actor: its state lives on a Strand and every operation enters it; tasks it starts (uploads,
// checkpoints, retries, wake-ups, account checks, re-synchronisations) run there too. Made only by create();
// the tasks hold the lane while they run.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/Bytes.h"
#include "base/UUID.h"
#include "base/async/Clock.h"
#include "base/async/Continuation.h"
#include "base/async/Spawn.h"
#include "base/async/Strand.h"
#include "base/async/Task.h"
#include "base/async/ThreadPool.h"
#include "recordings/live/CaptureProtocol.h"
#include "recordings/live/LaneError.h"
#include "recordings/live/LaneTransport.h"
#include "recordings/store/Identity.h"
#include "recordings/store/RecordingManifest.h"

namespace orvan {

class LiveLane : public std::enable_shared_from_this<LiveLane> {
public:
    enum class Mode { live, upload };

    struct Part {
        std::string kind;  // "audio", or the gap's kind
        std::int64_t start = 0;
        std::int64_t end = 0;
        std::optional<UUID> rangeID;
        std::optional<std::string> sha256;
        std::optional<double> capturedAt;
        bool durable = false;
        bool uploading = false;
        double retryAt = 0;
        // Uploads of this range the service refused as conflicting since it was last held durably: each waits the
        // backoff of that many failures before it is sent again.
        int refusals = 0;

        bool isAudio() const { return kind == "audio"; }
        bool operator==(const Part&) const = default;
    };

    struct Event {
        enum class Kind { durable, acked, stop, sealed, event };
        Kind kind = Kind::event;
        std::int64_t start = 0;     // durable
        UUID rangeID;               // durable
        std::int64_t total = 0;     // acked, sealed
        std::int64_t revision = 0;  // acked
        std::string text;           // stop: the reason; event: the code
        std::string severity;       // event: "warning" or "bug"

        static Event durableRange(std::int64_t start, UUID id) { return {Kind::durable, start, id, 0, 0, {}, {}}; }
        static Event ackedTo(std::int64_t total, std::int64_t revision) {
            return {Kind::acked, 0, {}, total, revision, {}, {}};
        }
        static Event stopped(std::string reason) { return {Kind::stop, 0, {}, 0, 0, std::move(reason), {}}; }
        static Event sealedAt(std::int64_t total) { return {Kind::sealed, 0, {}, total, 0, {}, {}}; }
        static Event diagnostic(std::string code, std::string severity) {
            return {Kind::event, 0, {}, 0, 0, std::move(code), std::move(severity)};
        }
        bool operator==(const Event&) const = default;
    };

    struct Status {
        std::string state;
        std::int64_t unsentSamples = 0;
        std::int64_t ackedSamples = 0;
        std::optional<std::string> error;  // the block's code, else the stop reason
        bool held = false;                 // stopped, or blocked with no timed retry

        bool operator==(const Status&) const = default;
    };

    struct Start {
        std::int64_t acked = 0;
        std::int64_t revision = 0;
    };

    // Reads the stored bytes of the audio range that starts at the sample; none when they cannot be read.
    using Read = std::function<Task<std::optional<Bytes>>(std::int64_t start)>;
    // Called on the lane for every event, in order; must not block.
    using Emit = std::function<void(const Event&)>;
    // The time in seconds.
    using Now = std::function<double()>;
    // Suspends for that many seconds; returns early, without failing, when its task is cancelled.
    using Sleep = std::function<Task<void>(double seconds)>;

    struct Options {
        std::shared_ptr<LaneTransport> transport;
        UUID recordingID;  // the recording's id on the service
        std::int64_t writerEpoch = 0;
        Identity identity;
        Mode mode = Mode::live;
        bool bearer = true;
        Start start;
        Read read;
        Emit emit;
        Now now;
        Sleep sleep;
    };

    static std::shared_ptr<LiveLane> create(Options options, Executor& target = threadPool());

    // The standard `now` (wall-clock seconds since 1970) and `sleep` on a clock.
    static Now wallNow(Clock& clock);
    static Sleep sleepOn(Clock& clock);

    Task<void> addRange(std::int64_t start, std::int64_t end, UUID rangeID, std::string sha256,
                        std::optional<double> capturedAt, bool durable);
    Task<void> addGap(std::string kind, std::int64_t start, std::int64_t end);
    // Takes in what the manifest holds beyond end(), and its pause state.
    Task<void> feed(RecordingManifest manifest, std::optional<double> capturedAt);
    Task<void> setPaused(bool paused);
    Task<void> setOffline(bool offline);
    Task<void> setDeviceOffline(bool offline);
    // Ends retry waits and timed blocks and runs a pass.
    Task<void> wake();
    // Stops the lane without an event ("closed").
    Task<void> close();
    // Returns once the lane is drained, stopped or held.
    Task<void> untilDrained();
    // Drains the lane and seals the recording: the seal reply's bytes, or LaneError.
    Task<Bytes> finish();

    Task<std::int64_t> end();
    Task<std::int64_t> unsentSamples();
    Task<std::string> state();
    Task<Status> status();
    Task<std::int64_t> bytesSent();
    // Both at the same moment, in one visit to the lane.
    Task<std::pair<Status, std::int64_t>> statusAndBytesSent();
    // The queue as it is (for tests and diagnostics).
    Task<std::vector<Part>> parts();
    Task<std::size_t> maxParts();

    const std::string& base() const noexcept { return base_; }

private:
    struct Block {
        std::string code;
        bool bug = false;
        double retryAfter = 0;
    };
    struct Pending {
        nlohmann::json body;
        std::string bytes;
    };

    LiveLane(Options options, Executor& target);

    // On the lane.
    std::int64_t endLocked() const;
    std::int64_t unsentLocked() const;
    std::string stateLocked();
    Status statusLocked();
    bool drainedLocked() const;
    void append(Part part);
    void addGapLocked(std::string kind, std::int64_t start, std::int64_t end);
    void resumeWaiters();
    void stop(std::string reason);
    void closeLocked();
    void block(std::string code, bool bug, double retryAfter);
    void exhaustBudget();
    void wakeLocked();
    void pump();
    void scheduleWake(double t);
    std::optional<std::size_t> audioIndex(std::int64_t start) const;
    void endUpload(std::int64_t start);
    std::optional<nlohmann::json> nextCheckpoint() const;
    void fail(const LaneError& error, CaptureProtocol::Where where, std::int64_t start, bool lanewide);
    void retry(std::int64_t start, bool lanewide);
    nlohmann::json sealBody() const;
    void emit(const Event& event) { options_.emit(event); }
    TaskHandle<void> spawnHere(Task<void> task);
    template <class F>
    static auto onLane(std::shared_ptr<LiveLane> self, F body) -> Task<std::invoke_result_t<F, LiveLane&>>;

    // Tasks of the lane, each holding it.
    static Task<void> upload(std::shared_ptr<LiveLane> self, std::int64_t start);
    static Task<void> checkpoint(std::shared_ptr<LiveLane> self);
    static Task<void> checkIdentity(std::shared_ptr<LiveLane> self, int status, std::int64_t start, bool lanewide);
    static Task<void> resync(std::shared_ptr<LiveLane> self);
    static Task<void> afterSleep(std::shared_ptr<LiveLane> self, double seconds, int which);
    static Task<Bytes> finishing(std::shared_ptr<LiveLane> self);
    static Task<void> waitDrained(std::shared_ptr<LiveLane> self);

    Options options_;
    Strand strand_;
    std::string base_;
    std::vector<Part> parts_;
    std::int64_t acked_ = 0;
    std::int64_t revision_ = 0;
    bool ackedPaused_ = false;
    bool ackedOffline_ = false;
    bool paused_ = false;
    bool offline_ = false;
    std::optional<Pending> pending_;
    bool checkpointing_ = false;
    std::size_t maxParts_ = 256;
    int inflight_ = 0;
    int attempts_ = 0;
    std::optional<TaskHandle<void>> retryTask_;
    std::optional<Block> blocked_;
    std::optional<std::string> stopped_;
    bool firstOk_ = false;
    std::optional<double> lastOk_;
    std::optional<double> lastFailure_;
    bool deviceOffline_ = false;
    bool finishing_ = false;
    std::optional<double> createdAt_;
    bool resyncing_ = false;
    std::vector<Continuation<void>> waiters_;
    std::int64_t bytesSent_ = 0;
    std::optional<std::pair<double, TaskHandle<void>>> partWake_;
    bool budget_ = false;
};

}  // namespace orvan
