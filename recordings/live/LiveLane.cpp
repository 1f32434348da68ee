/*
 * Every operation enters the strand, changes the queue or a flag and in most cases calls pump,
 * which starts the uploads and the checkpoint that are due. A started task suspends on the
 * transport, writes its result back into the shared state and pumps again, so the lane moves on by
 * repeated passes and not by a loop. Failures go through fail, which turns a reaction into a stop,
 * a block, a timed retry, an account check or a resync. Other tasks may run at any co_await, so
 * parts are looked up again by start sample afterwards, and checkpointing_ and resyncing_ keep a
 * second task of that kind out. finishing waits for the queue to drain before it posts the seal.
 */
#include "recordings/live/LiveLane.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "base/Json.h"
#include "base/async/Attempt.h"
#include "base/async/Cancellation.h"
#include "base/async/Sleep.h"

namespace orvan {

namespace {

using CaptureProtocol::Reaction;
using CaptureProtocol::Where;

// Tells afterSleep what its wait was for, and so what to clear: afterBlock lifts the block and
// drops the retry handle, afterRetry drops only that handle, afterPartWake only the wake-up of the
// parts.
enum Wakeup { afterRetry = 0, afterBlock = 1, afterPartWake = 2 };

// The pointer must hold an exception. A LaneError keeps its status and code; another
// std::exception becomes a retryable "network_error" with status 0. The cancellation handler
// stands before the general one, so that a cancellation passes through even if it derives from
// std::exception.
LaneError asLaneError(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const LaneError& error) {
        return error;
    } catch (const CancellationError&) {
        throw;  // a cancellation is no failure of the lane: it ends the task that was waiting
    } catch (const std::exception&) {}
    return LaneError(0, "network_error", true);
}

// An error without a code is named by its status: 503 gives "http_503".
std::string failureCode(const LaneError& error) {
    return error.code ? *error.code : "http_" + std::to_string(error.status);
}

// A JSON reply, or nothing for a body that is not JSON.
std::optional<nlohmann::json> replyJSON(const Bytes& body) { return tryParseJson(body); }

// A value that is no object, a missing key and a value of the wrong type all read as nothing.
// Callers can therefore treat a malformed reply as a missing acknowledgement without catching
// anything.
template <class T>
std::optional<T> member(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    try {
        return jsonDecode<T>(*it);
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

}  // namespace

// The body runs without suspending, so no other task on the strand sees its changes half done.
// Both self and the body are taken by value: they live in the coroutine's frame, which keeps the
// lane and the captured arguments alive after the caller has returned.
template <class F>
auto LiveLane::onLane(std::shared_ptr<LiveLane> self, F body) -> Task<std::invoke_result_t<F, LiveLane&>> {
    co_await self->strand_.enter();
    if constexpr (std::is_void_v<std::invoke_result_t<F, LiveLane&>>) {
        body(*self);
    } else {
        co_return body(*self);
    }
}

// The later members read options_ and not the parameter, which has been moved from by then. This
// relies on options_ being declared first in the class.
LiveLane::LiveLane(Options options, Executor& target)
    : options_(std::move(options)),
      strand_(target),
      base_("/api/v1/recordings/" + options_.recordingID.lowercase()),
      acked_(options_.start.acked),
      revision_(options_.start.revision) {}

// The constructor is private, which std::make_shared cannot reach, hence the plain new. The lane
// must be owned by a shared_ptr because its tasks are started with shared_from_this().
std::shared_ptr<LiveLane> LiveLane::create(Options options, Executor& target) {
    return std::shared_ptr<LiveLane>(new LiveLane(std::move(options), target));
}

// The function holds the clock by reference, as the one from sleepOn does, so the clock must
// outlive the lane that uses them.
LiveLane::Now LiveLane::wallNow(Clock& clock) {
    return [&clock] { return std::chrono::duration<double>(clock.wallNow().time_since_epoch()).count(); };
}

namespace {
Task<void> quietSleep(Clock& clock, double secondsToWait) {
    try {  // a catch of its own: a wait cut short ends as one that ran out (the lane's tasks look afterwards)
        // The cap keeps the conversion to 64-bit nanoseconds in range: a wait of 1e10 seconds is
        // cut to 9.0e9, which is 9.0e18 ns and still below the limit of about 9.22e18.
        co_await sleepFor(clock, std::chrono::nanoseconds(
                                     static_cast<std::int64_t>(std::min(secondsToWait, 9.0e9) * 1'000'000'000.0)));
    } catch (const CancellationError&) {}
}
}  // namespace

LiveLane::Sleep LiveLane::sleepOn(Clock& clock) {
    return [&clock](double s) { return quietSleep(clock, s); };
}

TaskHandle<void> LiveLane::spawnHere(Task<void> task) { return spawn(strand_, std::move(task)); }

// ---- intake, state and waiting (on the lane) ----

std::int64_t LiveLane::endLocked() const { return parts_.empty() ? acked_ : parts_.back().end; }

// Ranges being uploaded still count, gaps do not. With 0 to 16000 durable and 16000 to 48000 not,
// the sum is 32000.
std::int64_t LiveLane::unsentLocked() const {
    std::int64_t sum = 0;
    for (const Part& p : parts_)
        if (p.isAudio() && !p.durable) sum += p.end - p.start;
    return sum;
}

// The first test that holds decides, so a stopped lane reads "blocked" even while it is switched
// off. The method is not const because it may have to set createdAt_, when asked before the first
// pass.
std::string LiveLane::stateLocked() {
    if (stopped_) return "blocked";
    if (offline_) return "off";
    if (blocked_) return "blocked";
    // A failure counts only while no success has come at the same time or later.
    const bool failing = lastFailure_ && (!lastOk_ || *lastOk_ < *lastFailure_);
    if (!createdAt_) createdAt_ = options_.now();
    const double reference = lastOk_ ? *lastOk_ : *createdAt_;
    // Failures show as "offline" only after offlineAfter seconds without a success. With the last
    // success at 100 and a failure at 105, the state changes once the time reaches 100 +
    // offlineAfter. Before the first success the count runs from createdAt_.
    if (deviceOffline_ || (failing && options_.now() - reference >= CaptureProtocol::offlineAfter)) return "offline";
    if (firstOk_) return unsentLocked() > CaptureProtocol::behindSamples ? "behind" : "live";
    return "connecting";
}

// In upload mode durable audio is enough. In live mode the service must also have acknowledged the
// whole timeline and the present pause and offline flags, with no checkpoint left to repeat.
bool LiveLane::drainedLocked() const {
    for (const Part& p : parts_)
        if (p.isAudio() && !p.durable) return false;
    if (options_.mode == Mode::upload) return true;
    return acked_ == endLocked() && !pending_ && ackedPaused_ == paused_ && ackedOffline_ == offline_;
}

void LiveLane::resumeWaiters() {
    if (waiters_.empty()) return;
    // A block with a retryAfter of 0 has no timer to lift it, so waiting on would be pointless. A
    // timed block keeps the waiters where they are.
    if (!(drainedLocked() || stopped_ || (blocked_ && blocked_->retryAfter == 0))) return;
    // The list is emptied before anyone is resumed: a resumed waiter that registers again would
    // otherwise change the vector while it is being walked.
    std::vector<Continuation<void>> woken;
    woken.swap(waiters_);
    for (Continuation<void>& waiter : woken) waiter.resume();
}

void LiveLane::append(Part part) {
    if (budget_) return;
    // The queue has neither holes nor overlaps: a part must start exactly at the end and must not
    // be empty. With the end at 48000, the part 48000 to 64000 is taken, while 50000 to 64000 is
    // reported and dropped.
    if (part.start == endLocked() && part.start < part.end) {
        parts_.push_back(std::move(part));
        pump();
        return;
    }
    emit(Event::diagnostic("lane_timeline_mismatch", "bug"));
}

void LiveLane::addGapLocked(std::string kind, std::int64_t start, std::int64_t end) {
    // A gap of 100 to 200 followed by one of the same kind from 200 to 300 becomes a single part
    // from 100 to 300.
    if (!parts_.empty() && parts_.back().kind == kind && parts_.back().end == start) {
        // A gap continuing one of its kind is merged into it (after the budget nothing grows).
        if (budget_) return;
        parts_.back().end = end;
        pump();
        return;
    }
    // Gaps are born durable and without a range id, as they have no bytes to send.
    append(Part{std::move(kind), start, end, std::nullopt, std::nullopt, std::nullopt, true, false, 0});
}

// The first reason wins; later stops change nothing. Uploads in flight are not cancelled, and the
// pass each of them asks for at its end returns at once. The event goes out before the waiters are
// resumed.
void LiveLane::stop(std::string reason) {
    if (stopped_) return;
    stopped_ = reason;
    if (retryTask_) retryTask_->cancel();
    if (partWake_) partWake_->second.cancel();
    partWake_.reset();
    emit(Event::stopped(std::move(reason)));
    resumeWaiters();
}

// Only the timers are cancelled. A call in flight may still record its result, but pump starts
// nothing more.
void LiveLane::closeLocked() {
    if (stopped_) return;
    stopped_ = "closed";
    if (retryTask_) retryTask_->cancel();
    retryTask_.reset();
    if (partWake_) partWake_->second.cancel();
    partWake_.reset();
    resumeWaiters();
}

void LiveLane::block(std::string code, bool bug, double retryAfter) {
    blocked_ = Block{code, bug, retryAfter};
    if (bug) emit(Event::diagnostic(code, "bug"));
    // Retries and timed blocks share retryTask_, so a new wait replaces the old one. A retryAfter
    // of 0 starts no timer, and wakeLocked leaves such a block in place.
    if (retryAfter > 0 && !stopped_) {
        if (retryTask_) retryTask_->cancel();
        retryTask_ = spawnHere(afterSleep(shared_from_this(), retryAfter, afterBlock));
    }
    resumeWaiters();
}

// The lane is not marked as stopped here: new parts are refused, but what the service has
// acknowledged can still be sealed. The pending checkpoint goes too, since it may name parts that
// have just been removed.
void LiveLane::exhaustBudget() {
    if (budget_) return;
    budget_ = true;
    std::erase_if(parts_, [this](const Part& p) { return p.end > acked_; });
    pending_.reset();
    emit(Event::stopped("budget"));
    pump();
}

// Forgets every backoff, so that ranges held back by retryAt are due in the pass that follows.
// Dropping the retry handle also frees a pending checkpoint to be sent again.
void LiveLane::wakeLocked() {
    if (retryTask_) retryTask_->cancel();
    retryTask_.reset();
    attempts_ = 0;
    if (blocked_ && blocked_->retryAfter > 0) blocked_.reset();
    for (Part& p : parts_) p.retryAt = 0;
    pump();
}

// ---- the network pass ----

void LiveLane::pump() {
    if (!createdAt_) createdAt_ = options_.now();
    // A resync may change acked_ and the durable marks, so nothing is started on the old values.
    // It pumps by itself when it ends.
    if (stopped_ || resyncing_) return;
    if (!blocked_) {
        if (!offline_ && !deviceOffline_) {
            const std::string s = stateLocked();
            // At this point the other possible states are "behind" and "offline", and those get up
            // to four uploads at a time instead of two.
            const int limit = s == "live" || s == "connecting" ? 2 : 4;
            const double t = options_.now();
            for (Part& p : parts_) {
                if (inflight_ >= limit) break;
                if (!p.isAudio() || p.durable || p.uploading || p.retryAt > t) continue;
                // Marked before the task starts, so that a later pass cannot start the same range
                // twice. endUpload undoes both steps.
                p.uploading = true;
                ++inflight_;
                spawnHere(upload(shared_from_this(), p.start));
            }
        }
        // offline_ does not hold checkpoints back, unlike uploads: a checkpoint is how the service
        // learns of that flag. The task ends at once when there is nothing new to tell.
        if (options_.mode == Mode::live && !checkpointing_ && !deviceOffline_)
            spawnHere(checkpoint(shared_from_this()));
    }
    // Runs after the uploads have been started, because ranges that are uploading need no wake-up.
    scheduleWake(options_.now());
    resumeWaiters();
}

// One timer serves all waiting ranges, set for the earliest. With ranges due at 105 and 110 and t
// at 100 it waits 5 seconds, and the pass it runs then sets the next one for 110. A timer that is
// already due as early is kept.
void LiveLane::scheduleWake(double t) {
    if (stopped_) return;
    std::optional<double> at;
    for (const Part& p : parts_)
        if (p.isAudio() && !p.durable && !p.uploading && p.retryAt > t) at = at ? std::min(*at, p.retryAt) : p.retryAt;
    if (!at) return;
    if (partWake_ && partWake_->first <= *at) return;
    if (partWake_) partWake_->second.cancel();
    partWake_.emplace(*at, spawnHere(afterSleep(shared_from_this(), *at - t, afterPartWake)));
}

// Parts adjoin and are not empty, so a start sample names one part at most. Callers search anew
// after each suspension, as an index from before it may point elsewhere.
std::optional<std::size_t> LiveLane::audioIndex(std::int64_t start) const {
    for (std::size_t i = 0; i < parts_.size(); ++i)
        if (parts_[i].isAudio() && parts_[i].start == start) return i;
    return std::nullopt;
}

// The range may have left the queue meanwhile, for example when the budget ran out. The count must
// come down all the same, or the lane would lose an upload slot for good.
void LiveLane::endUpload(std::int64_t start) {
    if (auto i = audioIndex(start)) parts_[*i].uploading = false;
    --inflight_;
    pump();
}

Task<void> LiveLane::upload(std::shared_ptr<LiveLane> self, std::int64_t s) {
    LiveLane& l = *self;
    const auto index = l.audioIndex(s);
    if (!index || !l.parts_[*index].rangeID || !l.parts_[*index].sha256) {
        l.endUpload(s);
        co_return;
    }
    // A copy, because parts_ may change or reallocate while the read and the send are suspended.
    const Part part = l.parts_[*index];
    const std::optional<Bytes> bytes = co_await l.options_.read(s);
    if (!bytes) {
        // The bytes may come back (held audio, a store that reopens); until then the range waits out the
        // backoff like a failed upload instead of being started again at once.
        l.emit(Event::diagnostic("range_bytes_missing", "bug"));
        // Must come before endUpload, whose pass would otherwise find the range due.
        l.retry(s, false);
        l.endUpload(s);
        co_return;
    }
    HTTPHeaders headers{{"X-Writer-Epoch", std::to_string(l.options_.writerEpoch)},
                        {"X-Start-Sample", std::to_string(part.start)},
                        {"X-End-Sample", std::to_string(part.end)},
                        {"X-SHA256", *part.sha256},
                        {"Content-Type", "application/octet-stream"}};
    // A capture time that is no number, or beyond 64 bits, is left out rather than sent as garbage.
    if (part.capturedAt && std::isfinite(*part.capturedAt) && std::abs(*part.capturedAt) < 9.2e18)
        headers.add("X-Captured-At", std::to_string(static_cast<std::int64_t>(*part.capturedAt)));
    const std::int64_t size = static_cast<std::int64_t>(bytes->size());
    Attempt<Bytes> reply = co_await attemptUnlessCancelled(l.options_.transport->send(
        "PUT", l.base_ + "/ranges/" + part.rangeID->lowercase(), *bytes, std::move(headers)));
    if (!reply.succeeded()) {
        // Here too the failure is handled before endUpload, so that a retryAt set by it already
        // holds when the next pass looks at the range.
        l.fail(asLaneError(reply.failure), Where::put, s, false);
    } else {
        const std::optional<nlohmann::json> ack = replyJSON(*reply.value);
        const auto id = ack ? member<std::string>(*ack, "range_id") : std::nullopt;
        const auto durable = ack ? member<bool>(*ack, "durable") : std::nullopt;
        std::string lower = id.value_or("");
        // The cast matters: std::tolower has undefined behaviour for negative char values.
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        // A successful call alone proves nothing: the reply must name this range, in either letter
        // case, and say that it is durable. Anything else is handled as a retryable failure.
        if (id && lower == part.rangeID->lowercase() && durable == true) {
            if (auto i = l.audioIndex(s)) {
                l.parts_[*i].durable = true;
                l.parts_[*i].refusals = 0;
            }
            // Counted even if the range has left the queue, and only for acknowledged uploads, so
            // failed attempts add nothing.
            l.bytesSent_ += size;
            l.firstOk_ = true;
            l.lastOk_ = l.options_.now();
            l.attempts_ = 0;
            l.emit(Event::durableRange(s, *part.rangeID));
        } else {
            l.fail(LaneError(0, "durable_not_acknowledged", true), Where::put, s, false);
        }
    }
    l.endUpload(s);
}

// Collects the unbroken run of durable ranges and gaps that follows acked_. With acked_ at 0,
// durable audio to 16000, a gap to 24000 and audio to 40000 not yet durable, the body has one
// range, one gap and a total of 24000.
std::optional<nlohmann::json> LiveLane::nextCheckpoint() const {
    std::int64_t total = acked_;
    nlohmann::json ranges = nlohmann::json::array();
    nlohmann::json gaps = nlohmann::json::array();
    for (const Part& p : parts_) {
        // A resync can move acked_ past parts without removing them; they are passed over here.
        if (p.end <= acked_) continue;
        if (ranges.size() + gaps.size() >= maxParts_) break;
        if (p.start > total) break;
        if (p.isAudio()) {
            // A range is sent whole or not at all, as its hash covers all of it.
            if (!p.durable || p.start != total) break;
            ranges.push_back({{"id", p.rangeID->lowercase()},
                              {"start_sample", p.start},
                              {"end_sample", p.end},
                              {"sha256", p.sha256.value_or("")}});
        } else {
            // Starts at total and not at p.start, because a gap can grow after part of it was
            // acknowledged. If 100 to 200 was acknowledged while the gap grew to 300, the next
            // checkpoint names 200 to 300.
            gaps.push_back({{"kind", p.kind}, {"start_sample", total}, {"end_sample", p.end}});
        }
        total = p.end;
    }
    // A changed pause or offline flag is worth a checkpoint even when the timeline has not
    // advanced.
    if (paused_ == ackedPaused_ && total == acked_ && offline_ == ackedOffline_) return std::nullopt;
    nlohmann::json body = {{"writer_epoch", options_.writerEpoch},
                           {"revision", revision_ + 1},
                           {"from_sample", acked_},
                           {"total_samples", total},
                           {"ranges", std::move(ranges)},
                           {"gaps", std::move(gaps)},
                           {"paused", paused_},
                           {"language_hints", nlohmann::json::array()},
                           {"vocabulary", nlohmann::json::array()}};
    // The key is also sent when only the acknowledged flag is set, so that the return from offline
    // is stated as false. Otherwise it is left out.
    if (offline_ || ackedOffline_) body["offline"] = offline_;
    return body;
}

Task<void> LiveLane::checkpoint(std::shared_ptr<LiveLane> self) {
    LiveLane& l = *self;
    if (l.checkpointing_) co_return;
    // While a retry timer runs, the pending body waits for it; without this test any pass, such as
    // one after an upload, would send it ahead of its backoff.
    if (l.retryTask_ && l.pending_) co_return;
    // A body that failed is sent again unchanged, even if more parts have become durable since. If
    // only the reply was lost, the repeat thus carries the same revision with the same content.
    if (!l.pending_) {
        std::optional<nlohmann::json> body = l.nextCheckpoint();
        if (!body) co_return;
        l.pending_ = Pending{*body, body->dump()};
    }
    l.checkpointing_ = true;
    // A copy, since fail, exhaustBudget or a resync can clear pending_ while the call is under
    // way.
    const Pending sent = *l.pending_;
    std::optional<Bytes> reply;
    std::exception_ptr failure;
    try {  // a catch of its own: a stopped checkpoint leaves the next one free to start
        reply = co_await l.options_.transport->send("POST", l.base_ + "/live/checkpoint", toBytes(sent.bytes),
                                                    HTTPHeaders{{"Content-Type", "application/json"}});
    } catch (const CancellationError&) {
        l.checkpointing_ = false;
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        l.fail(asLaneError(failure), Where::checkpoint, 0, true);
        // Lowered only after fail, which may run a pass of its own when the budget is exhausted.
        // That pass must not start a checkpoint; the pump below can.
        l.checkpointing_ = false;
        l.pump();
        co_return;
    }
    const std::optional<nlohmann::json> ack = replyJSON(*reply);
    const auto revision = ack ? member<std::int64_t>(*ack, "revision") : std::nullopt;
    const auto total = ack ? member<std::int64_t>(*ack, "total_samples") : std::nullopt;
    // The acknowledgement must repeat both the revision and the total that were sent. If either
    // differs, the two sides disagree and the lane takes the service's numbers through a resync.
    if (revision && *revision == sent.body["revision"].get<std::int64_t>() && total &&
        *total == sent.body["total_samples"].get<std::int64_t>()) {
        l.acked_ = *total;
        l.revision_ = *revision;
        // Taken from the body that was sent and not from paused_, which may have changed during
        // the call. Such a difference makes the next pass send another checkpoint.
        l.ackedPaused_ = sent.body["paused"].get<bool>();
        l.ackedOffline_ = sent.body.contains("offline") && sent.body["offline"].get<bool>();
        l.pending_.reset();
        // A gap that has grown past the acknowledged total stays in the queue for its remainder.
        if (l.options_.mode == Mode::live) std::erase_if(l.parts_, [&l](const Part& p) { return p.end <= l.acked_; });
        l.firstOk_ = true;
        l.lastOk_ = l.options_.now();
        l.attempts_ = 0;
        l.emit(Event::ackedTo(l.acked_, l.revision_));
    } else {
        l.emit(Event::diagnostic("checkpoint_ack_invalid", "bug"));
        l.pending_.reset();
        co_await resync(self);
    }
    l.checkpointing_ = false;
    l.pump();
}

// ---- failures, account check, re-synchronisation ----

void LiveLane::fail(const LaneError& error, Where where, std::int64_t start, bool lanewide) {
    // The range start matters only when lanewide is false. Lane-wide callers pass 0, which must
    // not be taken for the range at sample 0.
    lastFailure_ = options_.now();
    const Reaction r = CaptureProtocol::reaction(error.status, error.code, where, error.retryable, options_.bearer);
    emit(Event::diagnostic(failureCode(error), "warning"));
    switch (r.kind) {
        case Reaction::Kind::stop:
            if (r.text == "budget") {
                exhaustBudget();
            } else {
                stop(r.text);
            }
            break;
        case Reaction::Kind::blocked: block(r.text, r.bug, r.retryAfter); break;
        // A sealAgain outside the seal is handled as a plain retry; finishing deals with the real
        // one itself.
        case Reaction::Kind::retry:
        case Reaction::Kind::sealAgain: retry(start, lanewide); break;
        case Reaction::Kind::token:
        case Reaction::Kind::identity:
            spawnHere(checkIdentity(shared_from_this(), error.status, start, lanewide));
            break;
        case Reaction::Kind::resync:
        case Reaction::Kind::adopt:
            // The body was built on numbers the service did not accept, so it must not be
            // repeated. The next one is built from what the resync brings.
            pending_.reset();
            // A range the coverage does not name as durable would be sent again by the pass after the resync, and
            // refused again, with no pause at all: it waits out the backoff of its refusals first.
            if (r.kind == Reaction::Kind::adopt && !lanewide)
                if (auto i = audioIndex(start)) {
                    Part& refused = parts_[*i];
                    // refusals is counted apart from attempts_ because a successful resync sets
                    // attempts_ back to 0, and the backoff would never grow. The first refusal
                    // waits backoff(0), the second backoff(1).
                    refused.retryAt = options_.now() + CaptureProtocol::backoff(refused.refusals++, finishing_);
                }
            spawnHere(resync(shared_from_this()));
            break;
        case Reaction::Kind::halve:
            // From 256 this goes to 128, 64 and so on down to 1, never to 0, which would let no
            // part into a checkpoint. The pending body is dropped so that a smaller one is built.
            maxParts_ = maxParts_ <= 1 ? 1 : maxParts_ / 2;
            pending_.reset();
            break;
    }
}

void LiveLane::retry(std::int64_t start, bool lanewide) {
    if (stopped_) return;  // a stopped lane schedules nothing
    // attempts_ is shared by the whole lane and goes back to 0 with a success. The delay uses the
    // count before this failure, so the first wait is backoff(0).
    const double delay = CaptureProtocol::backoff(attempts_, finishing_);
    ++attempts_;
    if (!lanewide)
        if (auto i = audioIndex(start)) parts_[*i].retryAt = options_.now() + delay;
    // Replacing another range's timer loses nothing: that range keeps its own retryAt, and
    // scheduleWake provides for it.
    if (retryTask_) retryTask_->cancel();
    retryTask_ = spawnHere(afterSleep(shared_from_this(), delay, afterRetry));
}

Task<void> LiveLane::afterSleep(std::shared_ptr<LiveLane> self, double seconds, int which) {
    co_await self->options_.sleep(seconds);
    // The sleep returns normally when cancelled, so this has to be asked. A cancelled task that
    // went on would clear the handle of the wait that replaced it.
    if (co_await isCancelled()) co_return;
    LiveLane& l = *self;
    if (which == afterPartWake) {
        l.partWake_.reset();
    } else {
        if (which == afterBlock) l.blocked_.reset();
        l.retryTask_.reset();
    }
    l.pump();
}

// Asks the service whose credentials these are and lets identityReaction weigh the answer against
// the expected identity and the status of the call that failed first.
Task<void> LiveLane::checkIdentity(std::shared_ptr<LiveLane> self, int status, std::int64_t start, bool lanewide) {
    LiveLane& l = *self;
    Attempt<Bytes> reply =
        co_await attemptUnlessCancelled(l.options_.transport->send("GET", "/api/v1/me", std::nullopt, {}));
    const auto refusal = reply.succeeded() ? 0 : asLaneError(reply.failure).status;
    const bool refused = refusal == 401 || refusal == 403;
    // Only a refusal of the credentials or an account the service names decides; a slow, busy or garbled
    // answer says nothing about the account and is tried again.
    std::optional<Identity> me;
    if (reply.value) {
        if (const auto json = replyJSON(*reply.value)) {
            const auto user = member<std::string>(*json, "user_id");
            const auto workspace = member<std::string>(*json, "workspace_id");
            if (user && workspace) me = Identity{*user, *workspace};
        }
    }
    if (!me && !refused) {
        l.retry(start, lanewide);
        co_return;
    }
    // An empty me means here that the credentials were refused; the other empty answers have
    // already gone to retry.
    const Reaction r = CaptureProtocol::identityReaction(me, l.options_.identity, status);
    switch (r.kind) {
        case Reaction::Kind::stop: l.stop(r.text); break;
        case Reaction::Kind::blocked: l.block(r.text, false, 0); break;
        case Reaction::Kind::retry: l.retry(start, lanewide); break;
        // A reaction not expected here holds the lane without a timer rather than letting it go on
        // with an unsettled account.
        default: l.block("identity_unknown", false, 0); break;
    }
}

Task<void> LiveLane::resync(std::shared_ptr<LiveLane> self) {
    LiveLane& l = *self;
    // A second caller returns at once and does not wait for the resync under way.
    if (l.resyncing_) co_return;
    l.resyncing_ = true;
    std::optional<Bytes> reply;
    std::exception_ptr failure;
    try {  // a catch of its own: a stopped resync leaves the next one free to start
        reply = co_await l.options_.transport->send(
            "GET", l.base_ + "/coverage?from_sample=" + std::to_string(l.acked_), std::nullopt, {});
    } catch (const CancellationError&) {
        l.resyncing_ = false;
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    bool decoded = false;
    if (!failure) {
        try {
            const nlohmann::json json = parseJson(*reply);
            requireJsonObject(json);
            std::optional<nlohmann::json> checkpoint;
            // contains has to come first, because [] on a const JSON object must not be given a
            // missing key.
            if (json.contains("live_checkpoint") && !json["live_checkpoint"].is_null()) {
                // The two numbers are read once only to check them, so that a checkpoint lacking
                // either throws before acked_ or revision_ has changed.
                checkpoint = json["live_checkpoint"];
                (void)jsonRequire<std::int64_t>(*checkpoint, "revision");
                (void)jsonRequire<std::int64_t>(*checkpoint, "total_samples");
            }
            std::set<std::string> durableIDs;
            if (const auto ranges = jsonOptional<std::vector<nlohmann::json>>(json, "ranges")) {
                for (const nlohmann::json& range : *ranges) {
                    std::string id = jsonRequire<std::string>(range, "id");
                    const bool durable = jsonRequire<bool>(range, "durable");
                    std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return std::tolower(c); });
                    if (durable) durableIDs.insert(std::move(id));
                }
            }
            // Without a checkpoint in the reply the lane keeps its own acked_ and revision_.
            if (checkpoint) {
                l.revision_ = jsonRequire<std::int64_t>(*checkpoint, "revision");
                l.acked_ = jsonRequire<std::int64_t>(*checkpoint, "total_samples");
                l.ackedPaused_ = jsonOptional<bool>(*checkpoint, "paused").value_or(false);
                l.ackedOffline_ = jsonOptional<bool>(*checkpoint, "offline").value_or(false);
            }
            // Marks are only added: a range that the reply leaves out or calls not durable keeps
            // the mark it had.
            for (Part& p : l.parts_)
                if (p.isAudio() && p.rangeID && durableIDs.contains(p.rangeID->lowercase())) p.durable = true;
            l.pending_.reset();
            l.firstOk_ = true;
            l.lastOk_ = l.options_.now();
            l.attempts_ = 0;
            decoded = true;
        } catch (const JsonError&) {
            failure = std::current_exception();
        }
    }
    // Lowered before fail and pump, since pump returns early while it is set and a further resync
    // would end at once.
    l.resyncing_ = false;
    if (!decoded) l.fail(asLaneError(failure), Where::other, 0, true);
    l.pump();
}

// ---- the seal ----

nlohmann::json LiveLane::sealBody() const {
    // A live recording was described by its checkpoints, whose acknowledged parts have left the
    // queue, so the total is enough. In upload mode the parts stay queued and are listed in full.
    if (options_.mode == Mode::live)
        return {{"mode", "journal"}, {"writer_epoch", options_.writerEpoch}, {"total_samples", endLocked()}};
    nlohmann::json ranges = nlohmann::json::array();
    nlohmann::json gaps = nlohmann::json::array();
    for (const Part& p : parts_) {
        if (p.isAudio()) {
            ranges.push_back({{"id", p.rangeID ? p.rangeID->lowercase() : ""},
                              {"start_sample", p.start},
                              {"end_sample", p.end},
                              {"sha256", p.sha256.value_or("")}});
        } else {
            gaps.push_back({{"kind", p.kind}, {"start_sample", p.start}, {"end_sample", p.end}});
        }
    }
    return {{"writer_epoch", options_.writerEpoch}, {"revision", revision_ + 1},   {"sample_rate", 16000},
            {"total_samples", endLocked()},         {"ranges", std::move(ranges)}, {"gaps", std::move(gaps)}};
}

Task<Bytes> LiveLane::finishing(std::shared_ptr<LiveLane> self) {
    co_await self->strand_.enter();
    LiveLane& l = *self;
    l.finishing_ = true;
    // Uploads do not start while offline_ is set, so with unsent audio the wait below could not
    // end by draining.
    l.offline_ = false;
    l.wakeLocked();
    int sealAgainCount = 0;
    for (;;) {
        // Waited for on each round, as a resync or a part added meanwhile can leave new work
        // before the next seal.
        co_await waitDrained(self);
        // The wait also ends for a stopped or held lane without saying which, so both are tested
        // before sealing.
        if (l.stopped_) throw LaneError(0, *l.stopped_, false);
        if (l.blocked_) throw LaneError(0, l.blocked_->code, false);
        Attempt<Bytes> reply = co_await attemptUnlessCancelled(
            l.options_.transport->send("POST", l.base_ + "/seal", toBytes(l.sealBody().dump()),
                                       HTTPHeaders{{"Content-Type", "application/json"}}));
        if (reply.succeeded()) {
            l.emit(Event::sealedAt(l.endLocked()));
            co_return std::move(*reply.value);
        }
        const LaneError error = asLaneError(reply.failure);
        const Reaction r =
            CaptureProtocol::reaction(error.status, error.code, Where::seal, error.retryable, l.options_.bearer);
        if (r.kind == Reaction::Kind::stop) {
            l.stop(r.text);
            throw error;
        }
        if (r.kind == Reaction::Kind::retry) {
            // The wait doubles from half a second: 0.5 s at 0 attempts, 4 s at 3, and at 6 the
            // computed 32 s is cut to 30.
            co_await l.options_.sleep(std::min(std::ldexp(0.5, std::max(l.attempts_, 0)), 30.0));
            ++l.attempts_;
            continue;
        }
        // Two resyncs are allowed. A third sealAgain falls through to the block below, which ends
        // the loop with the error.
        if (r.kind == Reaction::Kind::sealAgain && sealAgainCount < 2) {
            co_await resync(self);
            ++sealAgainCount;
            continue;
        }
        l.block(error.code.value_or("seal_failed"), true, 0);
        throw error;
    }
}

Task<void> LiveLane::waitDrained(std::shared_ptr<LiveLane> self) {
    co_await self->strand_.enter();
    co_await withContinuation<void>([&](Continuation<void> c) {
        // The waiter is queued first and the condition tested after, so a lane that is already
        // drained resumes it straight away instead of leaving it to wait for a change that may not
        // come.
        self->waiters_.push_back(std::move(c));
        self->resumeWaiters();
    });
}

// ---- public operations ----

Task<void> LiveLane::addRange(std::int64_t start, std::int64_t end, UUID rangeID, std::string sha256,
                              std::optional<double> capturedAt, bool durable) {
    // The arguments are captured by value because the body may run after this call has returned. A
    // range passed as durable is queued but never uploaded.
    return onLane(shared_from_this(), [=, sha = std::move(sha256)](LiveLane& l) {
        l.append(Part{"audio", start, end, rangeID, sha, capturedAt, durable, false, 0});
    });
}

Task<void> LiveLane::addGap(std::string kind, std::int64_t start, std::int64_t end) {
    return onLane(shared_from_this(),
                  [kind = std::move(kind), start, end](LiveLane& l) { l.addGapLocked(kind, start, end); });
}

Task<void> LiveLane::feed(RecordingManifest manifest, std::optional<double> capturedAt) {
    return onLane(shared_from_this(), [m = std::move(manifest), capturedAt](LiveLane& l) {
        const std::int64_t e = l.endLocked();
        struct Candidate {
            std::int64_t start;
            bool audio;
            std::size_t index;
            std::int64_t gapStart;
        };
        std::vector<Candidate> candidates;
        // Ranges that start before the end are already in the queue, so a manifest that has grown
        // can be fed again and adds only what is new.
        for (std::size_t i = 0; i < m.ranges.size(); ++i)
            if (m.ranges[i].startSample >= e) candidates.push_back({m.ranges[i].startSample, true, i, 0});
        // Gaps are chosen by their end, since one taken in earlier may have grown. With the end at
        // 300, a gap of 200 to 500 yields 300 to 500, which addGapLocked joins to the last part if
        // the kind matches.
        for (std::size_t i = 0; i < m.gaps.size(); ++i)
            if (m.gaps[i].endSample > e) {
                const std::int64_t s = std::max(e, m.gaps[i].startSample);
                candidates.push_back({s, false, i, s});
            }
        // append accepts only what starts at the current end, so ranges and gaps must be taken in
        // timeline order.
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const Candidate& a, const Candidate& b) { return a.start < b.start; });
        for (const Candidate& c : candidates) {
            if (c.audio) {
                const AudioRange& r = m.ranges[c.index];
                l.append(Part{"audio", r.startSample, r.endSample, r.id, r.sha256, capturedAt,
                              m.durableRangeIDs.contains(r.id), false, 0});
            } else {
                const TimelineGap& g = m.gaps[c.index];
                l.addGapLocked(g.kind, c.gapStart, g.endSample);
            }
        }
        const bool paused = m.capture == CaptureState::paused;
        if (paused != l.paused_) {
            l.paused_ = paused;
            l.pump();
        }
    });
}

Task<void> LiveLane::setPaused(bool paused) {
    return onLane(shared_from_this(), [paused](LiveLane& l) {
        l.paused_ = paused;
        l.pump();
    });
}

Task<void> LiveLane::setOffline(bool offline) {
    return onLane(shared_from_this(), [offline](LiveLane& l) {
        l.offline_ = offline;
        l.pump();
    });
}

// Going offline only sets the flag, and later passes start no calls. Coming back also drops the
// backoffs gathered meanwhile, so work resumes without waiting them out.
Task<void> LiveLane::setDeviceOffline(bool offline) {
    return onLane(shared_from_this(), [offline](LiveLane& l) {
        l.deviceOffline_ = offline;
        if (!offline) l.wakeLocked();
    });
}

Task<void> LiveLane::wake() {
    return onLane(shared_from_this(), [](LiveLane& l) { l.wakeLocked(); });
}

Task<void> LiveLane::close() {
    return onLane(shared_from_this(), [](LiveLane& l) { l.closeLocked(); });
}

Task<void> LiveLane::untilDrained() { return waitDrained(shared_from_this()); }

Task<Bytes> LiveLane::finish() { return finishing(shared_from_this()); }

Task<std::int64_t> LiveLane::end() {
    return onLane(shared_from_this(), [](LiveLane& l) { return l.endLocked(); });
}

Task<std::int64_t> LiveLane::unsentSamples() {
    return onLane(shared_from_this(), [](LiveLane& l) { return l.unsentLocked(); });
}

Task<std::string> LiveLane::state() {
    return onLane(shared_from_this(), [](LiveLane& l) { return l.stateLocked(); });
}

LiveLane::Status LiveLane::statusLocked() {
    Status s;
    s.state = stateLocked();
    s.unsentSamples = unsentLocked();
    s.ackedSamples = acked_;
    s.error = blocked_ ? std::optional<std::string>(blocked_->code) : stopped_;
    // The same test by which resumeWaiters lets waiters go without the lane being drained.
    s.held = stopped_.has_value() || (blocked_ && blocked_->retryAfter == 0);
    return s;
}

Task<LiveLane::Status> LiveLane::status() {
    return onLane(shared_from_this(), [](LiveLane& l) { return l.statusLocked(); });
}

Task<std::int64_t> LiveLane::bytesSent() {
    return onLane(shared_from_this(), [](LiveLane& l) { return l.bytesSent_; });
}

Task<std::pair<LiveLane::Status, std::int64_t>> LiveLane::statusAndBytesSent() {
    return onLane(shared_from_this(),
                  [](LiveLane& l) { return std::pair<Status, std::int64_t>(l.statusLocked(), l.bytesSent_); });
}

// Hands out a copy, which stays as it was while the queue moves on.
Task<std::vector<LiveLane::Part>> LiveLane::parts() {
    return onLane(shared_from_this(), [](LiveLane& l) { return l.parts_; });
}

Task<std::size_t> LiveLane::maxParts() {
    return onLane(shared_from_this(), [](LiveLane& l) { return l.maxParts_; });
}

}  // namespace orvan
