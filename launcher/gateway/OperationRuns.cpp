#include "launcher/gateway/OperationRuns.h"

#include <algorithm>
#include <array>
#include <exception>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "base/UUID.h"
#include "base/async/Async.h"
#include "launcher/gateway/LLMRequest.h"
#include "launcher/gateway/OperationBody.h"
#include "launcher/gateway/OperationStream.h"
#include "launcher/gateway/PlatformError.h"
#include "launcher/gateway/PlatformProvider.h"
#include "launcher/gateway/PlatformRunStore.h"

namespace orvan {

namespace {

constexpr std::string_view actionKeyPrefix = "orvan:chat:action:";
constexpr std::string_view cancelKeyPrefix = "orvan:chat:cancel:";

constexpr std::array<std::string_view, 6> keepList = {"gateway_busy",          "auth_required",
                                                      "session_revoked",       "invalid_token_context",
                                                      "invalid_response",      "outcome_unknown"};
constexpr std::array<std::string_view, 4> accessRefreshList = {"team_app_not_enabled", "team_plan_required",
                                                               "entitlement_required", "account_unavailable"};

std::optional<PlatformError> platformErrorOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const PlatformError& error) {
        return error;
    } catch (...) {
        return std::nullopt;
    }
}

// Saves or removes the run's file as the error path decides; failures are ignored.
void settle(PlatformProvider& provider, const PlatformRun& run, bool keep) {
    try {
        if (keep) {
            provider.runs().save(run);
        } else {
            provider.runs().remove(run);
        }
    } catch (...) {
    }
}

// The run task of one answer stream.
Task<void> runOperation(std::shared_ptr<PlatformProvider> provider, std::optional<LLMRequest> request,
                        std::optional<std::string> actionID, std::optional<PlatformRun> given, UUID generation,
                        AnswerContinuation into) {
    std::shared_ptr<PlatformRun> run;
    std::exception_ptr failure;
    try {
        if (given) run = std::make_shared<PlatformRun>(std::move(*given));
        if (!provider->platform()) throw PlatformError("auth_required");
        const std::string subject = provider->platform()->subject;
        const std::string issuer = provider->platform()->issuer;

        if (run) {
            if (run->subject != subject || run->issuer != issuer) throw PlatformError("auth_required");
            if (!run->text.empty()) into.yield(run->text);
        } else {
            if (!request) throw PlatformError("invalid_request");
            auto list = provider->listModels(false);
            std::vector<LLMModel> models = co_await std::move(list);
            auto model = std::find_if(models.begin(), models.end(),
                                      [&](const LLMModel& entry) { return entry.id == request->model; });
            if (model == models.end() || !model->usable()) throw PlatformError("model_hidden");

            const std::string key = UUID::random().uppercase();
            nlohmann::json body = operationBody(*request, *model);
            auto check = provider->checkAccount(false);
            co_await std::move(check);

            body["feature"] = "chat";
            body["source_id"] = std::string(actionKeyPrefix) + key;
            std::string bytes = writeJson(body);

            run = std::make_shared<PlatformRun>();
            run->request = *request;
            run->cursor = 0;
            run->key = key;
            run->subject = subject;
            run->issuer = issuer;
            run->model = request->model;
            run->actionID = actionID;
            run->created = provider->clock().wallNow();
            run->body = toBytes(bytes);
            provider->runs().save(*run);
        }

        if (!run->id) {
            if (!run->body) throw PlatformError("invalid_request");
            nlohmann::json body = parseJson(*run->body);
            if (!body.is_object()) throw PlatformError("invalid_request");
            bool accountRetry = true;
            const std::string key = std::string(actionKeyPrefix) + run->key;
            nlohmann::json reply;
            for (;;) {
                std::optional<PlatformError> planRefusal;
                try {
                    std::string path = "/v1/ai/operations";
                    auto create = provider->callWithRetry(std::move(path), body, key);
                    reply = co_await std::move(create);
                } catch (const PlatformError& error) {
                    if (error.code() != "plan_account_required") throw;
                    planRefusal = error;
                }
                if (!planRefusal) break;

                // The platform wants another paying account: the access is fetched anew, and the call is
                // repeated once with the account the refusal names.
                provider->expireAccess();
                auto refresh = provider->refreshAccess(true);
                co_await std::move(refresh);
                auto named = planRefusal->detail().find("account_id");
                if (!accountRetry || named == planRefusal->detail().end() || named->second.empty()) {
                    throw PlatformError("account_unavailable");
                }
                body["account_id"] = named->second;
                run->body = toBytes(writeJson(body));
                provider->runs().save(*run);
                accountRetry = false;
            }
            auto id = reply.is_object() ? reply.find("id") : reply.end();
            // An empty id could never name the operation in a request path.
            if (!reply.is_object() || id == reply.end() || !id->is_string() || id->get<std::string>().empty()) {
                throw PlatformError("invalid_response");
            }
            run->id = id->get<std::string>();
            run->body.reset();
            provider->runs().save(*run);
        }

        if (run->cancelRequested) {
            std::string path = operationPath(*run->id) + "/cancel";
            auto cancel = provider->callWithRetry(std::move(path), nlohmann::json::object(),
                                                  std::string(cancelKeyPrefix) + run->key);
            co_await std::move(cancel);
        }

        auto following = follow(*provider, run, into);
        co_await std::move(following);

        provider->runs().remove(*run);
        into.finish();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }

    // ---- Error path ----
    if (provider->generation() != generation) {
        into.finish(CancellationError());
        co_return;
    }
    const bool cancelled = co_await isCancelled();
    const std::optional<PlatformError> platformError = platformErrorOf(failure);
    if (run) {
        if (cancelled) {
            if (provider->shuttingDown() || !provider->platform()) {
                settle(*provider, *run, true);
            } else {
                run->cancelRequested = true;
                settle(*provider, *run, true);
                if (run->id) {
                    // Not a child of this task: it must outlive the cancelled stream.
                    spawn(provider->executor(), cancelOperation(provider, *run->id, run));
                }
            }
        } else if (run->terminal) {
            settle(*provider, *run, false);
        } else if (platformError && platformError->code() == "result_expired") {
            settle(*provider, *run, false);
        } else if (run->id) {
            settle(*provider, *run, true);
        } else {
            const bool keep = !platformError || platformError->transient() || keepsUncreatedRun(platformError->code());
            settle(*provider, *run, keep);
        }
    }
    if (platformError && refreshesAccess(platformError->code())) {
        try {
            provider->expireAccess();
            auto refresh = provider->refreshAccess(true);
            co_await std::move(refresh);
        } catch (...) {
        }
    }
    into.finish(failure);
}

AnswerStream startRun(std::shared_ptr<PlatformProvider> provider, std::optional<LLMRequest> request,
                      std::optional<std::string> actionID, std::optional<PlatformRun> given) {
    UUID generation = provider->generation();
    std::pair<AnswerStream, AnswerContinuation> made = AnswerStream::make(BufferPolicy::unbounded);
    Executor& executor = provider->executor();
    TaskHandle<void> handle = spawn(executor, runOperation(std::move(provider), std::move(request),
                                                           std::move(actionID), std::move(given), generation,
                                                           made.second));
    made.second.onTermination([handle](StreamTermination) { handle.cancel(); });
    return std::move(made.first);
}

}  // namespace

bool keepsUncreatedRun(const std::string& code) {
    return std::find(keepList.begin(), keepList.end(), code) != keepList.end();
}

bool refreshesAccess(const std::string& code) {
    return std::find(accessRefreshList.begin(), accessRefreshList.end(), code) != accessRefreshList.end() ||
           PlatformError::teamSignInCodes().contains(code);
}

AnswerStream stream(std::shared_ptr<PlatformProvider> provider, LLMRequest request,
                    std::optional<std::string> actionID) {
    return startRun(std::move(provider), std::move(request), std::move(actionID), std::nullopt);
}

AnswerStream resume(std::shared_ptr<PlatformProvider> provider, PlatformRun run) {
    std::optional<std::string> actionID = run.actionID;
    return startRun(std::move(provider), std::nullopt, std::move(actionID), std::move(run));
}

}  // namespace orvan
