#include "launcher/gateway/OperationStream.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "base/async/Async.h"
#include "core/service/EventStreamFollower.h"
#include "core/service/OrvanAPIError.h"
#include "core/service/StreamTransport.h"
#include "launcher/gateway/GatewayEventReader.h"
#include "launcher/gateway/GatewayRetry.h"
#include "launcher/gateway/PlatformError.h"
#include "launcher/gateway/PlatformProvider.h"
#include "launcher/gateway/PlatformRunStore.h"

namespace orvan {

namespace {

bool isNamedEvent(const std::string& name) {
    return name == "snapshot" || name == "caught_up" || name == "reconnect" || name == "error" || name == "delta";
}

double elapsedSeconds(MonotonicTime from, MonotonicTime to) { return std::chrono::duration<double>(to - from).count(); }

// One follow() call: its run, where the answer goes, and what it keeps across reconnects.
struct Following {
    PlatformProvider& provider;
    std::shared_ptr<PlatformRun> run;
    AnswerContinuation into;
    GatewayRetry retry;      // restarts on progress and after a long stream
    MonotonicTime lastSave;  // of the periodic save while events arrive
    std::string eventsPath;
    UUID generation;  // the provider's identity when follow() began: the run's, for as long as it is followed
};

// How one attempt at the event stream ended.
enum class StreamOutcome {
    caughtUp,    // the operation succeeded
    usePolling,  // the platform does not stream this operation: poll it instead
    failed,      // `failure` ended the attempt; the retry handler reconnects or gives up
};

struct StreamAttempt {
    StreamOutcome outcome = StreamOutcome::failed;
    std::exception_ptr failure;

    static StreamAttempt of(StreamOutcome outcome) { return {outcome, nullptr}; }
    template <class E>
    static StreamAttempt failedWith(E error) {
        return {StreamOutcome::failed, std::make_exception_ptr(std::move(error))};
    }
};

// The GET of the run's events after its cursor, with a bearer token valid for at least two minutes. Its
// failures (no session, the token's) end following at once.
Task<HTTPRequest> streamRequest(Following& f) {
    if (!f.provider.platform()) throw PlatformError("auth_required");
    HTTPRequest request;
    request.method = "GET";
    request.url = PlatformProvider::endpoint(f.provider.platform()->api, f.eventsPath).str();
    request.timeoutSeconds = OperationStreamLimits::requestTimeoutSeconds;
    request.headers.set("Accept", "text/event-stream");
    request.headers.set("Last-Event-ID", std::to_string(f.run->cursor));
    auto fetch = f.provider.token(false, OperationStreamLimits::minimumTokenValidity);
    std::string bearer = co_await std::move(fetch);
    request.headers.set("Authorization", "Bearer " + bearer);
    co_return request;
}

// Applies one event to the run. Returns how the attempt ends, or nothing to read on.
Task<std::optional<StreamAttempt>> applyEvent(Following& f, const GatewayEvent& event, nlohmann::json& operation) {
    nlohmann::json payload = nlohmann::json::object();
    if (isNamedEvent(event.event)) {
        payload = parseJson(event.data);
        if (!payload.is_object()) co_return StreamAttempt::failedWith(PlatformError("invalid_response"));
    }
    const std::string& name = event.event;
    if (name == "snapshot") {
        auto found = payload.find("operation");
        operation = (found != payload.end() && found->is_object()) ? *found : nlohmann::json::object();
    } else if (name == "caught_up") {
        f.run->terminal = true;
        auto save = f.provider.runs().save(*f.run);
        co_await std::move(save);
        auto execution = operation.find("execution");
        if (execution != operation.end() && execution->is_string() && execution->get<std::string>() == "succeeded") {
            co_return StreamAttempt::of(StreamOutcome::caughtUp);
        }
        co_return StreamAttempt::failedWith(outcomeError(operation));
    } else if (name == "reconnect") {
        co_return StreamAttempt::failedWith(PlatformError("service_restarting"));
    } else if (name == "error") {
        auto code = payload.find("code");
        const bool named = code != payload.end() && code->is_string();
        co_return StreamAttempt::failedWith(
            PlatformError(named ? code->get<std::string>() : std::string("platform_unavailable")));
    } else if (event.id && *event.id > f.run->cursor) {
        if (name == "delta") {
            auto data = payload.find("data");
            if (data != payload.end() && data->is_object()) {
                auto text = data->find("text");
                if (text != data->end() && text->is_string()) {
                    std::string piece = text->get<std::string>();
                    f.run->text += piece;
                    f.into.yield(std::move(piece));
                }
            }
        }
        f.run->cursor = *event.id;
        f.retry = GatewayRetry::start(f.provider.clock().wallNow());
    }
    co_return std::nullopt;
}

// Reads an open event stream to its end. A stream that closes without "caught_up" is a failure.
Task<StreamAttempt> readEvents(Following& f, StreamedResponse& reply) {
    Clock& clock = f.provider.clock();
    const MonotonicTime opened = clock.monotonicNow();
    GatewayEventReader reader;
    nlohmann::json operation = nlohmann::json::object();
    for (;;) {
        auto next = reply.body.next();
        std::optional<Bytes> chunk = co_await std::move(next);
        if (!chunk) break;
        for (std::uint8_t byte : *chunk) {
            if (currentTaskIsCancelled() || f.provider.generation() != f.generation) {
                co_return StreamAttempt::failedWith(CancellationError());
            }
            std::optional<GatewayEvent> event = reader.feed(byte);
            if (!event) continue;
            auto apply = applyEvent(f, *event, operation);
            if (std::optional<StreamAttempt> end = co_await std::move(apply)) co_return std::move(*end);
            if (elapsedSeconds(f.lastSave, clock.monotonicNow()) >= OperationStreamLimits::saveIntervalSeconds) {
                auto save = f.provider.runs().save(*f.run);
                co_await std::move(save);
                f.lastSave = clock.monotonicNow();
            }
        }
    }
    if (elapsedSeconds(opened, clock.monotonicNow()) > OperationStreamLimits::longStreamSeconds) {
        f.retry = GatewayRetry::start(clock.wallNow());
    }
    co_return StreamAttempt::failedWith(PlatformError("platform_unavailable"));
}

// The error of a reply that is no stream, from at most maxErrorBodyBytes of its body.
Task<PlatformError> readErrorReply(Following& f, StreamedResponse& reply) {
    Bytes buffer;
    while (buffer.size() < OperationStreamLimits::maxErrorBodyBytes) {
        auto next = reply.body.next();
        std::optional<Bytes> chunk = co_await std::move(next);
        if (!chunk) break;
        std::size_t room = OperationStreamLimits::maxErrorBodyBytes - buffer.size();
        buffer.insert(buffer.end(), chunk->begin(),
                      chunk->begin() + static_cast<std::ptrdiff_t>(std::min(room, chunk->size())));
    }
    co_return PlatformError::fromReply(reply.response, buffer, f.provider.clock().wallNow());
}

// One attempt: opens the stream and reads it, or tells why not. Errors thrown on the way (the transport's,
// the body's, the run file's) end the attempt as its failure.
Task<StreamAttempt> readStream(Following& f, HTTPRequest request) {
    std::optional<StreamAttempt> result;
    try {
        std::shared_ptr<StreamTransport> transport = f.provider.streamSession();
        auto open = transport->open(std::move(request));
        StreamedResponse reply = co_await std::move(open);
        const int status = reply.response.status;
        if (status < 100) {
            result = StreamAttempt::failedWith(PlatformError("platform_unavailable"));
        } else if (status == 404 || status == 405 || status == 406 || status == 501) {
            result = StreamAttempt::of(StreamOutcome::usePolling);
        } else if (status >= 200 && status <= 299) {
            if (reply.response.mediaType().find("text/event-stream") == std::string::npos) {
                result = StreamAttempt::of(StreamOutcome::usePolling);
            } else {
                auto read = readEvents(f, reply);
                result = co_await std::move(read);
            }
        } else {
            auto read = readErrorReply(f, reply);
            result = StreamAttempt::failedWith(co_await std::move(read));
        }
    } catch (const StreamError& error) {
        // The stream transport found no HTTP answer.
        result = error.kind == StreamError::Case::transport && error.code == "no_http_response"
                     ? StreamAttempt::failedWith(PlatformError("platform_unavailable"))
                     : StreamAttempt{StreamOutcome::failed, std::current_exception()};
    } catch (const OrvanAPIError& error) {
        // The stream transport's word for an answer that is not HTTP.
        result = error.code() == "no_http_response" ? StreamAttempt::failedWith(PlatformError("platform_unavailable"))
                                                    : StreamAttempt{StreamOutcome::failed, std::current_exception()};
    } catch (...) {
        result = StreamAttempt{StreamOutcome::failed, std::current_exception()};
    }
    co_return std::move(*result);
}

// The retry handler: saves the run, then gives up (the failure, CancellationError after an identity change,
// "gateway_busy" past the budget) or refreshes the token after a sign-in refusal and pauses before the
// next attempt.
Task<void> retryAfterFailure(Following& f, std::exception_ptr failure) {
    f.provider.checkGeneration(f.generation);
    auto save = f.provider.runs().save(*f.run);
    co_await std::move(save);
    if (f.run->terminal) std::rethrow_exception(failure);

    const RetryAdvice advice = RetryAdvice::of(failure);
    if (advice.signIn) {
        auto refresh = f.provider.token(true, OperationStreamLimits::refreshTokenValidity);
        co_await std::move(refresh);
    } else if (!advice.retryable) {
        std::rethrow_exception(failure);
    }

    Clock& clock = f.provider.clock();
    const double jittered = GatewayRetry::baseDelay(f.retry.attempt, 0.5) * f.provider.drawJitter();
    const double delay = std::max(jittered, advice.retryAfter.value_or(0.0));
    if (!(delay < f.retry.left(clock.wallNow()))) throw PlatformError("gateway_busy");
    f.retry.attempt += 1;
    auto pause = sleepFor(clock, seconds(delay), ClockKind::continuous);
    co_await std::move(pause);
}

}  // namespace

Task<void> follow(PlatformProvider& provider, std::shared_ptr<PlatformRun> run, AnswerContinuation into) {
    Clock& clock = provider.clock();
    if (!run->id) throw PlatformError("invalid_request");
    Following f{provider,
                run,
                std::move(into),
                GatewayRetry::start(clock.wallNow()),
                clock.monotonicNow(),
                operationPath(*run->id) + "/events",
                provider.generation()};

    for (;;) {
        co_await checkCancelled();
        // After a retry pause: a run of another identity is neither asked for nor saved.
        provider.checkGeneration(f.generation);
        auto open = streamRequest(f);
        HTTPRequest request = co_await std::move(open);
        auto read = readStream(f, std::move(request));
        StreamAttempt streamed = co_await std::move(read);
        if (streamed.outcome == StreamOutcome::caughtUp) co_return;
        if (streamed.outcome == StreamOutcome::usePolling) {
            provider.checkGeneration(f.generation);
            auto polling = attempt(poll(provider, run, f.into));
            Attempt<void> polled = co_await std::move(polling);
            if (polled.succeeded()) co_return;
            streamed.failure = polled.failure;
        }
        auto retry = retryAfterFailure(f, streamed.failure);
        co_await std::move(retry);
    }
}

}  // namespace orvan
