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
#include "launcher/gateway/GatewayRetry.h"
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

constexpr std::array<std::string_view, 6> keepList = {"gateway_busy",          "auth_required",    "session_revoked",
                                                      "invalid_token_context", "invalid_response", "outcome_unknown"};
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

// What the phases of one answer stream's run task share.
struct RunState {
    std::shared_ptr<PlatformProvider> provider;
    AnswerContinuation into;
    UUID generation;                   // the provider's identity when the stream began
    std::shared_ptr<PlatformRun> run;  // once there is one: given to resume(), or made by prepareRun()
};

// What happens to the run's file after a failure.
enum class RunFileFate {
    keep,           // the run stays on disk for resume()
    remove,         // the run is over
    keepAndCancel,  // the reader went away: the run is kept as cancelRequested and its operation cancelled
};

RunFileFate fateAfterFailure(const PlatformRun& run, bool cancelled, bool mayCancel,
                             const std::optional<PlatformError>& error) {
    if (cancelled) return mayCancel ? RunFileFate::keepAndCancel : RunFileFate::keep;
    if (run.terminal) return RunFileFate::remove;
    if (error && error->code() == "result_expired") return RunFileFate::remove;
    if (run.id) return RunFileFate::keep;
    const bool keep = !error || error->transient() || keepsUncreatedRun(error->code());
    return keep ? RunFileFate::keep : RunFileFate::remove;
}

// Saves or removes the run's file; failures are ignored.
Task<void> settle(PlatformProvider& provider, const PlatformRun& run, bool keep) {
    try {
        auto write = keep ? provider.runs().save(run) : provider.runs().remove(run);
        co_await std::move(write);
    } catch (...) {}
}

// The run to follow: the given one after an identity check (its saved text goes out first), or a new one
// for the request, made and saved after the model, body and account checks.
Task<void> prepareRun(RunState& state, std::optional<LLMRequest> request, std::optional<std::string> actionID) {
    PlatformProvider& provider = *state.provider;
    if (!provider.platform()) throw PlatformError("auth_required");
    const std::string subject = provider.platform()->subject;
    const std::string issuer = provider.platform()->issuer;

    if (state.run) {
        if (state.run->subject != subject || state.run->issuer != issuer) throw PlatformError("auth_required");
        if (!state.run->text.empty()) state.into.yield(state.run->text);
        co_return;
    }
    if (!request) throw PlatformError("invalid_request");
    auto list = provider.listModels(false);
    std::vector<LLMModel> models = co_await std::move(list);
    auto model =
        std::find_if(models.begin(), models.end(), [&](const LLMModel& entry) { return entry.id == request->model; });
    if (model == models.end() || !model->usable()) throw PlatformError("model_hidden");

    const std::string key = UUID::random().uppercase();
    nlohmann::json body = operationBody(*request, *model);
    auto check = provider.checkAccount(false);
    co_await std::move(check);

    body["feature"] = "chat";
    body["source_id"] = std::string(actionKeyPrefix) + key;
    std::string bytes = writeJson(body);

    auto run = std::make_shared<PlatformRun>();
    run->request = *request;
    run->cursor = 0;
    run->key = key;
    run->subject = subject;
    run->issuer = issuer;
    run->model = request->model;
    run->actionID = std::move(actionID);
    run->created = provider.clock().wallNow();
    run->body = toBytes(bytes);
    state.run = run;
    auto save = provider.runs().save(*run);
    co_await std::move(save);
}

// The refusal that asks for another paying account, if that is what `failure` is.
std::optional<PlatformError> planRefusal(const std::exception_ptr& failure) {
    std::optional<PlatformError> error = platformErrorOf(failure);
    if (!error || error->code() != "plan_account_required") return std::nullopt;
    return error;
}

// Creates the run's operation from its saved body (key "orvan:chat:action:" + run key). A refusal that asks
// for another paying account fetches the access anew and repeats the call once with the account it names.
Task<void> createOperation(RunState& state) {
    PlatformProvider& provider = *state.provider;
    PlatformRun& run = *state.run;
    if (!run.body) throw PlatformError("invalid_request");
    nlohmann::json body = parseJson(*run.body);
    if (!body.is_object()) throw PlatformError("invalid_request");
    const std::string key = std::string(actionKeyPrefix) + run.key;
    bool accountRetry = true;
    nlohmann::json reply;
    for (;;) {
        // After the save of the run: a run of an identity that changed meanwhile is not created.
        provider.checkGeneration(state.generation);
        auto create = attempt(provider.callWithRetry("/v1/ai/operations", body, key));
        Attempt<nlohmann::json> created = co_await std::move(create);
        if (created.succeeded()) {
            reply = std::move(*created.value);
            break;
        }
        const std::optional<PlatformError> refusal = planRefusal(created.failure);
        if (!refusal) std::rethrow_exception(created.failure);

        provider.expireAccess();
        auto refresh = provider.refreshAccess(true);
        co_await std::move(refresh);
        auto named = refusal->detail().find("account_id");
        if (!accountRetry || named == refusal->detail().end() || named->second.empty()) {
            throw PlatformError("account_unavailable");
        }
        body["account_id"] = named->second;
        run.body = toBytes(writeJson(body));
        auto save = provider.runs().save(run);
        co_await std::move(save);
        accountRetry = false;
    }
    auto id = reply.is_object() ? reply.find("id") : reply.end();
    // An empty id could never name the operation in a request path.
    if (!reply.is_object() || id == reply.end() || !id->is_string() || id->get<std::string>().empty()) {
        throw PlatformError("invalid_response");
    }
    run.id = id->get<std::string>();
    run.body.reset();
    auto save = provider.runs().save(run);
    co_await std::move(save);
}

// The error path: settles the run's file, refreshes the access after the codes that ask for it, and ends the
// stream with the failure (CancellationError, without touching the file, after an identity change).
Task<void> endAfterFailure(RunState& state, std::exception_ptr failure) {
    PlatformProvider& provider = *state.provider;
    if (provider.generation() != state.generation) {
        state.into.finish(CancellationError());
        co_return;
    }
    const bool cancelled = co_await isCancelled();
    const std::optional<PlatformError> platformError = platformErrorOf(failure);
    if (state.run) {
        const bool mayCancel = !provider.shuttingDown() && provider.platform().has_value();
        switch (fateAfterFailure(*state.run, cancelled, mayCancel, platformError)) {
            case RunFileFate::keep: co_await settle(provider, *state.run, true); break;
            case RunFileFate::remove: co_await settle(provider, *state.run, false); break;
            case RunFileFate::keepAndCancel:
                state.run->cancelRequested = true;
                co_await settle(provider, *state.run, true);
                if (state.run->id) {
                    // Not a child of this task: it must outlive the cancelled stream.
                    spawn(provider.executor(), cancelOperation(state.provider, *state.run->id, state.run));
                }
                break;
        }
    }
    if (platformError && refreshesAccess(platformError->code())) {
        try {
            provider.expireAccess();
            auto refresh = provider.refreshAccess(true);
            co_await std::move(refresh);
        } catch (...) {}
    }
    state.into.finish(failure);
}

// The run task of one answer stream: prepare the run, create its operation, cancel it first when its reader
// had stopped, follow it to its end.
Task<void> runOperation(std::shared_ptr<PlatformProvider> provider, std::optional<LLMRequest> request,
                        std::optional<std::string> actionID, std::optional<PlatformRun> given, UUID generation,
                        AnswerContinuation into) {
    RunState state{std::move(provider), std::move(into), generation, nullptr};
    std::exception_ptr failure;
    try {  // the run's steps fail as one: created, cancelled if asked, followed and removed
        if (given) state.run = std::make_shared<PlatformRun>(std::move(*given));
        auto prepare = prepareRun(state, std::move(request), std::move(actionID));
        co_await std::move(prepare);
        if (!state.run->id) {
            auto create = createOperation(state);
            co_await std::move(create);
        }
        // The calls below keep to the identity they start with, which must still be the run's: a sign-out
        // while the run was saved has deleted its file, and a later save would bring it back.
        state.provider->checkGeneration(state.generation);
        if (state.run->cancelRequested) {
            std::string path = operationPath(*state.run->id) + "/cancel";
            auto cancel = state.provider->callWithRetry(std::move(path), nlohmann::json::object(),
                                                        std::string(cancelKeyPrefix) + state.run->key);
            co_await std::move(cancel);
        }
        auto following = follow(*state.provider, state.run, state.into);
        co_await std::move(following);
        auto remove = state.provider->runs().remove(*state.run);
        co_await std::move(remove);
        state.into.finish();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    auto end = endAfterFailure(state, std::move(failure));
    co_await std::move(end);
}

AnswerStream startRun(std::shared_ptr<PlatformProvider> provider, std::optional<LLMRequest> request,
                      std::optional<std::string> actionID, std::optional<PlatformRun> given) {
    UUID generation = provider->generation();
    std::pair<AnswerStream, AnswerContinuation> made = AnswerStream::make(BufferPolicy::unbounded);
    Executor& executor = provider->executor();
    TaskHandle<void> handle = spawn(executor, runOperation(std::move(provider), std::move(request), std::move(actionID),
                                                           std::move(given), generation, made.second));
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
