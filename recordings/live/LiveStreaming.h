#pragma once

// Streams every live recording of the signed-in account to the recordings service while it is captured: one
// LiveLane per recording, started from the first manifest that streams, fed with every later one and closed
// (or drained and sealed) when the stream ends. Serves the lanes the stored audio of their ranges, turns what
// they report into store changes (range receipts, acknowledged checkpoints) and into the owner's four
// callbacks, passes the network state, the user's offline choice and wake-ups on, polls each lane on the
// owner's timer, and keeps per-stream capture diagnostics that it sends as reports.
//
// Used on its loop (the main loop in the app) only; no lock. Every call into a lane, and every report, is a
// task started on the loop; the tasks and the lanes' read and event functions hold the object weakly, so the
// owner may let it go at any time (it calls endAll() first: destroying the object closes no lane). Made only
// by create().

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/Time.h"
#include "base/UUID.h"
#include "base/async/Clock.h"
#include "base/async/Executor.h"
#include "recordings/live/CaptureDiagnostics.h"
#include "recordings/live/LiveLane.h"
#include "recordings/live/SlowConnection.h"
#include "recordings/store/RecordingManifest.h"

namespace orvan {

class LaneTransport;
class LiveFirst;
class RecordingStoreAccess;
class ServerClock;

class LiveStreaming : public std::enable_shared_from_this<LiveStreaming> {
public:
    static constexpr double kSamplesPerSecond = 16000.0;
    // A tick works at most this often.
    static constexpr double kTickSeconds = 1.0;
    // A running stream reports at least this often.
    static constexpr double kReportSeconds = 30.0;

    // The judge of a slow connection that every stream gets.
    static SlowConnection::Options slowOptions();

    // One recording that streams now.
    struct Stream {
        std::shared_ptr<LiveLane> lane;
        UUID serverID;  // the service's id of the recording when the stream began
        // The manifest's ranges not durable when seen, by start sample, and the server time (ms) each start was
        // first seen at.
        std::map<std::int64_t, AudioRange> ranges;
        std::map<std::int64_t, double> capturedAt;
        SlowConnection slow;
        CaptureDiagnostics diagnostics;
        std::optional<LiveLane::Status> status;  // the last polled
        double capturedSeconds = 0;              // captured audio without pauses, as of the last update
        TimePoint lastReport;
        std::optional<std::string> safety;  // the last safety state capture reported
    };

    struct Options {
        std::shared_ptr<RecordingStoreAccess> recorder;
        std::shared_ptr<LaneTransport> transport;  // the lanes' and the reports' channel
        std::shared_ptr<ServerClock> clock;
        std::string device = "desktop";
        std::string client = "macos";
        std::shared_ptr<LiveFirst> liveFirst;  // none: no gate is told
        // The wall clock of the diagnostics and the lanes' time.
        std::reference_wrapper<Clock> time = systemClock();
        // The loop the object is used on (the main loop when none) and the executor the lanes' strands run on
        // (the thread pool when none).
        Executor* loop = nullptr;
        Executor* lanes = nullptr;
    };

    using ManifestHandler = std::function<void(const RecordingManifest&)>;
    using StopHandler = std::function<void(const UUID& recording, const std::string& reason)>;
    using BlockedHandler = std::function<void(const UUID& recording, const std::string& code)>;
    using StatusHandler = std::function<void(const UUID& recording, const LiveLane::Status& status, bool slow)>;

    static std::shared_ptr<LiveStreaming> create(Options options);
    LiveStreaming(const LiveStreaming&) = delete;
    LiveStreaming& operator=(const LiveStreaming&) = delete;

    // A recording's stored state changed (a range receipt, an acknowledged checkpoint).
    void setOnManifest(ManifestHandler handler) { onManifest_ = std::move(handler); }
    // A lane stopped for good, with the reaction table's reason; the stream stays until ended or sealed.
    void setOnStop(StopHandler handler) { onStop_ = std::move(handler); }
    // A polled lane is held (stopped, or blocked with no timed retry) and names its code or reason.
    void setOnBlocked(BlockedHandler handler) { onBlocked_ = std::move(handler); }
    // A lane's status was polled, with whether its connection is slow.
    void setOnStatus(StatusHandler handler) { onStatus_ = std::move(handler); }

    bool isStreaming(const UUID& recording) const { return streams_.contains(recording); }
    // Starts, feeds or ends the recording's stream.
    void update(const RecordingManifest& manifest);
    // Ends the stream (a last "stop" report) and closes its lane without sealing.
    void end(const UUID& recording);
    // Ends the stream and lets its lane drain and seal the recording.
    void sealAtBoundary(const UUID& recording);
    void endAll();
    // Whether the network can be used; passed to every lane each time.
    void setNetwork(bool allowed);
    // The user chose to continue the recording offline (true) or to go live again (false).
    void setOffline(const UUID& recording, bool offline);
    // Asks the lane to try again at once.
    void wake(const UUID& recording);
    // The periodic work (interval reports, one status poll per lane), at most once a second.
    void tick(TimePoint date);

    // Sends the stream's diagnostics report with the reason ("stop", "interval", "interrupt").
    void report(const UUID& recording, std::string_view reason);
    // Capture's safety state of the recording; a given state is also recorded as a warning event.
    void setSafety(const UUID& recording, std::optional<std::string> state);
    // The application's visibility, recorded in every stream.
    void seen(std::string_view state);

    bool networkAllowed() const noexcept { return networkAllowed_; }
    // The stream of a recording, none when it does not stream (for tests and the status display).
    const Stream* stream(const UUID& recording) const;

private:
    explicit LiveStreaming(Options options);

    double wallSeconds() const;
    Stream& begin(const RecordingManifest& manifest);
    // Removes the stream after its last report; its lane is closed, or finished when `seal`.
    void remove(const UUID& recording, bool seal);
    void handle(const UUID& recording, const LiveLane::Event& event);
    void polled(const UUID& recording, const std::shared_ptr<LiveLane>& lane, TimePoint date, bool canSend,
                const LiveLane::Status& status, std::int64_t bytesSent);
    void spawnOnLoop(Task<void> task);

    static Task<std::optional<Bytes>> readRange(std::weak_ptr<LiveStreaming> weak, ExecutorRef loop, UUID recording,
                                                std::int64_t start);
    struct StoredRange {
        std::shared_ptr<RecordingStoreAccess> recorder;
        AudioRange range;
    };
    static Task<std::optional<StoredRange>> findOnLoop(std::weak_ptr<LiveStreaming> weak, UUID recording,
                                                       std::int64_t start);
    static Task<void> handled(std::weak_ptr<LiveStreaming> weak, UUID recording, LiveLane::Event event);
    static Task<void> poll(std::weak_ptr<LiveStreaming> weak, UUID recording, std::shared_ptr<LiveLane> lane,
                           TimePoint date, bool canSend);
    // Receipts and the newest acknowledged checkpoint of a recording's lane that wait for the store. Whatever
    // comes while one store step runs goes into the next one: one step (and one manifest told) for a burst.
    struct Unstored {
        std::set<UUID> receipts;
        std::optional<LiveCheckpointMark> mark;
        bool storing = false;
    };
    void storeLater(const UUID& recording);
    static Task<void> storeLaneResults(std::weak_ptr<LiveStreaming> weak, UUID recording);
    static Task<void> sendReport(std::shared_ptr<LaneTransport> transport, std::string path, Bytes body);

    Options options_;
    Executor& loop_;
    Executor& lanes_;
    std::map<UUID, Stream> streams_;
    std::map<UUID, Unstored> unstored_;  // kept past the end of a stream, until stored
    bool networkAllowed_ = false;
    TimePoint lastTick_ = TimePoint::min();
    ManifestHandler onManifest_ = [](const RecordingManifest&) {};
    StopHandler onStop_ = [](const UUID&, const std::string&) {};
    BlockedHandler onBlocked_ = [](const UUID&, const std::string&) {};
    StatusHandler onStatus_ = [](const UUID&, const LiveLane::Status&, bool) {};
};

}  // namespace orvan
