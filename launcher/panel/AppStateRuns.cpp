// Running launcher actions: the run engine of the launcher state, the streamed answer, retry and continue,
// the interrupted run taken over after a restart, the failure of a run and the delivery of its result.
#include "base/LocaleTexts.h"

#include "base/async/Async.h"
#include "base/async/Attempt.h"
#include "base/async/RunLoop.h"
#include "core/service/SignInRecords.h"
#include "launcher/foundation/LLMError.h"
#include "launcher/gateway/PlatformError.h"
#include "launcher/gateway/PlatformProvider.h"
#include "launcher/panel/ActionRequest.h"
#include "launcher/panel/AppState.h"
#include "os/defaults/UserDefaults.h"
#include "os/pasteboard/Pasteboard.h"

namespace orvan {

namespace {

// One publish per 33 ms caps a streaming answer at 30 full ticks in a second (30 × 33 = 990 ms),
// however many pieces arrive. The closing publish in streamAnswer comes on top of that.
constexpr auto kPublishInterval = std::chrono::milliseconds(33);
constexpr std::string_view kProvider = "tallwick";

// Finds the type of a stored exception by throwing it again and catching it. The match is copied
// into holder and the returned pointer points there, so it is valid only while holder lives and
// keeps its value. Other types give null. The error must not be null, because rethrowing an empty
// exception_ptr is undefined.
template <class E>
const E* errorAs(const std::exception_ptr& error, std::optional<E>& holder) {
    try {
        std::rethrow_exception(error);
    } catch (const E& e) {
        holder = e;
        return &*holder;
    } catch (...) {}
    return nullptr;
}

}  // namespace

// Stands in for the action of a taken-over run whose id is absent or not in the library. With
// command as its input, a later retry passes the permission check in perform.
Action AppState::recoveredAction() {
    Action action;
    action.id = "recovered";
    action.title = "Recovered reply";
    action.subtitle = "";
    action.iconName = "sparkles";
    action.tint = "accent";
    action.input = ActionInput::command;
    action.systemPrompt = "";
    action.userPrompt = "{{input}}";
    action.outputMode = ActionOutputMode::dialogue;
    action.isEnabled = true;
    action.requiresVision = false;
    action.platforms = {};
    return action;
}

std::optional<std::string> AppState::clipboardText() const {
    if (pasteboard_ == nullptr) return std::nullopt;
    return pasteboard_->string();
}

// ---- starting a run -----------------------------------------------------------------------------------------

void AppState::run(const Action& action) {
    if (!signedIn_) {
        setMode(Mode::nokey);
        return;
    }
    // With two quick calls only the later one may reach perform; the earlier one stops at its
    // cancellation check.
    if (starting_.valid()) starting_.cancel();
    starting_ = tasks_.spawn(runAfterRecoveryCheck(action));
}

// An interrupted run goes first. When resumeInterruptedRun returns true, it has already set up the
// screen and the requested action is dropped.
Task<void> AppState::runAfterRecoveryCheck(Action action) {
    const bool tookOver = co_await resumeInterruptedRun();
    co_await checkCancelled();
    if (tookOver) co_return;
    // Forgets the previous run before the new one has a request of its own. If building that
    // request fails, retry then finds nothing to send instead of resending the request of another
    // action.
    lastRequest_.reset();
    retryModelID_.publish("");
    perform(std::move(action), std::nullopt, "");
}

// Common entry for new runs, retries and continuations. Without a request, runTask builds one from
// the captured input; with one, that request is sent again. startText is shown at once and the
// streamed pieces are appended to it, so a retry passes "" and a continuation passes the reply so
// far.
void AppState::perform(Action action, std::optional<LLMRequest> request, std::string startText) {
    LauncherGeneration::raise();
    if (action.input != ActionInput::command && !trusted_.load()) {
        setMode(Mode::permission);
        return;
    }
    // The earlier run is cancelled before the error is shown, otherwise its stream could still
    // write under the message. No model list is fetched on this path.
    if (needsImageInput(action) && !snapshot_->image) {
        cancelRun();
        activeAction_.publish(action);
        errorText_.publish(std::string(kImageNeededMessage));
        setMode(Mode::error);
        return;
    }
    if (currentRun_.valid()) currentRun_.cancel();
    recoveredRun_.reset();
    // Published before the overrides and the prompt rewrite below, so a later retry starts again
    // from the unchanged action.
    activeAction_.publish(action);
    setMode(Mode::result);
    result_.publish(startText);
    resultModelID_.publish("");
    isSending_.publish(true);
    errorText_.publish(std::nullopt);
    recovery_.publish("retry");

    // The task works on copies taken now, so a new capture, typed text or configuration change
    // does not reach a run already started. The account's model choices go into this copy alone
    // and config_ keeps its own values.
    CaptureSnapshot captured = snapshot_.get();
    std::string typed = query_;
    AppConfig configuration = config_.get();
    if (neighbours_.settings != nullptr) {
        if (auto id = neighbours_.settings->modelChoice("quick_actions")) configuration.selectedModelID = *id;
        if (auto id = neighbours_.settings->modelChoice("quick_actions_vision"))
            configuration.selectedVisionModelID = *id;
    }
    // A model named by the action itself wins over the account's. When the account's model is
    // used, the action's provider is dropped with it, so the two cannot be paired.
    if (!action.modelOverride && neighbours_.accountActions != nullptr) {
        if (auto model = neighbours_.accountActions->model(action.id)) {
            action.modelOverride = *model;
            action.providerOverride.reset();
        }
    }
    if (needsImageInput(action)) {
        const std::string code = defaults_->string("orvan.actions.translateImagesTo").value_or("en");
        std::optional<std::string> basedOn;
        if (neighbours_.accountActions != nullptr) basedOn = neighbours_.accountActions->basedOnID(action.id);
        action.userPrompt = promptLanguageRewrite(action.userPrompt, action.id, basedOn, englishLanguageName(code));
    }
    currentRun_ = tasks_.spawn(runTask(std::move(action), std::move(request), std::move(captured), std::move(typed),
                                       std::move(configuration), std::move(startText)));
}

// The parameters are taken by value because they live in the coroutine frame, while the locals of
// perform are gone by the time the task runs.
Task<void> AppState::runTask(Action action, std::optional<LLMRequest> request, CaptureSnapshot captured,
                             std::string typed, AppConfig configuration, std::string startText) {
    // C++ allows no co_await inside a catch handler, so the failure is stored there and handled
    // after the block.
    std::exception_ptr failure;
    try {  // the run's steps fail as one: the request made, the models listed, the answer streamed
        RunGateway gateway = gateway_;
        std::vector<LLMModel> models;
        if (!request) {
            std::function<std::optional<std::string>()> clipboard = [this] { return clipboardText(); };
            request = co_await ActionRequest::make(action, captured, typed, configuration, gateway.signedIn(),
                                                   gateway.listModels, clipboard);
            models = co_await gateway.listModels(false);
        } else {
            // The list comes first because retrying needs it. retryModelID_ is read only after
            // that wait, so a model chosen in the meantime still counts.
            models = co_await gateway.listModels(false);
            const ActionModelUse use = modelUse(action, captured.image.has_value());
            request = request->retrying(retryModelID_.get(), use, models);
        }
        // Shared state is written from here on. A run replaced while it waited for the models must
        // stop before it overwrites the values of its successor.
        co_await checkCancelled();
        // The map is copied, changed and published whole, which keeps the lists of other
        // providers.
        auto lists = fetchedModels_.get();
        lists[std::string(kProvider)] = models;
        fetchedModels_.publish(std::move(lists));
        // Stored before the stream opens, so a stream that fails at once can still be retried or
        // continued.
        lastRequest_ = *request;
        retryModelID_.publish(request->model);
        resultModelID_.publish(request->model);
        AnswerStream answer = gateway.stream(*request, action.id);
        co_await streamAnswer(std::move(answer), std::move(startText));
        // A cancelled run leaves the flag alone: the run that replaced it may already have set it
        // to true.
        if (!(co_await isCancelled())) isSending_.publish(false);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // A cancelled run can also end with an ordinary error, for example a refusal arriving late, so
    // both conditions are tested. Neither shows a message.
    if (isCancellation(failure) || co_await isCancelled()) co_return;
    if (handleRunFailure(failure, false)) {
        // A model refusal: the list is loaded again before the task ends.
        try {
            auto models = co_await gateway_.listModels(true);
            auto lists = fetchedModels_.get();
            lists[std::string(kProvider)] = std::move(models);
            fetchedModels_.publish(std::move(lists));
        } catch (...) {}
    }
}

// ---- the streamed answer --------------------------------------------------------------------------------

Task<void> AppState::streamAnswer(AnswerStream stream, std::string startText) {
    // Shared with the publisher task, since cancel() does not wait for that task and it may still
    // hold the text when this coroutine returns.
    auto box = std::make_shared<std::string>(std::move(startText));
    TaskHandle<void> publisher = tasks_.spawn(publishTicks(box));
    std::exception_ptr failure;
    try {  // every piece awaited in turn, and the first failure ends the stream
        while (std::optional<std::string> piece = co_await stream.next()) {
            co_await checkCancelled();
            *box += *piece;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The ticks stop before the closing publish. That publish also happens after a failure, so
    // "partial" followed by an HTTP error leaves "partial" on screen before the error is thrown
    // on. After a cancellation nothing is written, as result_ may belong to a newer run.
    publisher.cancel();
    if (!(co_await isCancelled())) {
        if (result_.get() != *box) result_.publish(*box);
    }
    if (failure) std::rethrow_exception(failure);
    // Turns a stream that ended normally after a cancellation into a cancellation, so the caller
    // does not take it for a finished answer.
    co_await checkCancelled();
}

// Waits first and publishes afterwards, so a piece shows up at most one interval late. Ticks
// without new text are skipped and observers are not woken for nothing.
Task<void> AppState::publishTicks(std::shared_ptr<std::string> box) {
    while (!(co_await isCancelled())) {
        try {  // a catch of its own: a cancelled wait ends the publishing quietly
            co_await sleepFor(*clock_, kPublishInterval, ClockKind::continuous);
        } catch (const CancellationError&) {
            co_return;
        }
        if (result_.get() != *box) result_.publish(*box);
    }
}

// ---- interrupted runs ---------------------------------------------------------------------------------------

Task<bool> AppState::resumeInterruptedRun() {
    // False tells the caller to go on with its own run; true means this method has taken over the
    // screen and the caller must stop.
    if (isSending_.get()) co_return false;
    std::vector<PlatformRun> runs;
    bool unreadable = false;
    try {  // a catch of its own: the gateway's call may throw before its task starts
        runs = co_await gateway_.pendingRuns();
    } catch (const CancellationError&) {
        // A cancelled check must not be reported as unreadable runs.
        throw;
    } catch (...) {
        unreadable = true;
    }
    // True is returned although nothing was resumed: no new run starts while the kept runs cannot
    // be read.
    if (unreadable) {
        errorText_.publish(std::string(kRunsUnreadableMessage));
        setMode(Mode::error);
        recovery_.publish("request");
        co_return true;
    }
    if (isSending_.get()) co_return false;  // a run began while the folder was read
    // Takes the first run that is not a chat's; a run without an action id qualifies. From
    // "chat:abc" and a run with no id, the second is picked.
    auto it = std::find_if(runs.begin(), runs.end(),
                           [](const PlatformRun& run) { return !run.actionID || !run.actionID->starts_with("chat:"); });
    if (it == runs.end()) co_return false;
    PlatformRun run = *it;
    Action action = recoveredAction();
    if (run.actionID) {
        for (const Action& candidate : library_.get()) {
            if (candidate.id == *run.actionID) {
                action = candidate;
                break;
            }
        }
    }
    // A continued request carries the text shown before it, which has to stand in front of what
    // this run produced.
    const std::string prefix = run.request ? run.request->continuationPrefix() : std::string();
    activeAction_.publish(action);
    lastRequest_ = run.request;
    result_.publish(prefix + run.text);
    resultModelID_.publish(run.model);
    retryModelID_.publish(run.model);
    errorText_.publish(std::nullopt);
    recovery_.publish("retry");
    setMode(Mode::result);
    isSending_.publish(true);
    recoveredResult_ = true;
    // A copy stays here because run itself is moved into the task below, and discardInterruptedRun
    // needs it to remove the kept entry.
    recoveredRun_ = run;
    if (currentRun_.valid()) currentRun_.cancel();
    currentRun_ = tasks_.spawn(recoveryTask(std::move(run)));
    co_return true;
}

// Streams from the prefix alone, not from the kept run.text, so the resumed stream has to deliver
// its answer from the beginning. After a failure recoveredRun_ stays set and the run can still be
// discarded.
Task<void> AppState::recoveryTask(PlatformRun run) {
    std::exception_ptr failure;
    try {  // the resumed run's steps fail as one: the answer streamed, then the run marked ended
        const std::string prefix = run.request ? run.request->continuationPrefix() : std::string();
        AnswerStream answer = gateway_.resume(run);
        co_await streamAnswer(std::move(answer), prefix);
        if (!(co_await isCancelled())) {
            isSending_.publish(false);
            recoveredRun_.reset();
        }
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (co_await isCancelled()) co_return;
    handleRunFailure(failure, true);
}

void AppState::discardInterruptedRun() {
    // Moving from an optional leaves it engaged, hence the explicit reset.
    std::optional<PlatformRun> run = std::move(recoveredRun_);
    recoveredRun_.reset();
    cancelRun();
    recoveredResult_ = false;
    // The removal is not awaited; the panel returns to the actions at once.
    if (run && platform_) tasks_.spawn(platform_->runs().remove(*run));
    backToActions();
}

// ---- retry, continue, cancel ---------------------------------------------------------------------------------

void AppState::retry() {
    if (isSending_.get()) return;
    if (recovery_.get() == "portal") return;
    // Goes straight to continueReply, which keeps the shown text and skips the check for
    // interrupted runs.
    if (recovery_.get() == "continue") {
        continueReply();
        return;
    }
    if (starting_.valid()) starting_.cancel();
    starting_ = tasks_.spawn(retryAfterRecoveryCheck());
}

Task<void> AppState::retryAfterRecoveryCheck() {
    if (co_await resumeInterruptedRun()) co_return;
    co_await checkCancelled();
    // lastRequest_ is empty when no run has started yet or the last new one failed before its
    // request was made; retry then does nothing.
    if (!activeAction_.get() || !lastRequest_) co_return;
    perform(*activeAction_.get(), lastRequest_, "");
}

void AppState::chooseRetryModel(std::string modelID) { retryModelID_.publish(std::move(modelID)); }

void AppState::continueReply() {
    if (isSending_.get() || result_->empty() || !lastRequest_ || !activeAction_.get()) return;
    // Both the request and the start text are taken from result_ by value before perform publishes
    // over it.
    LLMRequest next = lastRequest_->continuing(result_.get());
    perform(*activeAction_.get(), std::move(next), result_.get());
}

// Stops a pending start as well as the running task. The sending flag is cleared here because a
// cancelled task does not clear it. The text, mode and error stay as they are.
void AppState::cancelRun() {
    if (starting_.valid()) starting_.cancel();
    starting_ = {};
    if (currentRun_.valid()) currentRun_.cancel();
    currentRun_ = {};
    if (isSending_.get()) isSending_.publish(false);
}

// ---- failures -----------------------------------------------------------------------------------------------

std::string AppState::message(std::exception_ptr error) {
    // The handler for std::exception comes after the specific ones, since handlers are tried in
    // order and a base class placed first would take derived errors.
    try {
        std::rethrow_exception(error);
    } catch (const SignInError& e) {
        const auto join = [](std::string_view title, std::string_view detail) {
            return std::string(title) + ". " + std::string(detail);
        };
        switch (e.kind()) {
            case SignInError::Kind::cancelled:
            case SignInError::Kind::accessDenied: return *failureText(SignInFailure::cancelled());
            case SignInError::Kind::notConnected:
                return join("Orvan is not connected to your Orvan Account",
                            "The connection was removed on the account page. Reconnect it to continue.");
            case SignInError::Kind::emailUnverified: return *failureText(SignInFailure::emailUnverified());
            case SignInError::Kind::expired: return *failureText(SignInFailure::expired());
            case SignInError::Kind::deviceRemoved: return *failureText(SignInFailure::thisMacRemoved());
            default: return join("Sign-in didn’t finish", "Try again.");
        }
    } catch (const LLMError& e) {
        return e.userMessage();
    } catch (const PlatformError& e) {
        return e.errorDescription();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {}
    return "Something went wrong.";
}

// Sets the error text, recovery kind, page and screen for a failed run. Errors other than
// PlatformError get the kind "retry". The result is true only for a new run refused with the kind
// "models", which makes runTask load the list again; a resumed run returns false.
bool AppState::handleRunFailure(std::exception_ptr error, bool resumed) {
    std::optional<PlatformError> holder;
    const PlatformError* platformError = errorAs<PlatformError>(error, holder);
    const std::string kind = platformError != nullptr ? std::string(platformError->recovery()) : std::string("retry");
    if (resumed) isSending_.publish(false);
    errorText_.publish(message(error));
    recovery_.publish(kind);
    if (platform_) {
        // Set when the selected payer is an organization. Resumed runs skip the lookup and use
        // false.
        bool team = false;
        if (!resumed) {
            for (const PlatformAccessAccount& account : payerAccounts_.get()) {
                if (account.account_id == selectedPayerID_.get()) team = account.kind == "organization";
            }
        }
        if (platformError != nullptr) {
            recoveryURL_.publish(platform_->portalURL(*platformError, team).str());
        } else {
            recoveryURL_.publish(platform_->portalPage(resumed ? "usage" : "credit").str());
        }
    }
    // A refusal by the platform puts the launcher on its sign-in screen; the account's own phase decides
    // the app-wide sign-in state.
    if (resumed) {
        // A refused sign-in asks for the error screen here, whereas a new run goes to Mode::nokey
        // below.
        setMode(kind == "continue" ? Mode::result : Mode::error);
        if (kind == "signin") setSignedIn(false);
        return false;
    }
    if (!gateway_.signedIn() || kind == "signin") setSignedIn(false);
    // "continue" stays on the result so the partial reply remains visible and retry can extend it.
    // For example, "output_incomplete" leads there, while "insufficient_credit" has the kind
    // "portal" and ends in Mode::error.
    setMode(kind == "signin" ? Mode::nokey : kind == "continue" ? Mode::result : Mode::error);
    isSending_.publish(false);
    return kind == "models";
}

// ---- delivery -----------------------------------------------------------------------------------------------

void AppState::deliverResult(ActionOutputMode mode) {
    if (!signedIn_) {
        setMode(Mode::nokey);
        return;
    }
    if (mode == ActionOutputMode::dialogue) return;
    // Only a finished, non-empty answer leaves the panel.
    if (isSending_.get() || result_->empty()) return;
    // Text and target are copied before the panel hides, so later changes to the state do not
    // alter what is delivered or where.
    std::string text = result_.get();
    CaptureSnapshot captured = snapshot_.get();
    if (activeAction_.get() && neighbours_.recordUse) {
        const std::string key = neighbours_.accountActions != nullptr
                                    ? neighbours_.accountActions->usageKey(activeAction_.get()->id)
                                    : activeAction_.get()->id;
        neighbours_.recordUse(key);
    }
    if (panel_ != nullptr) panel_->hide();
    if (mode == ActionOutputMode::copy) {
        if (pasteboard_ != nullptr) {
            pasteboard_->clearContents();
            pasteboard_->setString(text);
        }
        if (panel_ != nullptr) panel_->returnFocus(captured.sourceApp, captured.focus);
        return;
    }
    if (panel_ != nullptr) panel_->insert(std::move(text), std::move(captured));
}

}  // namespace orvan
