/*
 * Loads the action templates and results of one recording, starts a template and follows its run
 * to the end. Public calls hand a shared pointer to static coroutines, which keeps the model alive
 * across each suspension. A start leads from runOn to followOn, then to endOfRun, which reloads
 * the results; a reload that finds a pending run leads back into followOn. The views' state sits
 * in observables: `running_` names the template being started or followed, `run_` the last known
 * snapshot.
 */
#include "recordings/detail/RecordingActionsModel.h"

#include <nlohmann/json.hpp>

#include "base/Error.h"
#include "base/async/Attempt.h"
#include "core/service/PathSegment.h"
#include "recordings/assistant/AssistantReply.h"
#include "recordings/service/ServiceError.h"

namespace orvan {

namespace {

std::string segment(const UUID& id) { return ServiceClient::pathSegment(id.uppercase()); }

std::string resultsPath(const UUID& recording) {
    return recordingSubpath(recording, "/actions");
}

std::string startPath(const UUID& recording, const UUID& templ) {
    return resultsPath(recording) + "/" + segment(templ) + "/run";
}

std::string runPath(const UUID& run) { return "assistant-runs/" + segment(run); }

// Every listing page, in order: a full page asks for the next one after its last id; a cursor that comes
// round again ends the read.
Task<std::vector<RecordingActionsModel::Listed>> readListing(ServiceClient service, std::string token) {
    // Pages are appended as they come. With pages of kPageSize entries, a listing of kPageSize + 1
    // takes two requests: the full first page asks for more, the second holds one entry and ends
    // the loop. A listing of exactly kPageSize takes a second, empty page to end.
    std::vector<RecordingActionsModel::Listed> list;
    std::optional<UUID> cursor;
    std::set<UUID> used;
    for (;;) {
        std::vector<RecordingActionsModel::Listed> page =
            co_await service.assistant<std::vector<RecordingActionsModel::Listed>>("action-templates", token, "GET",
                                                                                   std::nullopt, cursor);
        const std::size_t size = page.size();
        list.insert(list.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
        if (size != RecordingActionsModel::kPageSize) break;
        const UUID next = list.back().templ.id;
        // Without this check a service that kept answering with the same full page would hold the
        // loop forever. The page just read stays in the list.
        if (!used.insert(next).second) break;
        cursor = next;
    }
    co_return list;
}

}  // namespace

// One JSON object fills both the template and the two listing fields. Either field may be absent,
// and the absence is kept, since isTeam and shownTemplates each give it a meaning.
void from_json(const nlohmann::json& json, RecordingActionsModel::Listed& listed) {
    from_json(json, listed.templ);
    const AssistantObject o(json);
    listed.source = o.optional<std::string>("source");
    listed.enabled = o.optional<bool>("enabled");
}

RecordingActionsModel::RecordingActionsModel(Executor& main) : tasks_(main) {}

RecordingActionsModel::~RecordingActionsModel() = default;

std::shared_ptr<RecordingActionsModel> RecordingActionsModel::create(Executor& main) {
    // The object has to be owned by a shared_ptr from the start, because load, reload, follow and
    // runTemplate call shared_from_this().
    return std::shared_ptr<RecordingActionsModel>(new RecordingActionsModel(main));
}

void RecordingActionsModel::close() {
    // The flag goes up before the tasks are cancelled, so nothing that runs from here on spawns a
    // new one through reloadLater, runLater or reloadOn.
    closed_ = true;
    tasks_.cancelAll();
}

// This is a plain function, not a coroutine: the three fields are stored at the call itself,
// before the returned task is awaited. Later reloads and runs use them.
Task<void> RecordingActionsModel::load(UUID recordingID, ServiceClient service, std::optional<std::string> token) {
    recordingID_ = recordingID;
    service_ = std::move(service);
    token_ = std::move(token);
    return reloadOn(shared_from_this(), false);
}

Task<void> RecordingActionsModel::reload() { return reloadOn(shared_from_this(), false); }

Task<void> RecordingActionsModel::follow() { return followOn(shared_from_this()); }

Task<void> RecordingActionsModel::runTemplate(AssistantTemplate templ) {
    return runOn(shared_from_this(), std::move(templ));
}

void RecordingActionsModel::reloadLater() {
    if (!closed_) tasks_.spawn(reload());
}

void RecordingActionsModel::runLater(AssistantTemplate templ) {
    if (!closed_) tasks_.spawn(runTemplate(std::move(templ)));
}

Task<void> RecordingActionsModel::reloadOn(std::shared_ptr<RecordingActionsModel> self, bool keepError) {
    if (!self->service_ || !self->token_ || !self->recordingID_) co_return;
    // Copies, because load() may replace the fields while this coroutine is suspended; both reads
    // then still concern the same recording.
    const ServiceClient service = *self->service_;
    const std::string token = *self->token_;
    const UUID recording = *self->recordingID_;

    // Any failure, any status, an unreadable reply: one text.
    std::optional<std::vector<Listed>> listing = (co_await attemptUnlessCancelled(readListing(service, token))).value;
    // The results are asked for only once the listing has arrived. Nothing is published until both
    // are there, so a failed reload leaves the earlier templates and results in place and sets
    // only the error.
    std::optional<std::vector<AssistantResult>> fetched;
    if (listing)
        fetched = (co_await attemptUnlessCancelled(
                       service.assistant<std::vector<AssistantResult>>(resultsPath(recording), token, "GET")))
                      .value;
    if (!listing || !fetched) {
        self->error_.set(std::string(kLoadFailed));
        co_return;
    }

    std::set<UUID> withResult;
    for (const AssistantResult& r : *fetched) withResult.insert(r.templateId);
    std::vector<std::pair<AssistantTemplate, std::optional<bool>>> pairs;
    pairs.reserve(listing->size());
    std::map<UUID, std::string> sources;
    for (const Listed& l : *listing) {
        pairs.emplace_back(l.templ, l.enabled);
        if (l.source) sources.emplace(l.templ.id, *l.source);  // the first entry's source wins
    }
    self->results_.set(*fetched);
    self->templates_.set(shownTemplates(pairs, withResult));
    self->sources_.set(std::move(sources));
    if (!keepError) self->error_.set(std::nullopt);

    // Picks up a run that is already under way, for example one started before the page was
    // opened. The first pending one is followed, in a task of its own, so the reload finishes
    // without waiting for the run.
    for (const AssistantResult& r : *fetched) {
        if (r.pendingRun && r.pendingRun->pending()) {
            self->run_.set(*r.pendingRun);
            if (!self->closed_) self->tasks_.spawn(followOn(self));
            break;
        }
    }
}

Task<void> RecordingActionsModel::runOn(std::shared_ptr<RecordingActionsModel> self, AssistantTemplate templ) {
    if (!self->service_ || !self->token_ || !self->recordingID_) co_return;
    if (self->run_.get() && self->run_.get()->pending()) co_return;  // one run at a time
    // A retry of the same template after an unclear failure reuses its operation id, so both
    // requests carry the same one. Another template gets a fresh id, which replaces the remembered
    // one.
    const UUID operation =
        self->pending_ && self->pending_->first == templ.id ? self->pending_->second : UUID::random();
    self->pending_ = std::make_pair(templ.id, operation);
    self->running_.set(templ.id);

    const nlohmann::json body = {{"operation_id", operation.uppercase()}};
    const std::string text = body.dump();
    Attempt<AssistantRun> start = co_await attemptUnlessCancelled(self->service_->assistant<AssistantRun>(
        startPath(*self->recordingID_, templ.id), *self->token_, "POST", Bytes(text.begin(), text.end())));
    if (start.value) {
        // The start was answered, so the id is spent and the next run of this template gets a new
        // one.
        self->pending_.reset();
        self->run_.set(*start.value);
        self->error_.set(std::nullopt);
        co_await followOn(self);
        co_return;
    }
    std::optional<AssistantFailure> rejection;
    // Kept: it reads which failure the start ended with (a refusal of the request is told, any other may not
    // have reached the service).
    try {
        std::rethrow_exception(start.failure);
    } catch (const AssistantFailure& e) {
        // A 422 counts as a refusal, while 408, 429, a 503 or a lost connection leave it open
        // whether the run began.
        if (e.status >= 400 && e.status <= 499 && e.status != 408 && e.status != 429) rejection = e;
    } catch (...) {}
    self->running_.set(std::nullopt);
    if (!rejection) {
        self->error_.set(std::string(kMayNotHaveStarted));  // `pending_` stays: a retry sends the same id
        co_return;
    }
    // A refused start is settled, so the next try is a new operation with a new id.
    self->pending_.reset();
    if (rejection->code == "chat_attach_unavailable" || rejection->code == "transcript_not_ready") {
        self->error_.set(std::string(kNotReady));
    } else if (std::optional<std::string> text = failureMessage(rejection->code, &templ)) {
        self->error_.set(std::move(text));
    } else {
        self->error_.set("The action didn't start (" + rejection->code + ").");
    }
}

// Ends the display of a running action without an outcome. `run_` keeps its last snapshot, and
// while that is pending runOn returns at once.
void RecordingActionsModel::stoppedEarly() { running_.set(std::nullopt); }

Task<void> RecordingActionsModel::followOn(std::shared_ptr<RecordingActionsModel> self) {
    if (!self->service_ || !self->token_ || !self->run_.get()) {
        self->running_.set(std::nullopt);
        co_return;
    }
    // A run that is over already (a start answered with a finished run) ends here.
    if (!self->run_.get()->pending()) {
        co_await endOfRun(self);
        co_return;
    }

    const AssistantRun followed = *self->run_.get();
    const ServiceClient service = *self->service_;
    const std::string token = *self->token_;
    AsyncStream<AssistantRun> stream = service.assistantStream<AssistantRun>(runPath(followed.id) + "/events", token);
    bool failed = false;
    // Kept: the stream's next() is an awaiter, not a task, and the block ends the run from inside the loop.
    try {
        while (std::optional<AssistantRun> snapshot = co_await stream.next()) {
            // `run_` may have been replaced while next() was suspended. Writing this snapshot
            // would then overwrite the newer run.
            if (!self->run_.get() || self->run_.get()->id != snapshot->id) {
                self->stoppedEarly();  // another run is followed now, or none
                co_return;
            }
            self->run_.set(*snapshot);
            if (!snapshot->pending()) {
                co_await endOfRun(self);
                co_return;
            }
        }
    } catch (const CancellationError&) {
        // Cancellation has to pass through; the handler below would take it for a broken stream
        // and send a status read.
        throw;
    } catch (...) {
        failed = true;
    }
    if (!failed) {
        // The stream closed normally without a final snapshot, so the outcome is unknown unless
        // `run_` has meanwhile been set to a finished run.
        if (!self->run_.get() || self->run_.get()->pending()) {
            self->stoppedEarly();
            co_return;
        }
        co_await endOfRun(self);
        co_return;
    }

    // The stream failed: one status read, no second stream.
    std::optional<AssistantRun> status =
        (co_await attemptUnlessCancelled(service.assistant<AssistantRun>(runPath(followed.id), token, "GET"))).value;
    if (status) {
        self->run_.set(*status);
        if (status->pending()) {
            self->stoppedEarly();
            co_return;
        }
        co_await endOfRun(self);
        co_return;
    }
    // The status read failed too. A finished run can still be in `run_` if something else stored
    // it during the waits.
    if (self->run_.get() && !self->run_.get()->pending()) {
        co_await endOfRun(self);
        co_return;
    }
    self->stoppedEarly();
}

Task<void> RecordingActionsModel::endOfRun(std::shared_ptr<RecordingActionsModel> self) {
    // Callers make sure that `run_` holds a finished run. It is copied because the reload below
    // may store another one.
    const AssistantRun ended = *self->run_.get();
    bool failed = false;
    if (ended.status != "complete" && ended.status != "succeeded") {
        failed = true;
        const AssistantTemplate* templ = nullptr;
        // The template is looked up through `running_`, so this has to come before `running_` is
        // cleared. A run picked up by a reload may have no id there; `templ` then stays null and
        // failureMessage uses its general wording.
        if (const std::optional<UUID>& id = self->running_.get()) {
            for (const AssistantTemplate& t : self->templates_.get())
                if (t.id == *id) {
                    templ = &t;
                    break;
                }
        }
        std::optional<std::string> text = failureMessage(ended.errorCode, templ);
        if (!text)
            text = "The action ended without a result (" + ended.errorCode.value_or(ended.status) +
                   "). Earlier results are kept.";
        // A run with status "failed" and no error code reads "The action ended without a result
        // (failed)."
        self->error_.set(std::move(text));
    }
    self->running_.set(std::nullopt);
    // The reload after a failed run keeps its text: it would otherwise vanish as soon as the results arrive.
    co_await reloadOn(self, failed);
}

bool RecordingActionsModel::isTeam(const AssistantTemplate& templ) const {
    // The source from the listing outweighs the template's own scope: with scope "team" and any
    // other source the answer is false. The scope counts only when the listing gave no source.
    if (auto found = sources_.get().find(templ.id); found != sources_.get().end()) return found->second == "team";
    return templ.scope == "team";
}

// The pointer leads into the value held by `results_` and must not be kept past the next reload,
// which replaces it.
const AssistantResult* RecordingActionsModel::result(const AssistantTemplate& templ) const {
    for (const AssistantResult& r : results_.get())
        if (r.templateId == templ.id) return &r;
    return nullptr;
}

std::vector<AssistantTemplate> RecordingActionsModel::shownTemplates(
    const std::vector<std::pair<AssistantTemplate, std::optional<bool>>>& listing,
    const std::set<UUID>& resultTemplateIDs) {
    std::vector<AssistantTemplate> shown;
    for (const auto& [templ, enabled] : listing)
        if (enabled.value_or(true) || resultTemplateIDs.contains(templ.id)) shown.push_back(templ);
    return shown;
}

std::optional<std::string> RecordingActionsModel::failureMessage(const std::optional<std::string>& code,
                                                                 const AssistantTemplate* templ) {
    // Only this code has a text here; for any other, or none, the empty answer tells the caller to
    // word its own message.
    if (!code || *code != "assistant_context_too_large") return std::nullopt;
    if (templ && templ->model && !templ->model->empty())
        return "This meeting is too long for " + *templ->model +
               ". Nothing was sent or charged. Choose a model with more room, or Automatic.";
    return std::string("This meeting is too long for the available models. Nothing was sent or charged.");
}

}  // namespace orvan
