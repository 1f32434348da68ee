/*
 * Keeps a map of running streams, each with a lane that uploads one recording, and turns manifests
 * into lane input and lane events into store changes. update() starts, feeds or ends a stream; the
 * lane then asks for bytes through readRange() and reports through handle(), both of which reach
 * the map on the loop. Receipts and checkpoints gather per recording and one storing task at a
 * time writes them, telling the owner the resulting manifest. tick() drives status polls and
 * interval reports, so without it neither happens. Tasks hold the object weakly and look the
 * stream up again after each wait, since it may have ended meanwhile.
 */
#include "recordings/live/LiveStreaming.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "base/async/RunLoop.h"
#include "base/async/Spawn.h"
#include "base/async/ThreadPool.h"
#include "core/service/PathSegment.h"
#include "recordings/live/LaneTransport.h"
#include "recordings/live/LiveFirst.h"
#include "recordings/live/ServerClock.h"
#include "recordings/store/RecordingStore.h"
#include "recordings/store/RecordingStoreAccess.h"

namespace orvan {

namespace {

double secondsOf(TimePoint t) { return std::chrono::duration<double>(t.time_since_epoch()).count(); }

// The seal after a budget stop is not retried: its result and any failure are dropped.
Task<void> drainAndSeal(std::shared_ptr<LiveLane> lane) {
    // A failed finish must not skip the close below, so the exception is swallowed here. The
    // shared pointer parameter keeps the lane alive after its stream has left the map.
    try {
        co_await lane->finish();
    } catch (...) {}
    co_await lane->close();  // ends whatever the lane still had running
}

// A paused recording keeps its stream, so its lane is still there on resume. A recorded live error
// ends streaming even while capture goes on.
bool streamsNow(const RecordingManifest& m) {
    return (m.capture == CaptureState::recording || m.capture == CaptureState::paused) && !m.liveError;
}

}  // namespace

// At 16000 samples a second, 160000 samples behind is ten seconds of audio.
SlowConnection::Options LiveStreaming::slowOptions() {
    return {.window = 120.0,
            .behindSamples = 160000,
            .offlineEntries = 3,
            .throughputBytesPerSecond = 48000.0,
            .throughput = 60.0};
}

// The constructor is private, so std::make_shared cannot be used. A shared owner is required
// because the tasks take weak_from_this().
std::shared_ptr<LiveStreaming> LiveStreaming::create(Options options) {
    return std::shared_ptr<LiveStreaming>(new LiveStreaming(std::move(options)));
}

// The optional executor pointers are settled into references once, here. An executor passed in
// must outlive the object.
LiveStreaming::LiveStreaming(Options options)
    : options_(std::move(options)),
      loop_(options_.loop ? *options_.loop : RunLoop::main()),
      lanes_(options_.lanes ? *options_.lanes : threadPool()) {}

double LiveStreaming::wallSeconds() const { return secondsOf(options_.time.get().wallNow()); }

// The pointer stays valid while other streams come and go, as map nodes do not move, but it
// dangles once this stream ends.
const LiveStreaming::Stream* LiveStreaming::stream(const UUID& recording) const {
    auto it = streams_.find(recording);
    return it == streams_.end() ? nullptr : &it->second;
}

void LiveStreaming::spawnOnLoop(Task<void> task) { spawn(loop_, std::move(task)); }

// ---- streams ----

LiveStreaming::Stream& LiveStreaming::begin(const RecordingManifest& manifest) {
    // Relies on update() having checked that the server recording id is set, since it is
    // dereferenced without a test below.
    const UUID id = manifest.id;
    std::weak_ptr<LiveStreaming> weak = weak_from_this();
    ExecutorRef loop = loop_.ref();
    LiveLane::Options lane;
    lane.transport = options_.transport;
    lane.recordingID = *manifest.serverRecordingID;
    lane.writerEpoch = manifest.writerEpoch;
    lane.identity = manifest.identity;
    lane.mode = LiveLane::Mode::live;
    lane.bearer = true;
    // Resumes from the stored checkpoint: with a mark of 80000 samples at revision 4, the lane
    // starts at sample 80000 and revision 4 rather than at the beginning.
    if (manifest.liveCheckpoint)
        lane.start = {manifest.liveCheckpoint->totalSamples, manifest.liveCheckpoint->revision};
    // The lane calls these functions from its own executor, so they capture a weak pointer, the
    // loop and the id, never `this`. The stream map is then touched only in tasks on the loop.
    lane.read = [weak, loop, id](std::int64_t start) { return readRange(weak, loop, id, start); };
    lane.emit = [weak, loop, id](const LiveLane::Event& event) { spawn(loop, handled(weak, id, event)); };
    lane.now = LiveLane::wallNow(options_.time.get());
    lane.sleep = LiveLane::sleepOn(options_.time.get());

    Stream stream{.lane = LiveLane::create(std::move(lane), lanes_),
                  .serverID = *manifest.serverRecordingID,
                  .ranges = {},
                  .capturedAt = {},
                  .slow = SlowConnection(slowOptions()),
                  .diagnostics = CaptureDiagnostics(wallSeconds(), options_.device, options_.client),
                  .status = std::nullopt,
                  .capturedSeconds = 0,
                  .lastReport = options_.time.get().wallNow(),
                  .safety = std::nullopt};
    // The new stream starts with an empty range list and the current time as its last report, so
    // the first interval report is due 30 seconds from here. update() fills the ranges right
    // after.
    Stream& made = streams_.insert_or_assign(id, std::move(stream)).first->second;
    if (options_.liveFirst) options_.liveFirst->update(id, "connecting");
    // Started before update() starts the first feed, so the lane is told about the network before
    // it is given audio.
    spawnOnLoop(made.lane->setDeviceOffline(!networkAllowed_));
    return made;
}

void LiveStreaming::update(const RecordingManifest& manifest) {
    // Such a manifest is ignored altogether: it starts nothing and leaves a running stream as it
    // is.
    if (!manifest.isLive() || manifest.deletedLocally || !manifest.serverRecordingID) return;
    // end() does nothing for a recording without a stream, so repeated updates after a stop are
    // harmless.
    if (!streamsNow(manifest)) {
        end(manifest.id);
        return;
    }
    auto it = streams_.find(manifest.id);
    Stream& stream = it != streams_.end() ? it->second : begin(manifest);

    const double now = options_.clock->serverNow();
    for (const AudioRange& range : manifest.ranges) {
        if (manifest.durableRangeIDs.contains(range.id)) continue;
        // Tested before the range is stored on the next line, so that the time of first sight
        // survives later manifests, which list the same range again until it is durable. The
        // delivery lag is measured from that time.
        if (!stream.ranges.contains(range.startSample)) stream.capturedAt[range.startSample] = now;
        stream.ranges[range.startSample] = range;
    }
    std::int64_t paused = 0;
    for (const TimelineGap& gap : manifest.gaps)
        if (gap.kind == gapkind::pause) paused += gap.endSample - gap.startSample;
    // Only pauses are subtracted; other kinds of gap still count as captured time. For example, an
    // end sample of 480000 with 160000 samples of pause gives 320000 / 16000 = 20 seconds.
    stream.capturedSeconds = std::max<double>(0.0, double(manifest.endSample() - paused)) / kSamplesPerSecond;
    spawnOnLoop(stream.lane->feed(manifest, now));
}

void LiveStreaming::remove(const UUID& recording, bool seal) {
    // The report reads the stream's diagnostics, so it has to come before the erase. It does
    // nothing when there is no stream.
    report(recording, "stop");
    auto it = streams_.find(recording);
    if (it == streams_.end()) return;
    // The lane is moved out first because erasing the stream would drop the map's reference to it,
    // and the lane still has to be finished or closed.
    std::shared_ptr<LiveLane> lane = std::move(it->second.lane);
    streams_.erase(it);
    if (options_.liveFirst) options_.liveFirst->update(recording, std::nullopt);
    if (seal) {
        spawnOnLoop(drainAndSeal(std::move(lane)));
    } else {
        spawnOnLoop(lane->close());
    }
}

void LiveStreaming::end(const UUID& recording) { remove(recording, false); }

void LiveStreaming::sealAtBoundary(const UUID& recording) { remove(recording, true); }

void LiveStreaming::endAll() {
    // The ids are copied because end() erases from the map, which would invalidate an iterator
    // over it.
    std::vector<UUID> ids;
    ids.reserve(streams_.size());
    for (const auto& [id, stream] : streams_) ids.push_back(id);
    for (const UUID& id : ids) end(id);
}

void LiveStreaming::setNetwork(bool allowed) {
    // Remembered as well as passed on, because begin() hands it to lanes made later and tick()
    // gives it to each poll.
    networkAllowed_ = allowed;
    for (auto& [id, stream] : streams_) spawnOnLoop(stream.lane->setDeviceOffline(!allowed));
}

void LiveStreaming::setOffline(const UUID& recording, bool offline) {
    auto it = streams_.find(recording);
    if (it != streams_.end()) spawnOnLoop(it->second.lane->setOffline(offline));
}

void LiveStreaming::wake(const UUID& recording) {
    auto it = streams_.find(recording);
    if (it != streams_.end()) spawnOnLoop(it->second.lane->wake());
}

void LiveStreaming::tick(TimePoint date) {
    if (date < lastTick_ + std::chrono::seconds(1)) return;
    lastTick_ = date;
    std::vector<UUID> due;
    // A report for any reason restarts the 30 seconds, since report() sets the stream's last
    // report time.
    for (const auto& [id, stream] : streams_)
        if (date >= stream.lastReport + std::chrono::seconds(30)) due.push_back(id);
    for (const UUID& id : due) report(id, "interval");
    std::weak_ptr<LiveStreaming> weak = weak_from_this();
    // Each poll carries the lane it asks and the network state of this tick, so its answer can be
    // matched to the same lane and judged by the conditions at the time of asking.
    for (const auto& [id, stream] : streams_) spawnOnLoop(poll(weak, id, stream.lane, date, networkAllowed_));
}

Task<void> LiveStreaming::poll(std::weak_ptr<LiveStreaming> weak, UUID recording, std::shared_ptr<LiveLane> lane,
                               TimePoint date, bool canSend) {
    const auto [status, sent] = co_await lane->statusAndBytesSent();
    // Back on the loop.
    if (auto self = weak.lock()) self->polled(recording, lane, date, canSend, status, sent);
}

void LiveStreaming::polled(const UUID& recording, const std::shared_ptr<LiveLane>& lane, TimePoint date, bool canSend,
                           const LiveLane::Status& status, std::int64_t bytesSent) {
    auto it = streams_.find(recording);
    // A stream ended (or begun again with another lane) while its lane was asked takes nothing from the poll.
    if (it == streams_.end() || it->second.lane != lane) return;
    Stream& stream = it->second;
    stream.status = status;
    if (options_.liveFirst) options_.liveFirst->update(recording, status.state);
    stream.slow.observe(secondsOf(date), status.state, status.unsentSamples, bytesSent, canSend);
    // The blocked callback runs before the status callback and may change the map, so neither
    // `stream` nor the old iterator may be used after it. If the stream is gone, the status is
    // still told, with slow as false.
    if (status.held && status.error) {
        onBlocked_(recording, *status.error);
        it = streams_.find(recording);  // the owner may have ended the stream
    }
    onStatus_(recording, status, it != streams_.end() && it->second.slow.slow());
}

// ---- the lanes' read and event functions ----

// The range is looked up on the loop (the streams live there); its bytes are read from the lane's side, so the
// read's result goes straight back to the lane.
Task<std::optional<Bytes>> LiveStreaming::readRange(std::weak_ptr<LiveStreaming> weak, ExecutorRef loop, UUID recording,
                                                    std::int64_t start) {
    if (weak.expired()) co_return std::nullopt;
    // The lane's task waits here while the lookup runs on the loop. A missing stream or an unknown
    // start sample comes back as none, and the lane gets no bytes.
    const std::optional<StoredRange> found =
        co_await spawn(loop, findOnLoop(std::move(weak), recording, start)).value();
    if (!found) co_return std::nullopt;
    try {
        // The range and id are captured by value, so the store read does not depend on the stream,
        // which may end in the meantime. A read that throws also gives the lane none.
        co_return co_await found->recorder->perform<Bytes>(
            [range = found->range, recording](RecordingStore& store) { return store.audio(range, recording); });
    } catch (...) {
        co_return std::nullopt;
    }
}

Task<std::optional<LiveStreaming::StoredRange>> LiveStreaming::findOnLoop(std::weak_ptr<LiveStreaming> weak,
                                                                          UUID recording, std::int64_t start) {
    auto self = weak.lock();
    if (!self) co_return std::nullopt;
    auto it = self->streams_.find(recording);
    if (it == self->streams_.end()) co_return std::nullopt;
    auto found = it->second.ranges.find(start);
    if (found == it->second.ranges.end()) co_return std::nullopt;
    // Returns a copy of the range and a share of the store access, so the caller needs neither the
    // object nor the map afterwards.
    co_return StoredRange{self->options_.recorder, found->second};
}

Task<void> LiveStreaming::handled(std::weak_ptr<LiveStreaming> weak, UUID recording, LiveLane::Event event) {
    if (auto self = weak.lock()) self->handle(recording, event);
    co_return;
}

void LiveStreaming::handle(const UUID& recording, const LiveLane::Event& event) {
    auto it = streams_.find(recording);
    if (it == streams_.end()) return;
    Stream& stream = it->second;
    switch (event.kind) {
        case LiveLane::Event::Kind::durable: {
            stream.ranges.erase(event.start);
            if (auto at = stream.capturedAt.find(event.start); at != stream.capturedAt.end()) {
                // In milliseconds of server time: a range first seen at 5000 and durable at 5750.9
                // gives a lag of 750. The finite and size tests come first because converting a
                // double outside the 64-bit range is undefined.
                const double lag = options_.clock->serverNow() - at->second;
                stream.capturedAt.erase(at);
                if (std::isfinite(lag) && std::abs(lag) < 9.0e18) stream.diagnostics.lag(std::int64_t(std::trunc(lag)));
            }
            unstored_[recording].receipts.insert(event.rangeID);
            storeLater(recording);
            break;
        }
        case LiveLane::Event::Kind::acked: {
            std::optional<LiveCheckpointMark>& mark = unstored_[recording].mark;
            // Keeps the highest revision only: if revisions 3 and 5 arrive before the store step,
            // just 5 is written, and a late 4 is ignored.
            if (!mark || event.revision > mark->revision) mark = LiveCheckpointMark{event.revision, event.total};
            storeLater(recording);
            break;
        }
        // The callback may end this stream and leave `stream` dangling, so nothing may use it
        // after the call.
        case LiveLane::Event::Kind::stop: onStop_(recording, event.text); break;
        case LiveLane::Event::Kind::sealed: break;
        case LiveLane::Event::Kind::event: stream.diagnostics.event(event.text, event.severity, wallSeconds()); break;
    }
}

void LiveStreaming::storeLater(const UUID& recording) {
    Unstored& waiting = unstored_[recording];
    // A running task will pick up what was just added when it comes round again, so a second one
    // is never started for the same recording.
    if (waiting.storing) return;
    waiting.storing = true;
    spawnOnLoop(storeLaneResults(weak_from_this(), recording));
}

Task<void> LiveStreaming::storeLaneResults(std::weak_ptr<LiveStreaming> weak, UUID recording) {
    for (;;) {
        std::shared_ptr<RecordingStoreAccess> recorder;
        std::set<UUID> receipts;
        std::optional<LiveCheckpointMark> mark;
        {
            // The strong reference lives only in this block. It is released before the store is
            // awaited, so a slow store step does not keep the object alive.
            auto self = weak.lock();
            if (!self) co_return;
            auto it = self->unstored_.find(recording);
            if (it == self->unstored_.end()) co_return;
            // The task ends only when nothing waits. Erasing the entry also clears its storing
            // flag, and as there is no suspension between the test and the erase, no result can
            // slip in unseen.
            if (it->second.receipts.empty() && !it->second.mark) {
                self->unstored_.erase(it);
                co_return;
            }
            // Takes the batch and leaves the entry in place with storing still true, so results
            // that arrive during the await gather for the next round.
            receipts = std::exchange(it->second.receipts, {});
            mark = std::exchange(it->second.mark, std::nullopt);
            recorder = self->options_.recorder;
        }
        // Receipts first, then the checkpoint, as the lane reported them. A step that cannot be stored is dropped
        // alone (the next coverage or delivery pass sets it right); a receipt refused in a batch is tried alone.
        std::optional<RecordingManifest> manifest;
        try {
            manifest = co_await recorder->perform<std::optional<RecordingManifest>>(
                [recording, receipts, mark](RecordingStore& store) {
                    std::optional<RecordingManifest> m;
                    // The revision is read afresh for each call, because a receipt applied just
                    // before may have changed it.
                    const auto apply = [&](const std::set<UUID>& ids) {
                        m = store.applyReceipt(recording, store.loadShared(recording)->revision, ids, {}, false);
                    };
                    if (!receipts.empty()) {
                        try {
                            apply(receipts);
                        } catch (...) {
                            for (const UUID& id : receipts) {
                                try {
                                    apply({id});
                                } catch (...) {}
                            }
                        }
                    }
                    // When both steps succeed, the manifest from this later one replaces that of
                    // the receipts, so the owner is told once, with the newest state.
                    if (mark) {
                        try {
                            m = store.acknowledgeCheckpoint(recording, *mark);
                        } catch (...) {}
                    }
                    return m;
                });
        } catch (...) {
            // The store could not be reached: dropped as well.
        }
        if (manifest) {
            if (auto self = weak.lock()) self->onManifest_(*manifest);
        }
    }
}

// ---- reports ----

void LiveStreaming::report(const UUID& recording, std::string_view reason) {
    auto it = streams_.find(recording);
    if (it == streams_.end()) return;
    Stream& stream = it->second;
    // Set before the sending task starts, so a report that fails still counts and the next
    // interval one comes 30 seconds later.
    stream.lastReport = options_.time.get().wallNow();
    // Zero until the first poll has answered. After that, 24000 unsent samples, for example, are
    // reported as 1.5 seconds.
    const double pending = stream.status ? double(stream.status->unsentSamples) / kSamplesPerSecond : 0.0;
    std::optional<std::string> liveState;
    if (stream.status) liveState = stream.status->state;
    Bytes body = stream.diagnostics.report(reason, stream.capturedSeconds, pending, liveState,
                                           stream.safety ? "unavailable" : "ok", options_.clock->offset());
    std::string path = "/" + lowerCaseRecordingPath(stream.serverID, "/diagnostics");
    spawnOnLoop(sendReport(options_.transport, std::move(path), std::move(body)));
}

Task<void> LiveStreaming::sendReport(std::shared_ptr<LaneTransport> transport, std::string path, Bytes body) {
    try {
        co_await transport->send("POST", std::move(path), std::move(body), {{"Content-Type", "application/json"}});
    } catch (...) {
        // A report is never retried; the next one carries the state of its time.
    }
}

void LiveStreaming::setSafety(const UUID& recording, std::optional<std::string> state) {
    auto it = streams_.find(recording);
    if (it == streams_.end()) return;
    // Clearing the state records no event. While a state is set, whatever its text, reports say
    // "unavailable" instead of "ok".
    if (state) it->second.diagnostics.event("safety_" + *state, "warning", wallSeconds());
    it->second.safety = std::move(state);
}

void LiveStreaming::seen(std::string_view state) {
    // Read once, so all streams record the change at the same moment.
    const double at = wallSeconds();
    for (auto& [id, stream] : streams_) stream.diagnostics.seen(state, at);
}

}  // namespace orvan
