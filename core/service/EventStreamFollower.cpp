#include "core/service/EventStreamFollower.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <random>

#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "base/async/Cancellation.h"
#include "base/async/Spawn.h"
#include "base/async/ThreadPool.h"
#include "core/service/InjectedTime.h"
#include "core/service/OrvanAPIError.h"
#include "core/service/ServerEventBytes.h"

namespace orvan {

// ---- errors ----

namespace {

std::string describeStreamError(StreamError::Case kind, std::int64_t status, const std::string& code) {
    switch (kind) {
        case StreamError::Case::notAStream: return "not an event stream (status " + std::to_string(status) + ")";
        case StreamError::Case::refused:
            return "event stream refused: " + code + " (status " + std::to_string(status) + ")";
        case StreamError::Case::transport: return "event stream transport failed: " + code;
        case StreamError::Case::gatewayBusy: return "event stream gateway busy";
    }
    return "event stream failed";
}

}  // namespace

StreamError::StreamError(Case kind, std::int64_t status, std::string code)
    : Error(describeStreamError(kind, status, code)), kind(kind), status(status), code(std::move(code)) {}

StreamError StreamError::notAStream(std::int64_t status) { return StreamError(Case::notAStream, status, {}); }
StreamError StreamError::refused(std::string code, std::int64_t status) {
    return StreamError(Case::refused, status, std::move(code));
}
StreamError StreamError::transport(std::string text) { return StreamError(Case::transport, 0, std::move(text)); }
StreamError StreamError::gatewayBusy() { return StreamError(Case::gatewayBusy, 0, {}); }

EventStreamFollower::Refusal::Refusal(std::int64_t status, std::string code, bool retryable,
                                      std::optional<double> retryAfter)
    : Error("event stream refusal: " + code),
      status(status),
      code(std::move(code)),
      retryable(retryable),
      retryAfter(retryAfter) {}

StreamEvent StreamEventView::owned() const {
    switch (kind) {
        case StreamEvent::Kind::snapshot: return StreamEvent::snapshot(std::string(event.data));
        case StreamEvent::Kind::event: return StreamEvent::event(event.event());
        case StreamEvent::Kind::reconnecting: return StreamEvent::reconnecting(delay);
        case StreamEvent::Kind::connected: return StreamEvent::connected();
        case StreamEvent::Kind::caughtUp: return StreamEvent::caughtUp();
    }
    return StreamEvent::connected();
}

// ---- backoff ----

namespace {

double secondsBetween(MonotonicTime from, MonotonicTime to) { return std::chrono::duration<double>(to - from).count(); }

}  // namespace

std::optional<double> StreamBackoff::delay(std::optional<double> retryAfter, MonotonicTime now, double jitter) {
    const double base = std::min(0.5 * static_cast<double>(1 << std::min(attempt, 3)), 4.0);
    double result = base * jitter;
    if (retryAfter.value_or(0) > result) result = *retryAfter;
    if (budget && *budget - secondsBetween(began, now) <= result) return std::nullopt;
    ++attempt;
    return result;
}

void StreamBackoff::reset(MonotonicTime now) {
    attempt = 0;
    began = now;
}

// ---- refusals and frames ----

EventStreamFollower::Refusal readRefusal(std::int64_t status, const Bytes& body, std::optional<double> retryAfter) {
    std::string code = status == 401 ? "auth_required" : status >= 500 ? "unavailable" : "invalid_request";
    std::optional<bool> retryable;
    if (auto parsed = tryParseJson(body); parsed && parsed->is_object()) {
        auto error = parsed->find("error");
        if (error != parsed->end() && error->is_object()) {
            if (auto c = error->find("code"); c != error->end() && c->is_string()) code = c->get<std::string>();
            if (auto r = error->find("retryable"); r != error->end() && r->is_boolean()) retryable = r->get<bool>();
        }
    }
    return EventStreamFollower::Refusal(status, std::move(code), retryable.value_or(status == 429 || status >= 500),
                                        retryAfter);
}

namespace {

using Sink = AsyncStream<StreamEvent>::Continuation;
using Refusal = EventStreamFollower::Refusal;

struct ErrorFrame {
    std::string code = "unavailable";
    bool retryable = false;
};

ErrorFrame readErrorFrame(std::string_view data) {
    ErrorFrame frame;
    if (auto parsed = tryParseJson(data); parsed && parsed->is_object()) {
        if (auto c = parsed->find("code"); c != parsed->end() && c->is_string()) frame.code = c->get<std::string>();
        if (auto r = parsed->find("retryable"); r != parsed->end() && r->is_boolean()) frame.retryable = r->get<bool>();
    }
    return frame;
}

bool isEventStream(const HTTPResponse& response) {
    std::string type = response.headers.value("Content-Type").value_or("");
    std::transform(type.begin(), type.end(), type.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return type.find("text/event-stream") != std::string::npos;
}

bool isNotAStream(int status, const HTTPResponse& response) {
    const bool success = status >= 200 && status <= 299;
    return status == 404 || status == 405 || status == 406 || status == 501 || (success && !isEventStream(response));
}

struct LoopConfig {
    std::shared_ptr<StreamTransport> transport;
    std::optional<double> budget;
    EventStreamFollower::Now now;
    EventStreamFollower::Pause pause;
    EventStreamFollower::Jitter jitter;
    EventStreamFollower::RequestFunction request;
    EventStreamFollower::Consumer consume;
};

// What following carries from one attempt to the next.
struct FollowState {
    StreamBackoff backoff;
    std::optional<std::int64_t> resumeID;
    bool refresh = false;       // handed to the request function
    bool refreshTried = false;  // a 401 was already answered with a fresh token since the last connection
};

// How one attempt (one request and what was read of its answer) ended.
struct AttemptEnd {
    enum class Kind {
        stopped,    // an event after which the consumer asked to stop was delivered
        reconnect,  // the stream asked for a new connection at once ("reconnect", or an expired token)
        refused,    // an error answer, an error frame or a closed stream: `refusal` says whether to retry
        failed,     // the request function, the transport or the consumer failed: retry
        ended,      // following ends for good with `error`
    };
    Kind kind = Kind::failed;
    std::optional<Refusal> refusal;
    std::optional<StreamError> error;

    static AttemptEnd of(Kind kind) { return {kind, std::nullopt, std::nullopt}; }
    static AttemptEnd refusedWith(Refusal refusal) { return {Kind::refused, std::move(refusal), std::nullopt}; }
    static AttemptEnd endedWith(StreamError error) { return {Kind::ended, std::nullopt, std::move(error)}; }
};

// What following does after an attempt.
struct NextStep {
    enum class Kind { finish, reconnectNow, retryAfterPause, fail };
    Kind kind = Kind::fail;
    std::optional<double> retryAfter;  // retryAfterPause: the server's wish, if any
    std::optional<StreamError> error;  // fail
};

// The consumer of `follow`: copies each thing into the stream, after asking `stop` about it.
EventStreamFollower::Consumer yieldingTo(Sink sink, EventStreamFollower::StopPredicate stop) {
    return [sink = std::move(sink), stop = std::move(stop)](const StreamEventView& view) {
        StreamEvent event = view.owned();
        const bool asked = view.kind != StreamEvent::Kind::connected && view.kind != StreamEvent::Kind::reconnecting;
        const bool stops = asked && stop && stop(event);
        // Refused only once the consumer has gone: following is being cancelled.
        if (!sink.yield(std::move(event))) throw CancellationError();
        return stops;
    };
}

// The refusal of an error answer, read from at most errorBodyLimit bytes of its body.
Task<Refusal> readErrorAnswer(StreamedResponse& opened) {
    Bytes body;
    while (body.size() < EventStreamFollower::errorBodyLimit) {
        std::optional<Bytes> chunk = co_await opened.body.next();
        if (!chunk) break;
        body.insert(body.end(), chunk->begin(), chunk->end());
    }
    std::optional<double> retryAfter;
    if (auto value = opened.response.headers.value("Retry-After")) retryAfter = parseRetryAfterSeconds(*value);
    co_return readRefusal(opened.response.status, body, retryAfter);
}

// Sorts one event of the stream and delivers it when it is one to deliver. Ordinary events with an id are
// delivered once (after the resume id, which they move on). Returns how the attempt ends, when it ends here.
// `chunkNow` is the clock's reading for the events of one chunk, read at the first of them that moves the
// resume id on: the events of a chunk are sorted within moments, and reading a clock per event would cost as
// much as framing it.
std::optional<AttemptEnd> take(const LoopConfig& config, FollowState& state, const ServerEventView& event,
                               std::optional<MonotonicTime>& chunkNow) {
    StreamEventView delivered;
    if (event.kind == "snapshot") {
        delivered.kind = StreamEvent::Kind::snapshot;
        delivered.event = event;
    } else if (event.kind == "caught_up") {
        delivered.kind = StreamEvent::Kind::caughtUp;
    } else if (event.kind == "reconnect") {
        return AttemptEnd::of(AttemptEnd::Kind::reconnect);
    } else if (event.kind == "error") {
        ErrorFrame frame = readErrorFrame(event.data);
        if (frame.code == "auth_required") {
            state.refresh = true;
            state.refreshTried = true;
            return AttemptEnd::of(AttemptEnd::Kind::reconnect);
        }
        if (frame.retryable) return AttemptEnd::refusedWith(Refusal(0, frame.code, true, std::nullopt));
        return AttemptEnd::endedWith(StreamError::refused(frame.code, 0));
    } else if (!event.id) {
        delivered.kind = StreamEvent::Kind::event;
        delivered.event = event;
    } else if (*event.id > state.resumeID.value_or(std::numeric_limits<std::int64_t>::min())) {
        state.resumeID = event.id;
        if (!chunkNow) chunkNow = config.now();
        state.backoff.reset(*chunkNow);
        delivered.kind = StreamEvent::Kind::event;
        delivered.event = event;
    } else {
        return std::nullopt;  // delivered before the last reconnect
    }
    if (config.consume(delivered)) return AttemptEnd::of(AttemptEnd::Kind::stopped);
    return std::nullopt;
}

// Reads an open stream: delivers its events until the consumer asks to stop or the stream asks for something
// else. A chunk's events are framed into a batch whose buffers are reused from chunk to chunk, and delivered
// only once the whole chunk has framed: a chunk that breaks the framing delivers nothing.
Task<AttemptEnd> readEvents(const LoopConfig& config, FollowState& state, AsyncStream<Bytes>& body) {
    ServerEventBytes framing;
    ServerEventBatch events;
    for (;;) {
        std::optional<Bytes> chunk = co_await body.next();
        co_await checkCancelled();
        if (!chunk) co_return AttemptEnd::refusedWith(Refusal(0, "stream_closed", true, std::nullopt));
        framing.append(std::span<const std::uint8_t>(*chunk), events);
        std::optional<MonotonicTime> chunkNow;
        for (std::size_t i = 0; i < events.size(); ++i) {
            if (auto end = take(config, state, events[i], chunkNow)) co_return std::move(*end);
        }
    }
}

// One attempt: asks for the request, opens it and reads the answer.
Task<AttemptEnd> connectAndRead(const LoopConfig& config, FollowState& state) {
    HTTPRequest next = co_await config.request(state.resumeID, state.refresh);
    state.refresh = false;
    next.headers.set("Accept", "text/event-stream");
    if (state.resumeID) next.headers.set("Last-Event-ID", std::to_string(*state.resumeID));
    if (next.timeoutSeconds < EventStreamFollower::minimumRequestTimeout) {
        next.timeoutSeconds = EventStreamFollower::raisedRequestTimeout;
    }

    StreamedResponse opened = co_await config.transport->open(std::move(next));
    const int status = opened.response.status;
    if (isNotAStream(status, opened.response)) co_return AttemptEnd::endedWith(StreamError::notAStream(status));
    if (status < 200 || status > 299) co_return AttemptEnd::refusedWith(co_await readErrorAnswer(opened));

    config.consume(StreamEventView{StreamEvent::Kind::connected, {}, 0});
    state.refreshTried = false;
    co_return co_await readEvents(config, state, opened.body);
}

// connectAndRead with the failures of the request function, the transport and the framing as values.
// Cancellation (of the task, or of the consumer) passes through.
Task<AttemptEnd> attempt(const LoopConfig& config, FollowState& state) {
    std::optional<AttemptEnd> end;
    try {
        end = co_await connectAndRead(config, state);
    } catch (const CancellationError&) {
        throw;
    } catch (const StreamError& error) {
        end = AttemptEnd::endedWith(error);
    } catch (const ServerEventBytes::Failure& framing) {
        end = AttemptEnd::endedWith(StreamError::transport(
            framing.value == ServerEventBytes::Failure::lineTooLong ? "line_too_long" : "invalid_utf8"));
    } catch (...) {
        end = AttemptEnd::of(AttemptEnd::Kind::failed);
    }
    co_return std::move(*end);
}

// Sorts how an attempt ended: only a refusal for good, an expired session or a second 401 end following.
NextStep decide(const AttemptEnd& end, FollowState& state) {
    using Kind = NextStep::Kind;
    switch (end.kind) {
        case AttemptEnd::Kind::stopped: return {Kind::finish, std::nullopt, std::nullopt};
        case AttemptEnd::Kind::reconnect: return {Kind::reconnectNow, std::nullopt, std::nullopt};
        case AttemptEnd::Kind::ended: return {Kind::fail, std::nullopt, end.error};
        case AttemptEnd::Kind::failed: return {Kind::retryAfterPause, 0.0, std::nullopt};
        case AttemptEnd::Kind::refused: break;
    }
    const Refusal& refusal = *end.refusal;
    if (refusal.status == 401 && refusal.code == "session_revoked") {
        return {Kind::fail, std::nullopt, StreamError::refused("session_revoked", 401)};
    }
    if (refusal.status == 401) {
        if (state.refreshTried) return {Kind::fail, std::nullopt, StreamError::refused(refusal.code, 401)};
        state.refreshTried = true;
        state.refresh = true;
    } else if (!refusal.retryable) {
        return {Kind::fail, std::nullopt, StreamError::refused(refusal.code, refusal.status)};
    }
    return {Kind::retryAfterPause, refusal.retryAfter, std::nullopt};
}

// The pause before the next attempt, announced to the consumer; gatewayBusy when it would not fit the budget.
// An attempt that lived long was no quick failure: the schedule starts again.
Task<void> pauseBeforeRetry(const LoopConfig& config, FollowState& state, MonotonicTime attemptStart,
                            std::optional<double> retryAfter) {
    if (secondsBetween(attemptStart, config.now()) > EventStreamFollower::quickFailureSeconds) {
        state.backoff.reset(config.now());
    }
    const std::optional<double> delay = state.backoff.delay(retryAfter, config.now(), config.jitter());
    if (!delay) throw StreamError::gatewayBusy();
    config.consume(StreamEventView{StreamEvent::Kind::reconnecting, {}, *delay});
    co_await config.pause(*delay);
    co_await checkCancelled();
}

// Attempt, decide, pause, until following is done.
Task<void> followLoop(LoopConfig config, std::optional<std::int64_t> from) {
    FollowState state{StreamBackoff(config.now(), config.budget), from};
    for (;;) {
        co_await checkCancelled();
        const MonotonicTime attemptStart = config.now();
        const AttemptEnd end = co_await attempt(config, state);
        const NextStep next = decide(end, state);
        switch (next.kind) {
            case NextStep::Kind::finish: co_return;
            case NextStep::Kind::fail: throw *next.error;
            case NextStep::Kind::reconnectNow:
                state.backoff.reset(config.now());
                co_await checkCancelled();
                break;
            case NextStep::Kind::retryAfterPause:
                co_await pauseBeforeRetry(config, state, attemptStart, next.retryAfter);
                break;
        }
    }
}

Task<void> runFollower(LoopConfig config, std::optional<std::int64_t> from, Sink sink) {
    try {
        co_await followLoop(std::move(config), from);
        sink.finish();
    } catch (...) {
        sink.finish(std::current_exception());
    }
}

double uniformJitter() {
    static std::mutex mutex;
    static std::mt19937_64 generator{std::random_device{}()};
    std::lock_guard lock(mutex);
    return std::uniform_real_distribution<double>(0.9, 1.1)(generator);
}

}  // namespace

// ---- follower ----

EventStreamFollower::EventStreamFollower(std::shared_ptr<StreamTransport> transport, std::optional<double> budget,
                                         Now now, Pause pause, Jitter jitter)
    : transport_(std::move(transport)),
      budget_(budget),
      now_(std::move(now)),
      pause_(std::move(pause)),
      jitter_(std::move(jitter)) {
    if (!transport_ || !now_ || !pause_ || !jitter_)
        throw Error("EventStreamFollower needs a transport, now, pause and jitter");
}

EventStreamFollower EventStreamFollower::onClock(std::shared_ptr<StreamTransport> transport,
                                                 std::optional<double> budget, Clock& clock) {
    return EventStreamFollower(std::move(transport), budget, monotonicNowOn(clock), pauseOn(clock), uniformJitter);
}

AsyncStream<StreamEvent> EventStreamFollower::follow(std::optional<std::int64_t> from, RequestFunction request,
                                                     StopPredicate stop, Executor& executor) const {
    if (!request) throw Error("EventStreamFollower::follow needs a request function");
    auto [events, sink] = AsyncStream<StreamEvent>::make(BufferPolicy::unbounded);
    LoopConfig config{
        transport_, budget_, now_, pause_, jitter_, std::move(request), yieldingTo(sink, std::move(stop))};
    TaskHandle<void> task = spawn(executor, runFollower(std::move(config), from, sink));
    // The consumer went away: stop following.
    sink.onTermination([task](StreamTermination how) {
        if (how == StreamTermination::cancelled) task.cancel();
    });
    return std::move(events);
}

AsyncStream<StreamEvent> EventStreamFollower::follow(std::optional<std::int64_t> from, RequestFunction request,
                                                     StopPredicate stop) const {
    return follow(from, std::move(request), std::move(stop), threadPool());
}

Task<void> EventStreamFollower::followInto(std::optional<std::int64_t> from, RequestFunction request,
                                           Consumer consume) const {
    if (!request || !consume) throw Error("EventStreamFollower::followInto needs a request function and a consumer");
    return followLoop(LoopConfig{transport_, budget_, now_, pause_, jitter_, std::move(request), std::move(consume)},
                      from);
}

}  // namespace orvan
