#include "launcher/gateway/OperationPolling.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/async/Async.h"
#include "core/service/PathSegment.h"
#include "launcher/gateway/PlatformError.h"
#include "launcher/gateway/PlatformProvider.h"
#include "launcher/gateway/PlatformRunStore.h"

namespace orvan {

namespace {

constexpr double pollPauseSeconds = 0.5;

std::string stringAt(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return {};
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

bool isInteger(const nlohmann::json& value) { return value.is_number_integer() || value.is_number_unsigned(); }

std::optional<std::int64_t> integerAt(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    auto it = object.find(key);
    if (it == object.end() || !isInteger(*it)) return std::nullopt;
    if (it->is_number_unsigned()) {
        std::uint64_t value = it->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<std::int64_t>(value);
    }
    return it->get<std::int64_t>();
}

std::string numberText(const nlohmann::json& number) {
    if (number.is_number_integer()) return std::to_string(number.get<std::int64_t>());
    if (number.is_number_unsigned()) return std::to_string(number.get<std::uint64_t>());
    double value = number.get<double>();
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15) {
        return std::to_string(static_cast<std::int64_t>(value));
    }
    return number.dump();
}

}  // namespace

std::string operationPath(const std::string& operationID) {
    std::optional<std::string> segment = encodedPathSegment(operationID);
    if (!segment) throw PlatformError("invalid_response");
    return "/v1/ai/operations/" + *segment;
}

bool operationEnded(const std::string& execution, const std::string& funding) {
    const bool executionEnded = execution == "succeeded" || execution == "partial" || execution == "failed" ||
                                execution == "canceled" || execution == "outcome_unknown";
    const bool fundingEnded = funding == "settled" || funding == "released";
    return executionEnded && fundingEnded;
}

PlatformError outcomeError(const nlohmann::json& reply) {
    PlatformError::Detail detail;
    if (reply.is_object()) {
        auto tokens = reply.find("max_output_tokens");
        if (tokens != reply.end() && tokens->is_number()) detail["max_output_tokens"] = numberText(*tokens);
        auto stop = reply.find("stop_reason");
        if (stop != reply.end() && stop->is_string()) detail["stop_reason"] = stop->get<std::string>();
    }
    std::string code;
    if (reply.is_object() && reply.contains("error_code") && reply["error_code"].is_string()) {
        code = reply["error_code"].get<std::string>();
    } else if (stringAt(reply, "stop_reason") == "max_output_tokens") {
        code = "output_incomplete";
    } else {
        code = "outcome_unknown";
    }
    return PlatformError(std::move(code), std::move(detail));
}

Task<void> poll(PlatformProvider& provider, std::shared_ptr<PlatformRun> run, AnswerContinuation into) {
    if (!run->id) throw PlatformError("invalid_request");
    const std::string base = operationPath(*run->id);
    // The run belongs to the identity of this start: after a change it is neither asked for nor saved again
    // (a sign-out has deleted its file meanwhile).
    const UUID generation = provider.generation();
    // The cursor the next request asks from: the last applied event, or a later one the server named.
    std::int64_t after = run->cursor;
    for (;;) {
        co_await checkCancelled();
        bool more = false;
        nlohmann::json reply;
        do {
            // Each call starts after a wait (a pause or a save) and takes the identity of its own start.
            provider.checkGeneration(generation);
            std::string path = base + "?after=" + std::to_string(after);
            auto call = provider.callWithRetry(std::move(path), std::nullopt, std::nullopt);
            reply = co_await std::move(call);
            if (!reply.is_object()) reply = nlohmann::json::object();

            std::int64_t last = run->cursor;
            auto events = reply.find("events");
            if (events != reply.end() && events->is_array()) {
                for (const nlohmann::json& event : *events) {
                    std::optional<std::int64_t> id = integerAt(event, "id");
                    if (!id || *id <= last) continue;
                    if (stringAt(event, "kind") == "delta" && event.contains("data") && event["data"].is_object()) {
                        const nlohmann::json& data = event["data"];
                        auto text = data.find("text");
                        if (text != data.end() && text->is_string()) {
                            std::string piece = text->get<std::string>();
                            run->text += piece;
                            into.yield(std::move(piece));
                        }
                    }
                    run->cursor = *id;
                    last = *id;
                }
            }
            auto save = provider.runs().save(*run);
            co_await std::move(save);

            // "next_cursor" says more is waiting; it is asked for at once only from a cursor that moved (by an
            // applied event, or to the named cursor when that lies ahead). A page that moves nothing waits the
            // pause like any other, or a server that keeps naming the same cursor would be asked at once for ever.
            const std::int64_t asked = after;
            after = std::max(after, run->cursor);
            const std::optional<std::int64_t> next = integerAt(reply, "next_cursor");
            if (next) after = std::max(after, *next);
            more = next.has_value() && after > asked;
            if (more) co_await checkCancelled();
        } while (more);

        const std::string execution = stringAt(reply, "execution");
        if (!operationEnded(execution, stringAt(reply, "funding"))) {
            auto pause = sleepFor(provider.clock(), seconds(pollPauseSeconds));
            co_await std::move(pause);
            continue;
        }
        run->terminal = true;
        if (execution == "succeeded") co_return;
        throw outcomeError(reply);
    }
}

Task<void> cancelOperation(std::shared_ptr<PlatformProvider> provider, std::string operationID,
                           std::shared_ptr<PlatformRun> run) {
    try {
        std::string path = operationPath(operationID) + "/cancel";
        std::string key = "orvan:chat:cancel:" + run->key;
        std::string method = "POST";
        auto call = provider->api(std::move(path), std::move(method), nlohmann::json::object(), std::move(key));
        co_await std::move(call);
    } catch (...) {
        // A failed cancel is silent: the run stays pending and is cancelled when it is next resumed.
        co_return;
    }
    try {
        auto remove = provider->runs().remove(*run);
        co_await std::move(remove);
    } catch (...) {}
}

}  // namespace orvan
