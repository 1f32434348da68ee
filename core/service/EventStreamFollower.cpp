#include "core/service/EventStreamFollower.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <random>

#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "base/Text.h"
#include "base/async/Attempt.h"
#include "base/async/Cancellation.h"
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

using Refusal = EventStreamFollower::Refusal;
using Reply = EventStreamFollower::Reply;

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
    const std::string type = text::asciiLowercased(response.headers.value("Content-Type").value_or(""));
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
        failed,     // the request function or the transport failed: retry
        ended,      // following ends for good with `failure` (a StreamError, or the consumer's failure)
    };
    Kind kind = Kind::failed;
    std::optional<Refusal> refusal;
    std::exception_ptr failure;

    static AttemptEnd of(Kind kind) { return {kind, std::nullopt, nullptr}; }
    static AttemptEnd refusedWith(Refusal refusal) { return {Kind::refused, std::move(refusal), nullptr}; }
    static AttemptEnd endedWith(StreamError error) {
        return {Kind::ended, std::nullopt, std::make_exception_ptr(std::move(error))};
    }
    static AttemptEnd endedWith(std::exception_ptr failure) { return {Kind::ended, std::nullopt, std::move(failure)}; }
};

// What following does after an attempt.
struct NextStep {
    enum class Kind { finish, reconnectNow, retryAfterPause, fail };
    Kind kind = Kind::fail;
    std::optional<double> retryAfter;  // retryAfterPause: the server's wish, if any
    std::exception_ptr failure;        // fail

    static NextStep failWith(StreamError error) {
        return {Kind::fail, std::nullopt, std::make_exception_ptr(std::move(error))};
    }
};

// A failure of the consumer or of its work, carried out of the attempt past its retry of everything else.
struct ConsumerFailure {
    std::exception_ptr error;
};

// Hands one thing to the consumer. Its failure is wrapped as a ConsumerFailure, except cancellation.
Reply offer(const LoopConfig& config, const StreamEventView& view) {
    try {  // a catch of its own: the consumer is called, not awaited
        return config.consume(view);
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        throw ConsumerFailure{std::current_exception()};
    }
}

// Awaits the work of a consumer's reply, wrapping its failure as offer does. (Called only for a reply that has
// work: a reply without work costs no coroutine.)
Task<void> finishWork(Task<void> work) {
    const std::exception_ptr failure = (co_await attemptUnlessCancelled(std::move(work))).failure;
    if (failure) throw ConsumerFailure{failure};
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

// How one event of the stream was sorted: it ends the attempt, it is to be delivered, or it is dropped.
struct Sorted {
    std::optional<AttemptEnd> end;
    bool deliver = false;
    StreamEventView view;
};

// Sorts one event of the stream. Ordinary events with an id are delivered once (after the resume id, which they
// move on). `chunkNow` is the clock's reading for the events of one chunk, read at the first of them that moves
// the resume id on: the events of a chunk are sorted within moments, and reading a clock per event would cost
// as much as framing it.
Sorted sortEvent(const LoopConfig& config, FollowState& state, const ServerEventView& event,
                 std::optional<MonotonicTime>& chunkNow) {
    Sorted sorted;
    StreamEventView& delivered = sorted.view;
    if (event.kind == "snapshot") {
        delivered.kind = StreamEvent::Kind::snapshot;
        delivered.event = event;
    } else if (event.kind == "caught_up") {
        delivered.kind = StreamEvent::Kind::caughtUp;
    } else if (event.kind == "reconnect") {
        sorted.end = AttemptEnd::of(AttemptEnd::Kind::reconnect);
        return sorted;
    } else if (event.kind == "error") {
        ErrorFrame frame = readErrorFrame(event.data);
        if (frame.code == "auth_required") {
            state.refresh = true;
            state.refreshTried = true;
            sorted.end = AttemptEnd::of(AttemptEnd::Kind::reconnect);
        } else if (frame.retryable) {
            sorted.end = AttemptEnd::refusedWith(Refusal(0, frame.code, true, std::nullopt));
        } else {
            sorted.end = AttemptEnd::endedWith(StreamError::refused(frame.code, 0));
        }
        return sorted;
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
        return sorted;  // delivered before the last reconnect
    }
    sorted.deliver = true;
    return sorted;
}

// Reads an open stream: delivers its events until the consumer asks to stop or the stream asks for something
// else. A chunk's events are framed into a batch whose buffers are reused from chunk to chunk, and delivered
// only once the whole chunk has framed: a chunk that breaks the framing delivers nothing. The batch is left
// alone while a consumer's work runs, so the views it was handed hold until the work is done.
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
            Sorted sorted = sortEvent(config, state, events[i], chunkNow);
            if (sorted.end) co_return std::move(*sorted.end);
            if (!sorted.deliver) continue;
            Reply reply = offer(config, sorted.view);
            if (reply.work.valid()) {
                // finishWork written out: a coroutine around the work would cost a second frame per event.
                std::exception_ptr failure = (co_await attemptUnlessCancelled(std::move(reply.work))).failure;
                if (failure) co_return AttemptEnd::endedWith(std::move(failure));
            }
            if (reply.stop) co_return AttemptEnd::of(AttemptEnd::Kind::stopped);
        }
    }
}

// The transport text of a stream that broke the framing. An event too large for the framing is an answer the
// service should not have given.
std::string framingText(ServerEventBytes::Failure::Case failure) {
    switch (failure) {
        case ServerEventBytes::Failure::lineTooLong: return "line_too_long";
        case ServerEventBytes::Failure::invalidUTF8: return "invalid_utf8";
        case ServerEventBytes::Failure::eventTooLarge: return "invalid_response";
    }
    return "invalid_response";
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

    Reply reply = offer(config, StreamEventView{StreamEvent::Kind::connected, {}, 0});
    if (reply.work.valid()) co_await finishWork(std::move(reply.work));
    state.refreshTried = false;
    co_return co_await readEvents(config, state, opened.body);
}

// connectAndRead with the failures of the request function, the transport, the framing and the consumer as
// values. Cancellation (of the task, or of the consumer) passes through.
Task<AttemptEnd> attempt(const LoopConfig& config, FollowState& state) {
    std::optional<AttemptEnd> end;
    try {  // a catch of its own: each ending is told apart by its type
        end = co_await connectAndRead(config, state);
    } catch (const CancellationError&) {
        throw;
    } catch (const ConsumerFailure& failure) {
        end = AttemptEnd::endedWith(failure.error);
    } catch (const StreamError& error) {
        end = AttemptEnd::endedWith(error);
    } catch (const ServerEventBytes::Failure& framing) {
        end = AttemptEnd::endedWith(StreamError::transport(framingText(framing.value)));
    } catch (...) {
        end = AttemptEnd::of(AttemptEnd::Kind::failed);
    }
    co_return std::move(*end);
}

// Sorts how an attempt ended: only a refusal for good, an expired session or a second 401 end following.
NextStep decide(const AttemptEnd& end, FollowState& state) {
    using Kind = NextStep::Kind;
    switch (end.kind) {
        case AttemptEnd::Kind::stopped: return {Kind::finish, std::nullopt, nullptr};
        case AttemptEnd::Kind::reconnect: return {Kind::reconnectNow, std::nullopt, nullptr};
        case AttemptEnd::Kind::ended: return {Kind::fail, std::nullopt, end.failure};
        case AttemptEnd::Kind::failed: return {Kind::retryAfterPause, 0.0, nullptr};
        case AttemptEnd::Kind::refused: break;
    }
    const Refusal& refusal = *end.refusal;
    if (refusal.status == 401 && refusal.code == "session_revoked") {
        return NextStep::failWith(StreamError::refused("session_revoked", 401));
    }
    if (refusal.status == 401) {
        if (state.refreshTried) return NextStep::failWith(StreamError::refused(refusal.code, 401));
        state.refreshTried = true;
        state.refresh = true;
    } else if (!refusal.retryable) {
        return NextStep::failWith(StreamError::refused(refusal.code, refusal.status));
    }
    return {Kind::retryAfterPause, refusal.retryAfter, nullptr};
}

// The pause before the next attempt, announced to the consumer (whose work is awaited first, and whose failure
// ends following); gatewayBusy when it would not fit the budget. An attempt that lived long was no quick
// failure: the schedule starts again.
Task<void> pauseBeforeRetry(const LoopConfig& config, FollowState& state, MonotonicTime attemptStart,
                            std::optional<double> retryAfter) {
    if (secondsBetween(attemptStart, config.now()) > EventStreamFollower::quickFailureSeconds) {
        state.backoff.reset(config.now());
    }
    const std::optional<double> delay = state.backoff.delay(retryAfter, config.now(), config.jitter());
    if (!delay) throw StreamError::gatewayBusy();
    Reply reply = config.consume(StreamEventView{StreamEvent::Kind::reconnecting, {}, *delay});
    if (reply.work.valid()) co_await std::move(reply.work);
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
            case NextStep::Kind::fail: std::rethrow_exception(next.failure);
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

Task<void> EventStreamFollower::followInto(std::optional<std::int64_t> from, RequestFunction request,
                                           Consumer consume) const {
    if (!request || !consume) throw Error("EventStreamFollower::followInto needs a request function and a consumer");
    return followLoop(LoopConfig{transport_, budget_, now_, pause_, jitter_, std::move(request), std::move(consume)},
                      from);
}

}  // namespace orvan
