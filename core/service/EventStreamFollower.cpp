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
#include "base/async/Sleep.h"
#include "base/async/Spawn.h"
#include "base/async/ThreadPool.h"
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
    : Error("event stream refusal: " + code), status(status), code(std::move(code)), retryable(retryable),
      retryAfter(retryAfter) {}

// ---- backoff ----

namespace {

double secondsBetween(MonotonicTime from, MonotonicTime to) {
    return std::chrono::duration<double>(to - from).count();
}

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

// A frame asked for an immediate reconnect.
struct Planned : Error {
    Planned() : Error("planned reconnect") {}
};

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

struct LoopConfig {
    std::shared_ptr<StreamTransport> transport;
    std::optional<double> budget;
    EventStreamFollower::Now now;
    EventStreamFollower::Pause pause;
    EventStreamFollower::Jitter jitter;
};

void emit(const Sink& sink, StreamEvent event) {
    // Refused only once the consumer has gone: following is being cancelled.
    if (!sink.yield(std::move(event))) throw CancellationError();
}

Task<void> followLoop(LoopConfig config, std::optional<std::int64_t> from, EventStreamFollower::RequestFunction request,
                      EventStreamFollower::StopPredicate stop, Sink sink) {
    using Refusal = EventStreamFollower::Refusal;
    StreamBackoff backoff(config.now(), config.budget);
    std::optional<std::int64_t> resumeID = from;
    bool refresh = false;       // handed to the request function
    bool refreshTried = false;  // a 401 was already answered with a fresh token since the last connection

    for (;;) {
        co_await checkCancelled();
        const MonotonicTime attemptStart = config.now();
        std::exception_ptr failure;
        try {
            HTTPRequest next = co_await request(resumeID, refresh);
            refresh = false;
            next.headers.set("Accept", "text/event-stream");
            if (resumeID) next.headers.set("Last-Event-ID", std::to_string(*resumeID));
            if (next.timeoutSeconds < EventStreamFollower::minimumRequestTimeout) {
                next.timeoutSeconds = EventStreamFollower::raisedRequestTimeout;
            }

            StreamedResponse opened = co_await config.transport->open(std::move(next));
            const int status = opened.response.status;
            const bool success = status >= 200 && status <= 299;
            if (status == 404 || status == 405 || status == 406 || status == 501 ||
                (success && !isEventStream(opened.response))) {
                throw StreamError::notAStream(status);
            }
            if (!success) {
                Bytes body;
                while (body.size() < EventStreamFollower::errorBodyLimit) {
                    std::optional<Bytes> chunk = co_await opened.body.next();
                    if (!chunk) break;
                    body.insert(body.end(), chunk->begin(), chunk->end());
                }
                std::optional<double> retryAfter;
                if (auto value = opened.response.headers.value("Retry-After")) retryAfter = parseRetryAfterSeconds(*value);
                throw readRefusal(status, body, retryAfter);
            }

            emit(sink, StreamEvent::connected());
            refreshTried = false;
            ServerEventBytes framing;
            std::vector<ServerEvent> events;
            for (;;) {
                std::optional<Bytes> chunk = co_await opened.body.next();
                co_await checkCancelled();
                if (!chunk) throw Refusal(0, "stream_closed", true, std::nullopt);
                events.clear();
                framing.append(std::span<const std::uint8_t>(*chunk), events);
                bool ended = false;
                for (ServerEvent& event : events) {
                    std::optional<StreamEvent> delivered;
                    if (event.kind == "snapshot") {
                        delivered = StreamEvent::snapshot(std::move(event.data));
                    } else if (event.kind == "caught_up") {
                        delivered = StreamEvent::caughtUp();
                    } else if (event.kind == "reconnect") {
                        throw Planned();
                    } else if (event.kind == "error") {
                        ErrorFrame frame = readErrorFrame(event.data);
                        if (frame.code == "auth_required") {
                            refresh = true;
                            refreshTried = true;
                            throw Planned();
                        }
                        if (frame.retryable) throw Refusal(0, frame.code, true, std::nullopt);
                        throw StreamError::refused(frame.code, 0);
                    } else if (!event.id) {
                        delivered = StreamEvent::event(std::move(event));
                    } else if (*event.id > resumeID.value_or(std::numeric_limits<std::int64_t>::min())) {
                        resumeID = event.id;
                        backoff.reset(config.now());
                        delivered = StreamEvent::event(std::move(event));
                    }
                    // Anything else was delivered before the last reconnect.
                    if (!delivered) continue;
                    const bool stops = stop && stop(*delivered);
                    emit(sink, std::move(*delivered));
                    if (stops) {
                        ended = true;
                        break;
                    }
                }
                if (ended) co_return;
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) co_return;

        // Sort the failure: only the outcomes that throw here end following.
        bool planned = false;
        std::optional<double> retryAfter;
        try {
            std::rethrow_exception(failure);
        } catch (const Planned&) {
            planned = true;
        } catch (const Refusal& refusal) {
            if (refusal.status == 401 && refusal.code == "session_revoked") {
                throw StreamError::refused("session_revoked", 401);
            }
            if (refusal.status == 401) {
                if (refreshTried) throw StreamError::refused(refusal.code, 401);
                refreshTried = true;
                refresh = true;
            } else if (!refusal.retryable) {
                throw StreamError::refused(refusal.code, refusal.status);
            }
            retryAfter = refusal.retryAfter;
        } catch (const StreamError&) {
            throw;
        } catch (const ServerEventBytes::Failure& framing) {
            throw StreamError::transport(framing.value == ServerEventBytes::Failure::lineTooLong ? "line_too_long"
                                                                                                 : "invalid_utf8");
        } catch (const CancellationError&) {
            throw;
        } catch (...) {
            retryAfter = 0.0;
        }

        if (planned) {
            backoff.reset(config.now());
            co_await checkCancelled();
            continue;
        }
        if (secondsBetween(attemptStart, config.now()) > EventStreamFollower::quickFailureSeconds) {
            backoff.reset(config.now());
        }
        const std::optional<double> delay = backoff.delay(retryAfter, config.now(), config.jitter());
        if (!delay) throw StreamError::gatewayBusy();
        emit(sink, StreamEvent::reconnecting(*delay));
        co_await config.pause(*delay);
        co_await checkCancelled();
    }
}

Task<void> runFollower(LoopConfig config, std::optional<std::int64_t> from,
                       EventStreamFollower::RequestFunction request, EventStreamFollower::StopPredicate stop, Sink sink) {
    try {
        co_await followLoop(std::move(config), from, std::move(request), std::move(stop), sink);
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
    : transport_(std::move(transport)), budget_(budget), now_(std::move(now)), pause_(std::move(pause)),
      jitter_(std::move(jitter)) {
    if (!transport_ || !now_ || !pause_ || !jitter_) throw Error("EventStreamFollower needs a transport, now, pause and jitter");
}

EventStreamFollower EventStreamFollower::onClock(std::shared_ptr<StreamTransport> transport,
                                                 std::optional<double> budget, Clock& clock) {
    Clock* source = &clock;
    return EventStreamFollower(
        std::move(transport), budget, [source] { return source->monotonicNow(); },
        [source](double delay) { return sleepFor(*source, seconds(delay)); }, uniformJitter);
}

AsyncStream<StreamEvent> EventStreamFollower::follow(std::optional<std::int64_t> from, RequestFunction request,
                                                     StopPredicate stop, Executor& executor) const {
    if (!request) throw Error("EventStreamFollower::follow needs a request function");
    auto [events, sink] = AsyncStream<StreamEvent>::make(BufferPolicy::unbounded);
    LoopConfig config{transport_, budget_, now_, pause_, jitter_};
    TaskHandle<void> task = spawn(executor, runFollower(std::move(config), from, std::move(request), std::move(stop), sink));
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

}  // namespace orvan
