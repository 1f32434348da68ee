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

// The media type of a reply without parameters ("" when it has none).
std::string mimeType(const HTTPResponse& response) {
    std::string value = response.headers.value("Content-Type").value_or("");
    if (auto semicolon = value.find(';'); semicolon != std::string::npos) value.erase(semicolon);
    auto notSpace = [](unsigned char c) { return c != ' ' && c != '\t'; };
    value.erase(value.begin(), std::find_if(value.begin(), value.end(), notSpace));
    value.erase(std::find_if(value.rbegin(), value.rend(), notSpace).base(), value.end());
    return value;
}

bool isNamedEvent(const std::string& name) {
    return name == "snapshot" || name == "caught_up" || name == "reconnect" || name == "error" || name == "delta";
}

double elapsedSeconds(MonotonicTime from, MonotonicTime to) {
    return std::chrono::duration<double>(to - from).count();
}

// How one open stream ended.
enum class StreamEnd { succeeded, failed };

}  // namespace

Task<void> follow(PlatformProvider& provider, std::shared_ptr<PlatformRun> run, AnswerContinuation into) {
    Clock& clock = provider.clock();
    GatewayRetry retry = GatewayRetry::start(clock.wallNow());
    MonotonicTime lastSave = clock.monotonicNow();
    if (!run->id) throw PlatformError("invalid_request");
    const std::string eventsPath = operationPath(*run->id) + "/events";

    for (;;) {
        // ---- Open ----
        co_await checkCancelled();
        const UUID generation = provider.generation();
        if (!provider.platform()) throw PlatformError("auth_required");

        HTTPRequest request;
        request.method = "GET";
        request.url = PlatformProvider::endpoint(provider.platform()->api, eventsPath).str();
        request.timeoutSeconds = OperationStreamLimits::requestTimeoutSeconds;
        request.headers.set("Accept", "text/event-stream");
        request.headers.set("Last-Event-ID", std::to_string(run->cursor));
        {
            auto fetch = provider.token(false, OperationStreamLimits::minimumTokenValidity);
            std::string bearer = co_await std::move(fetch);
            request.headers.set("Authorization", "Bearer " + bearer);
        }

        std::exception_ptr failure;
        bool usePolling = false;
        try {
            std::shared_ptr<StreamTransport> transport = provider.streamSession();
            auto open = transport->open(std::move(request));
            StreamedResponse reply = co_await std::move(open);
            const HTTPResponse& head = reply.response;
            const int status = head.status;

            if (status < 100) {
                throw PlatformError("platform_unavailable");
            } else if (status == 404 || status == 405 || status == 406 || status == 501) {
                usePolling = true;
            } else if (status >= 200 && status <= 299) {
                if (mimeType(head).find("text/event-stream") == std::string::npos) {
                    usePolling = true;
                } else {
                    // ---- Reading events ----
                    const MonotonicTime opened = clock.monotonicNow();
                    GatewayEventReader reader;
                    nlohmann::json operation = nlohmann::json::object();
                    for (;;) {
                        auto next = reply.body.next();
                        std::optional<Bytes> chunk = co_await std::move(next);
                        if (!chunk) break;
                        for (std::uint8_t byte : *chunk) {
                            if (currentTaskIsCancelled()) throw CancellationError();
                            if (provider.generation() != generation) throw CancellationError();
                            std::optional<GatewayEvent> event = reader.feed(byte);
                            if (!event) continue;

                            nlohmann::json payload = nlohmann::json::object();
                            if (isNamedEvent(event->event)) {
                                payload = parseJson(event->data);
                                if (!payload.is_object()) throw PlatformError("invalid_response");
                            }
                            const std::string& name = event->event;
                            if (name == "snapshot") {
                                auto found = payload.find("operation");
                                operation = (found != payload.end() && found->is_object()) ? *found
                                                                                           : nlohmann::json::object();
                            } else if (name == "caught_up") {
                                run->terminal = true;
                                provider.runs().save(*run);
                                auto execution = operation.find("execution");
                                if (execution != operation.end() && execution->is_string() &&
                                    execution->get<std::string>() == "succeeded") {
                                    co_return;
                                }
                                throw outcomeError(operation);
                            } else if (name == "reconnect") {
                                throw PlatformError("service_restarting");
                            } else if (name == "error") {
                                auto code = payload.find("code");
                                throw PlatformError(code != payload.end() && code->is_string()
                                                        ? code->get<std::string>()
                                                        : std::string("platform_unavailable"));
                            } else if (event->id && *event->id > run->cursor) {
                                if (name == "delta") {
                                    auto data = payload.find("data");
                                    if (data != payload.end() && data->is_object()) {
                                        auto text = data->find("text");
                                        if (text != data->end() && text->is_string()) {
                                            std::string piece = text->get<std::string>();
                                            run->text += piece;
                                            into.yield(std::move(piece));
                                        }
                                    }
                                }
                                run->cursor = *event->id;
                                retry = GatewayRetry::start(clock.wallNow());
                            }
                            // The save check (not reached after "caught_up", "reconnect" and "error").
                            if (elapsedSeconds(lastSave, clock.monotonicNow()) >=
                                OperationStreamLimits::saveIntervalSeconds) {
                                provider.runs().save(*run);
                                lastSave = clock.monotonicNow();
                            }
                        }
                    }
                    if (elapsedSeconds(opened, clock.monotonicNow()) > OperationStreamLimits::longStreamSeconds) {
                        retry = GatewayRetry::start(clock.wallNow());
                    }
                    throw PlatformError("platform_unavailable");
                }
            } else {
                // ---- Reading an error reply ----
                Bytes buffer;
                while (buffer.size() < OperationStreamLimits::maxErrorBodyBytes) {
                    auto next = reply.body.next();
                    std::optional<Bytes> chunk = co_await std::move(next);
                    if (!chunk) break;
                    std::size_t room = OperationStreamLimits::maxErrorBodyBytes - buffer.size();
                    buffer.insert(buffer.end(), chunk->begin(),
                                  chunk->begin() + static_cast<std::ptrdiff_t>(std::min(room, chunk->size())));
                }
                throw PlatformError::fromReply(head, buffer, provider.clock().wallNow());
            }
        } catch (const StreamError& error) {
            // The stream transport found no HTTP answer.
            failure = error.kind == StreamError::Case::transport && error.code == "no_http_response"
                          ? std::make_exception_ptr(PlatformError("platform_unavailable"))
                          : std::current_exception();
        } catch (const OrvanAPIError& error) {
            // The stream transport's word for an answer that is not HTTP.
            failure = error.code() == "no_http_response" ? std::make_exception_ptr(PlatformError("platform_unavailable"))
                                                         : std::current_exception();
        } catch (...) {
            failure = std::current_exception();
        }

        if (usePolling) {
            try {
                auto polling = poll(provider, run, into);
                co_await std::move(polling);
                co_return;
            } catch (...) {
                failure = std::current_exception();
            }
        }

        // ---- Retry handler ----
        if (provider.generation() != generation) throw CancellationError();
        provider.runs().save(*run);
        if (run->terminal) std::rethrow_exception(failure);

        std::optional<double> retryAfter;
        bool signIn = false;
        try {
            std::rethrow_exception(failure);
        } catch (const PlatformError& error) {
            retryAfter = error.retryAfter();
            signIn = error.recovery() == "signin";
        } catch (...) {
        }
        if (signIn) {
            auto refresh = provider.token(true, OperationStreamLimits::refreshTokenValidity);
            co_await std::move(refresh);
        } else if (!PlatformProvider::isRetryable(failure)) {
            std::rethrow_exception(failure);
        }

        double delay = GatewayRetry::baseDelay(retry.attempt, 0.5) * provider.drawJitter();
        delay = std::max(delay, retryAfter.value_or(0.0));
        if (!(delay < retry.left(clock.wallNow()))) throw PlatformError("gateway_busy");
        retry.attempt += 1;
        auto pause = sleepFor(clock, seconds(delay), ClockKind::continuous);
        co_await std::move(pause);
    }
}

}  // namespace orvan
