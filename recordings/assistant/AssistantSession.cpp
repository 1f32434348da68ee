/*
 * Keeps one recording's chats, templates, results, model choice and followed run in step with the
 * service and a local journal. activate() supplies grant and token; open() loads the saved state
 * and the lists and ends by reconciling an unfinished request, and canGenerate() holds back
 * sending until then. Public calls forward to static coroutines that take Self by value. Around a
 * request these note generation_, and where needed threadGeneration_ or choiceVersion_, and
 * compare afterwards, so an answer for something the user has left is dropped. Messages and
 * actions are journaled before they are sent.
 */
#include "recordings/assistant/AssistantSession.h"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "base/Text.h"
#include "base/async/Attempt.h"
#include "base/async/RunLoop.h"
#include "core/service/PathSegment.h"
#include "recordings/service/ServiceError.h"
#include "recordings/store/RecordingError.h"

namespace orvan {

namespace {

constexpr std::string_view kInterrupted =
    "Connection interrupted. Saved results remain available; retry when connected.";
constexpr std::string_view kGone = "This recording is no longer available.";
constexpr std::string_view kDraftUnsaved = "Draft could not be saved on this device. Free storage before sending.";
constexpr std::string_view kNotAccepted =
    "This saved request was not accepted. Retry sends the exact original request.";
constexpr std::string_view kSetAside =
    "The assistant state saved on this device could not be read and was set aside. Unsent drafts may be missing.";

// The messages of the service's codes.
std::optional<std::string_view> codeMessage(std::string_view code) {
    // A code that is absent here still reaches the user: handleFailure() then puts the raw code
    // into a general sentence.
    static constexpr std::pair<std::string_view, std::string_view> kTable[] = {
        {"feature_unavailable", "This feature is not included in this account."},
        {"subscription_read_only", "This account is read only."},
        {"assistant_context_too_large", "The transcript or conversation is too large for this model."},
        {"completed_recording_required", "Finish transcription before running this Action."},
        {"chat_busy", "A reply is already pending. Refresh the chat."},
        {"action_busy", "This Action is already running."},
        {"template_version_conflict", "This template changed elsewhere. Refresh before editing."},
        {"chat_not_found", "This chat is unavailable."},
        {"credential_not_found", "Select an available provider key."},
        {"insufficient_credit", "Your workspace has no credit left. Add credit in your Orvan Account, then try again."},
        {"model_hidden", "You hid this model. Show it again in the library or pick another."},
        {"model_unavailable", "This model is not available right now. Pick another."},
        {"model_required", "Pick a model for this chat."},
        {"transcript_empty", "There is no transcript to attach yet."},
        {"invalid_settings_payload",
         "This version of the app is ahead of the server. Try again after the next server release."},
    };
    for (const auto& [c, message] : kTable)
        if (c == code) return message;
    return std::nullopt;
}

// An exception_ptr can be inspected only by throwing it again. nullopt means that the failure
// carries no service code, as with a ServiceError or a RecordingError.
std::optional<AssistantFailure> assistantFailure(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const AssistantFailure& failure) {
        return failure;
    } catch (...) {
        return std::nullopt;
    }
}

bool isUnauthorized(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ServiceError& e) {
        return e.kind() == ServiceError::Kind::unauthorized;
    } catch (...) {
        return false;
    }
}

// A refusal for good: the request took no effect and is never sent again.
bool definiteRejection(const std::exception_ptr& error) {
    // A 409 is final; 408, 429 and 503 are not, since the same request may still be accepted
    // later. A failure that is no AssistantFailure, such as a failed save or a lost connection,
    // leaves the outcome open as well.
    const auto failure = assistantFailure(error);
    return failure && failure->status >= 400 && failure->status <= 499 && failure->status != 408 &&
           failure->status != 429;
}

Bytes jsonBytes(const nlohmann::json& body) { return toBytes(writeJson(body)); }

}  // namespace

// ---- construction and access ----

std::shared_ptr<AssistantSession> AssistantSession::create(ServiceClient client, Options options) {
    // The session must be owned by a shared_ptr from the start: the public calls use
    // shared_from_this(), which throws std::bad_weak_ptr without such an owner, and draftChanged()
    // relies on weak_from_this().
    return std::shared_ptr<AssistantSession>(new AssistantSession(std::move(client), std::move(options)));
}

AssistantSession::AssistantSession(ServiceClient client, Options options)
    : client_(std::move(client)), options_(std::move(options)) {
    if (!options_.makeID) options_.makeID = [] { return UUID::random(); };
    // draftChanged() posts the completion of a background save to this loop, so it must be set
    // even when the caller names none.
    if (!options_.loop) options_.loop = RunLoop::main().ref();
    // The three generations start with ids of their own, so a later comparison tells one period
    // from the next without counting.
    generation_ = newID();
    threadGeneration_ = newID();
    createID_ = newID();
    choiceVersion_ = newID();
    storageReady_.set(true);
}

// Ids go out in upper case, in paths through this helper and in request bodies through
// uppercase().
std::string AssistantSession::segment(const UUID& id) { return ServiceClient::pathSegment(id.uppercase()); }

void AssistantSession::setDraft(std::string text) {
    // The text is stored first and then given to the observer, which files it under the selected
    // chat. Code that empties the editor on leaving a chat therefore clears selectedThread_ before
    // calling this, or goes through restoreDraft().
    draft_.set(text);
    draftChanged(text);
}

void AssistantSession::setAttachTranscript(bool attach) { attachTranscript_.set(attach); }

void AssistantSession::setCredentialID(std::optional<UUID> id) {
    credentialID_.set(id);
    // Marks the choice as touched: a preference reply that was asked for earlier finds another
    // version and leaves the user's pick alone.
    choiceVersion_ = newID();
}

void AssistantSession::setModel(std::string model) {
    model_.set(std::move(model));
    choiceVersion_ = newID();
}

void AssistantSession::restoreDraft(std::string text) {
    // While restoring_ is set, draftChanged() returns early, so text the session itself puts into
    // the editor is neither filed in drafts_ nor saved. The observer runs inside setDraft(), hence
    // the flag can be lowered right after it.
    restoring_ = true;
    setDraft(std::move(text));
    restoring_ = false;
}

// The draft observer: the text of a chat the user owns is kept per chat and saved in the background; the
// completion reaches the session (if it still lives) on its loop.
void AssistantSession::draftChanged(const std::string& text) {
    const auto& selected = selectedThread_.get();
    // A text over kMaxDraft is not filed, so drafts_ keeps the last version that was within the
    // limit. Without a selected chat there is no key to file it under.
    if (restoring_ || !ownsChat() || !selected || text::graphemeCount(text) > kMaxDraft) return;
    // Filed in memory first, so the text survives a change of chat even when there is no local
    // state or journal to save it to.
    drafts_[selected->id] = text;
    std::optional<AssistantLocalState> stamped = stampLocalState();
    if (!stamped || !journal_) return;
    const UUID g = generation_;
    const std::int64_t revision = stamped->revision;
    draftSaving_.set(true);
    // A weak reference keeps a pending save from extending the session's life; if the session is
    // gone, its completion does nothing.
    std::weak_ptr<AssistantSession> weak = weak_from_this();
    ExecutorRef loop = options_.loop;
    journal_->enqueue(std::move(*stamped), [weak, loop, g, revision](std::exception_ptr failure) {
        loop.post([weak, g, revision, failure] {
            const std::shared_ptr<AssistantSession> self = weak.lock();
            if (!self || !self->isCurrent(g)) return;
            // Typing can overtake saving: with revisions 7 and 8 queued, the completion of 7 finds
            // localState_ at 8 and leaves draftSaving_ set until 8 is done.
            if (self->localState_ && self->localState_->revision == revision) self->draftSaving_.set(false);
            if (failure) {
                // This closes canGenerate(), since a request must be on disk before it is sent. A
                // later successful flushIn(), or clear(), opens it again.
                self->storageReady_.set(false);
                self->error_.set(std::string(kDraftUnsaved));
            }
        });
    });
}

void AssistantSession::activate(AccessGrant grant, std::string token, std::optional<AssistantJournal> journal) {
    // The same user, workspace and token mean a renewed grant: it replaces the old one, while the
    // open recording, the drafts and the journal in use stay. The journal passed in is not taken
    // in that case.
    if (grant_ && grant_->identity.userID == grant.identity.userID &&
        grant_->identity.workspaceID == grant.identity.workspaceID && token_ == token) {
        grant_ = std::move(grant);
        return;
    }
    // Another identity or token starts from nothing, so the previous account's data is gone before
    // the new grant is in place.
    clear();
    grant_ = std::move(grant);
    token_ = std::move(token);
    journal_ = std::move(journal);
}

void AssistantSession::clearChoice() {
    setCredentialID(std::nullopt);
    setModel("");
}

void AssistantSession::clear() {
    // Changed before the rest, so that a request still under way fails isCurrent() when it resumes
    // and does not write its answer into the emptied session.
    generation_ = newID();
    localState_.reset();
    journalHolds_.reset();
    journal_.reset();
    // Keeps canGenerate() false until a recording has been opened and reconciled.
    reconciled_.set(false);
    storageReady_.set(true);
    draftSaving_.set(false);
    createID_ = newID();
    drafts_.clear();
    threadGeneration_ = newID();
    token_.reset();
    grant_.reset();
    account_.set(std::nullopt);
    recordingID_.set(std::nullopt);
    threads_.set({});
    templates_.set({});
    results_.set({});
    credentials_.set({});
    hosted_.set(false);
    models_.set({});
    chat_.set(std::nullopt);
    selectedThread_.set(std::nullopt);
    run_.set(std::nullopt);
    // selectedThread_ and localState_ are empty by now, so the draft observer has no chat to file
    // the empty text under and saves nothing. Calling this before they are reset would overwrite
    // the chat's stored draft.
    setDraft("");
    attachTranscript_.set(false);
    preferencePurpose_ = "action";
    preferenceNotice_.set(std::nullopt);
    preferenceSaving_.set(false);
    clearChoice();
    operation_.reset();
    uncertain_.set(false);
    busy_.set(false);
    error_.set(std::nullopt);
}

void AssistantSession::revoke() {
    // Clearing comes first, so the callback meets a session that no longer holds a token, a grant
    // or account data.
    clear();
    if (onAccessRevoked_) onAccessRevoked_();
}

bool AssistantSession::isCurrent(const UUID& generation) const {
    // The grant is checked against the clock at each call. An answer can therefore be refused
    // although the generation is unchanged, simply because the grant ran out while the request was
    // under way.
    return generation == generation_ && grant_ && grant_->permits(options_.clock.get().wallNow()) && token_;
}

// ---- derived ----

bool AssistantSession::ownsChat() const {
    const auto& selected = selectedThread_.get();
    const auto& account = account_.get();
    // Ownership needs both the chat and the account. With just one of them known the answer is
    // false; with neither it is true, the state before an account is loaded.
    if (selected && account) return selected->authorId == account->userId;
    return !selected && !account;
}

bool AssistantSession::writable() const {
    return account_.get() && !account_.get()->readOnly && grant_ && grant_->permits(options_.clock.get().wallNow());
}

// reconciled_ says that no earlier request has an unexplored outcome, and storageReady_ that the
// last save did not fail. Sending with either missing could repeat a request or lose track of it.
bool AssistantSession::canGenerate() const { return writable() && reconciled_.get() && storageReady_.get(); }

bool AssistantSession::runPending() const { return run_.get() && run_.get()->pending(); }

std::vector<AssistantModel> AssistantSession::availableModels() const {
    std::vector<AssistantModel> out;
    // In hosted mode the service supplies the models and no key is involved, so usable() decides.
    // Otherwise the list depends on the chosen key: with no key, or one that is no longer in
    // credentials_, it is empty.
    if (hosted_.get()) {
        for (const AssistantModel& m : models_.get())
            if (m.usable()) out.push_back(m);
        return out;
    }
    const auto& chosen = credentialID_.get();
    if (!chosen) return out;
    const auto& keys = credentials_.get();
    auto key = std::find_if(keys.begin(), keys.end(), [&](const AssistantCredential& c) { return c.id == *chosen; });
    if (key == keys.end()) return out;
    // A key opens just the models of its own provider, and those the user has hidden are left out.
    for (const AssistantModel& m : models_.get())
        if (!m.hidden && m.provider == key->provider) out.push_back(m);
    return out;
}

bool AssistantSession::selectionValid() const {
    if (!hosted_.get() && !credentialID_.get()) return false;
    // An empty model is valid: selectionFields() then leaves "model" out of the request. Outside
    // hosted mode a key is still required, which the line above has checked.
    if (model_.get().empty()) return true;
    const auto models = availableModels();
    return std::any_of(models.begin(), models.end(), [&](const AssistantModel& m) { return m.model == model_.get(); });
}

std::map<std::string, std::string> AssistantSession::selectionFields() const {
    // Unset parts are left out rather than sent empty, and a credential is not named in hosted
    // mode even if one is still stored.
    std::map<std::string, std::string> fields;
    if (!model_.get().empty()) fields["model"] = model_.get();
    if (!hosted_.get() && credentialID_.get()) fields["credential_id"] = credentialID_.get()->uppercase();
    return fields;
}

std::optional<AssistantRun> AssistantSession::failedChatRun() const {
    const auto& chat = chat_.get();
    // While another run is pending the old failure is not reported, so no retry of it is offered
    // beside a running answer.
    if (!chat || !chat->latestRun || chat->latestRun->status != "failed" || runPending()) return std::nullopt;
    return chat->latestRun;
}

bool AssistantSession::chatOutcomeUnknown() const {
    // Two sources count: a request of this session whose reply never arrived, and a run that the
    // service itself marks as outcome_unknown. Either one stops sendIn() from issuing a new
    // message.
    if (uncertain_.get()) return true;
    const auto failedRun = failedChatRun();
    return failedRun && failedRun->errorCode == "outcome_unknown";
}

bool AssistantSession::isSelectable(const ModelPreference::Selection& selection) const {
    const auto& models = models_.get();
    // The saved selection must fit the present mode: one with a key is refused in hosted mode, and
    // one without a key is refused outside it.
    if (hosted_.get()) {
        if (selection.credentialId) return false;
        return std::any_of(models.begin(), models.end(),
                           [&](const AssistantModel& m) { return m.model == selection.model && m.usable(); });
    }
    if (!selection.credentialId) return false;
    const auto& keys = credentials_.get();
    auto key = std::find_if(keys.begin(), keys.end(),
                            [&](const AssistantCredential& c) { return c.id == *selection.credentialId; });
    if (key == keys.end()) return false;
    // Hidden models are refused here as in availableModels(), so a preference cannot bring back a
    // model the list does not show.
    return std::any_of(models.begin(), models.end(), [&](const AssistantModel& m) {
        return !m.hidden && m.provider == key->provider && m.model == selection.model;
    });
}

// ---- failures ----

void AssistantSession::handleFailure(std::exception_ptr error, const UUID& generation) {
    // A failure from an earlier generation is dropped without a message, so callers may pass one
    // on without checking first. They do check the chat themselves where that matters, because
    // threadGeneration_ is not known here.
    if (!isCurrent(generation)) return;
    // Handled before any message is made: a refused token ends access altogether, and revoke()
    // clears the error text with the rest.
    if (isUnauthorized(error)) {
        revoke();
        return;
    }
    const auto failure = assistantFailure(error);
    if (!failure) {
        bool gone = false;
        try {
            std::rethrow_exception(error);
        } catch (const RecordingError& e) {
            gone = e.kind() == RecordingError::Kind::localDeleted;
        } catch (...) {}
        // A recording whose saved state says it is gone is named so, not taken for a lost connection.
        error_.set(std::string(gone ? kGone : kInterrupted));
        return;
    }
    if (failure->code == "recording_not_found" || failure->code == "recording_deleted") {
        // Must come before the resets: it marks the local state as deleted and queues the save. A
        // later open() of the recording then stops at that mark and shows the same message.
        recordDeletion(true);
        // Both generations change, so other requests for this recording are ignored when they
        // return. Account, models and credentials are kept, since they do not belong to the
        // recording.
        generation_ = newID();
        threadGeneration_ = newID();
        recordingID_.set(std::nullopt);
        threads_.set({});
        results_.set({});
        chat_.set(std::nullopt);
        selectedThread_.set(std::nullopt);
        run_.set(std::nullopt);
        // selectedThread_ has been cleared above, so the observer does not file this empty text
        // under the chat.
        setDraft("");
        drafts_.clear();
        operation_.reset();
        uncertain_.set(false);
        busy_.set(false);
        error_.set(std::string(kGone));
        return;
    }
    if (failure->code == "chat_not_found") {
        // Reads selectedThread_ to know which chat is gone, and so has to run before the selection
        // is cleared below.
        recordDeletion(false);
        threadGeneration_ = newID();
        chat_.set(std::nullopt);
        selectedThread_.set(std::nullopt);
        run_.set(std::nullopt);
        setDraft("");
        drafts_.clear();
        // Released here because the new threadGeneration_ makes the caller's own check fail, and
        // the caller then leaves busy_ as it is.
        busy_.set(false);
    }
    const auto message = codeMessage(failure->code);
    error_.set(message ? std::string(*message) : "Request could not finish (" + failure->code + ").");
}

// ---- local state ----

std::optional<AssistantLocalState> AssistantSession::stampLocalState() {
    if (!localState_) return std::nullopt;
    AssistantLocalState stamped = *localState_;
    // The number rises with each stamp, whether or not the save succeeds later, so a completion
    // can tell if it belongs to the newest state. A state stamped at 4 is followed by 5.
    stamped.revision += 1;
    // While a recording is open the working copies are drafts_, operation_ and createID_;
    // localState_ takes them over only at this point.
    stamped.drafts = drafts_;
    stamped.operation = operation_;
    stamped.createID = createID_;
    localState_ = stamped;
    return stamped;
}

Task<void> AssistantSession::flushLocalState() { return flushIn(shared_from_this()); }

bool AssistantSession::journalCurrent() const {
    // With a save still queued or the last one failed, what the journal holds is not known, so the
    // state counts as not held and flushIn() writes it again.
    if (!journalHolds_ || !localState_ || !storageReady_.get() || draftSaving_.get()) return false;
    const AssistantLocalState& held = *journalHolds_;
    // The contents are compared and the revision is not, because stamping alone raises it. The
    // recording's id is part of the comparison, so a copy held for another recording does not
    // match.
    return held.recordingID == localState_->recordingID && held.drafts == drafts_ && held.operation == operation_ &&
           held.createID == createID_ && held.deletedThreads == localState_->deletedThreads &&
           held.deleted == localState_->deleted;
}

Task<void> AssistantSession::flushIn(Self self) {
    if (self->journal_ && self->journalCurrent()) co_return;  // it holds this already
    std::optional<AssistantLocalState> stamped = self->stampLocalState();
    // Without local state or a journal there is nothing to write, and the caller goes on as after
    // a successful flush. Sending then works from memory alone.
    if (!stamped || !self->journal_) co_return;
    // A copy, since clear() may reset journal_ while the save is awaited.
    const AssistantJournal journal = *self->journal_;
    const std::exception_ptr failure = (co_await attempt(journal.save(*stamped))).failure;
    if (!failure) {
        // Remembered only after the save succeeded; the next flushIn() skips the write if nothing
        // has changed since.
        self->journalHolds_ = std::move(*stamped);
        self->storageReady_.set(true);
        self->draftSaving_.set(false);
        co_return;
    }
    self->storageReady_.set(false);
    // Callers wrap this task in attempt() and take the failure into their own error path, where a
    // failed save stops a request from being sent.
    std::rethrow_exception(failure);
}

void AssistantSession::recordDeletion(bool recording) {
    // With no local state there is no record to mark, and the working copies stay as they are.
    if (!localState_) return;
    AssistantLocalState next = *localState_;
    if (recording) {
        next.deleted = true;
        drafts_.clear();
        operation_.reset();
    } else {
        const auto& selected = selectedThread_.get();
        if (!selected) return;
        // The draft and an operation aimed at this chat go with it, so neither is saved again. An
        // operation for another chat, or for an action with no chat id, is kept.
        next.deletedThreads.insert(selected->id);
        drafts_.erase(selected->id);
        if (operation_ && operation_->threadID == selected->id) operation_.reset();
    }
    localState_ = std::move(next);
    std::optional<AssistantLocalState> stamped = stampLocalState();
    // Queued, not awaited, and a failure is ignored here. journalHolds_ still lacks the deletion,
    // so the next flushIn() finds a difference and writes it.
    if (journal_ && stamped) journal_->enqueue(std::move(*stamped), [](std::exception_ptr) {});
}

Task<void> AssistantSession::reconcileOperation() { return reconcileIn(shared_from_this()); }

Task<void> AssistantSession::reconcileIn(Self self) {
    // Nothing is open, so the state counts as reconciled at once and sending is allowed.
    if (!self->operation_ || !self->token_) {
        self->reconciled_.set(true);
        co_return;
    }
    const UUID g = self->generation_;
    // A copy, because operation_ can be replaced or reset while the service is asked.
    const AssistantOperation op = *self->operation_;
    // Closes canGenerate() for the duration of the question, so no second request is made while
    // the fate of the first is open.
    self->reconciled_.set(false);
    Attempt<AssistantRun> answer = co_await attempt(
        self->client_.assistant<AssistantRun>("assistant-operations/" + segment(op.id), *self->token_, "GET"));
    std::exception_ptr failure = answer.failure;
    if (!failure) {
        if (!self->isCurrent(g)) co_return;
        // The service knows the operation, so it took effect: its run is followed and the request
        // is forgotten instead of sent again.
        self->run_.set(*answer.value);
        self->operation_.reset();
        self->uncertain_.set(false);
        if (op.threadID) {
            // An empty entry, not an erased one: readChatIn() prefers an entry in drafts_ to the
            // draft in the chat's reply, so the text that was sent does not come back into the
            // editor.
            self->drafts_[*op.threadID] = "";
            if (self->selectedThread_.get() && self->selectedThread_.get()->id == *op.threadID) self->restoreDraft("");
        }
        // The finished state must be on disk before reconciled_ is set. If the save fails, the
        // code below reports it and sending stays closed.
        failure = (co_await attempt(flushIn(self))).failure;
        if (!failure) {
            if (self->isCurrent(g)) {
                self->reconciled_.set(true);
                self->error_.set(std::nullopt);
            }
            co_return;
        }
    }
    const auto refusal = assistantFailure(failure);
    // The request never arrived. reconciled_ and uncertain_ are both set here, and that pair is
    // what lets retryOperationIn() send the stored bytes again.
    if (refusal && refusal->code == "operation_not_found") {
        if (self->isCurrent(g)) {
            self->reconciled_.set(true);
            self->uncertain_.set(true);
            self->error_.set(std::string(kNotAccepted));
        }
        co_return;
    }
    // With no clear answer reconciled_ stays false, so sending remains closed until a later
    // attempt gets one.
    self->handleFailure(failure, g);
}

// ---- opening a recording ----

Task<void> AssistantSession::open(UUID recording) { return openIn(shared_from_this(), recording); }

Task<void> AssistantSession::openIn(Self self, UUID recording) {
    if (!self->token_ || !self->grant_) co_return;
    const UUID g0 = self->generation_;
    // The drafts of the recording being left are saved before anything is replaced. If that fails,
    // the old recording stays open and its unsaved text remains in memory.
    if (std::exception_ptr failure = (co_await attempt(flushIn(self))).failure) {
        self->handleFailure(failure, g0);
        co_return;
    }
    if (!self->isCurrent(g0)) co_return;
    // Opening the same recording again keeps its generation, selection and editor text and merely
    // reloads. For another one the new generation comes first, so replies for the old one are
    // dropped.
    if (self->recordingID_.get() != recording) {
        self->generation_ = self->newID();
        self->drafts_.clear();
        self->createID_ = self->newID();
        self->threadGeneration_ = self->newID();
        self->recordingID_.set(recording);
        self->threads_.set({});
        self->templates_.set({});
        self->results_.set({});
        self->chat_.set(std::nullopt);
        self->selectedThread_.set(std::nullopt);
        self->run_.set(std::nullopt);
        // No chat is selected any more, so this does not touch a stored draft.
        self->setDraft("");
        self->attachTranscript_.set(false);
        self->operation_.reset();
        self->uncertain_.set(false);
        self->busy_.set(false);
    }
    const UUID g = self->generation_;
    // Taken before the waits below: if the user picks a key or model while the lists load, the
    // version differs and the saved preference is not applied over that pick.
    const UUID c = self->choiceVersion_;
    // Each early return below leaves this false, so a recording that was opened only in part
    // cannot send.
    self->reconciled_.set(false);

    if (self->journal_) {
        const AssistantJournal journal = *self->journal_;
        Attempt<AssistantLocalState> loaded = co_await attempt(journal.load(recording));
        if (!loaded.succeeded()) {
            self->handleFailure(loaded.failure, g);
            co_return;
        }
        // handleFailure() ignores the error if the generation has changed, so an outdated load
        // passes through here without showing anything.
        if (!self->isCurrent(g) || loaded.value->deleted) {
            self->handleFailure(std::make_exception_ptr(RecordingError(RecordingError::Kind::localDeleted)), g);
            co_return;
        }
        self->localState_ = *loaded.value;
        // A state of revision 0 was never stored (no file): it is not held yet.
        if (loaded.value->revision > 0) self->journalHolds_ = *loaded.value;
        else self->journalHolds_.reset();
        self->drafts_ = loaded.value->drafts;
        self->operation_ = loaded.value->operation;
        self->createID_ = loaded.value->createID;
        // A stored operation means that an earlier session wrote a request and did not record its
        // outcome. It counts as uncertain until reconcileIn() at the end has asked the service.
        self->uncertain_.set(loaded.value->operation.has_value());
        // Set after loading, as a notice and not a failure: the load succeeded, and opening goes
        // on.
        if (journal.takeSetAside(recording)) self->error_.set(std::string(kSetAside));
    } else if (!self->localState_ || self->localState_->recordingID != recording) {
        // Without a journal the state lives in memory only. It is made afresh for another
        // recording and kept when the same one is opened again, so drafts and chats noted as
        // deleted are not lost.
        AssistantLocalState fresh = AssistantLocalState::fresh(self->grant_->identity, recording);
        fresh.createID = self->newID();
        self->localState_ = std::move(fresh);
    }

    Attempt<AssistantAccount> me =
        co_await attempt(self->client_.assistant<AssistantAccount>("me", *self->token_, "GET"));
    if (!me.succeeded()) {
        self->handleFailure(me.failure, g);
        co_return;
    }
    if (!self->isCurrent(g)) co_return;
    // The token answers for another user or workspace than the grant. Nothing of the reply is
    // shown and nothing more is requested.
    if (me.value->userId != self->grant_->identity.userID ||
        me.value->workspaceId != self->grant_->identity.workspaceID)
        co_return;
    const AssistantAccount account = *me.value;
    self->account_.set(account);

    // The preference and the first pages of the lists need only the account: they are asked for now, together
    // with the models, and taken below in the order the steps have always run.
    const std::string purpose = self->preferencePurpose_;
    Asked<ModelPreference> preference;
    // The preference purpose "action" depends on the feature named "actions", while "chat" has the
    // same name in both places. A purpose that is neither is not asked for.
    if (self->choiceVersion_ == c && (purpose == "chat" || purpose == "action") &&
        account.feature(purpose == "chat" ? "chat" : "actions"))
        preference = self->ask(self->client_.assistant<ModelPreference>(
            "model-preferences/" + ServiceClient::pathSegment(purpose), *self->token_, "GET"));
    Asked<std::vector<AssistantThread>> threads;
    if (account.feature("chat"))
        threads = self->ask(self->client_.assistant<std::vector<AssistantThread>>(
            recordingSubpath(recording, "/chats"), *self->token_, "GET"));
    Asked<std::vector<AssistantTemplate>> templates;
    if (account.feature("actions"))
        templates = self->ask(
            self->client_.assistant<std::vector<AssistantTemplate>>("action-templates", *self->token_, "GET"));

    // Awaited before the preference is used, because isSelectable() judges a saved selection
    // against models_ and credentials_, which have to be filled first.
    Attempt<AssistantModels> models =
        co_await attempt(self->client_.assistant<AssistantModels>("providers/models", *self->token_, "GET"));
    if (!models.succeeded()) {
        self->handleFailure(models.failure, g);
        co_return;
    }
    if (!self->isCurrent(g)) co_return;
    self->hosted_.set(models.value->hosted());
    if (self->hosted_.get()) {
        self->credentials_.set({});
        self->models_.set(std::move(models.value->models));
    } else {
        Attempt<AssistantCredentials> keys = co_await attempt(
            self->client_.assistant<AssistantCredentials>("providers/credentials", *self->token_, "GET"));
        if (!keys.succeeded()) {
            self->handleFailure(keys.failure, g);
            co_return;
        }
        if (!self->isCurrent(g)) co_return;
        std::vector<AssistantCredential> configured;
        // A provider that is listed without a configured key cannot be chosen, so it is left out.
        for (const AssistantCredential& key : keys.value->credentials)
            if (key.configured) configured.push_back(key);
        self->credentials_.set(std::move(configured));
        self->models_.set(std::move(models.value->models));
    }

    // A reply asked for under another generation or purpose is not taken: the step asks again.
    if (self->choiceVersion_ == c) {
        if (!self->isCurrent(g) || self->preferencePurpose_ != purpose) preference = {};
        // Goes through the normal loading step, which clears the current choice and then applies
        // the reply. An empty `preference` makes that step send its own request.
        co_await loadPreferenceIn(self, self->preferencePurpose_, std::move(preference));
    }
    if (account.feature("chat")) {
        if (!self->isCurrent(g)) threads = {};
        co_await loadThreadsIn(self, false, std::move(threads));
    }
    if (account.feature("actions")) {
        if (!self->isCurrent(g)) templates = {};
        co_await loadActionsIn(self, false, std::move(templates));
    }
    // Comes last, because it can open canGenerate() and can replace the run that loading the
    // actions has chosen. An earlier place would let sending start on half-loaded lists.
    if (self->isCurrent(g)) co_await reconcileIn(self);
}

// ---- lists ----

Task<void> AssistantSession::loadThreads(bool more) { return loadThreadsIn(shared_from_this(), more); }

Task<void> AssistantSession::loadThreadsIn(Self self, bool more, Asked<std::vector<AssistantThread>> asked) {
    if (!self->token_ || !self->recordingID_.get()) co_return;
    // The reference stays valid across the wait, since self keeps the session alive.
    ListLoads& loads = self->threadLoads_;
    if (more && loads.loading) co_return;  // the page after the list's end is already on its way
    // A reload replaces the list and outdates a page still under way. If a page asked for at epoch
    // 5 returns after a reload moved to 6, it is dropped instead of being appended to the new
    // list.
    if (!more) ++loads.epoch;
    const std::uint64_t epoch = loads.epoch;
    const UUID g = self->generation_;
    std::optional<UUID> after;
    // The last entry's id marks where the next page starts. With an empty list no mark is sent, so
    // the first page is asked for.
    if (more && !self->threads_.get().empty()) after = self->threads_.get().back().id;
    loads.loading = true;
    Attempt<std::vector<AssistantThread>> page = co_await attempt(
        asked && !more ? asked.take()
                       : self->client_.assistant<std::vector<AssistantThread>>(
                             recordingSubpath(*self->recordingID_.get(), "/chats"),
                             *self->token_, "GET", std::nullopt, after));
    // An outdated call must not clear the flag, which by then belongs to the newer load.
    if (loads.epoch == epoch) loads.loading = false;
    if (!page.succeeded()) {
        self->handleFailure(page.failure, g);
        co_return;
    }
    if (!self->isCurrent(g) || loads.epoch != epoch) co_return;
    // `more` appends to the list as it is now; a reload starts from an empty one. The list is
    // published once, after the page is complete.
    std::vector<AssistantThread> list = more ? self->threads_.get() : std::vector<AssistantThread>{};
    list.insert(list.end(), page.value->begin(), page.value->end());
    self->threads_.set(std::move(list));
}

Task<void> AssistantSession::loadActions(bool more) { return loadActionsIn(shared_from_this(), more); }

Task<void> AssistantSession::loadActionsIn(Self self, bool more, Asked<std::vector<AssistantTemplate>> asked) {
    if (!self->token_ || !self->recordingID_.get()) co_return;
    ListLoads& loads = self->actionLoads_;
    if (more && loads.loading) co_return;
    if (!more) ++loads.epoch;
    const std::uint64_t epoch = loads.epoch;
    const UUID g = self->generation_;
    const UUID recording = *self->recordingID_.get();
    // Copied because two requests follow each other: token_ may be reset while the first is
    // awaited, and the second still needs a value.
    const std::string token = *self->token_;
    std::optional<UUID> templatesAfter;
    std::optional<UUID> resultsAfter;
    // Templates and results are paged by marks of their own, since the two lists grow
    // independently.
    if (more && !self->templates_.get().empty()) templatesAfter = self->templates_.get().back().id;
    if (more && !self->results_.get().empty()) resultsAfter = self->results_.get().back().id;
    loads.loading = true;
    Attempt<std::vector<AssistantTemplate>> templates =
        co_await attempt(asked && !more ? asked.take()
                                        : self->client_.assistant<std::vector<AssistantTemplate>>(
                                              "action-templates", token, "GET", std::nullopt, templatesAfter));
    std::exception_ptr failure = templates.failure;
    Attempt<std::vector<AssistantResult>> results;
    // Results are asked for only after the templates arrived. If either request fails neither list
    // is changed, so they do not show different states.
    if (!failure) {
        results = co_await attempt(self->client_.assistant<std::vector<AssistantResult>>(
            recordingSubpath(recording, "/actions"), token, "GET", std::nullopt,
            resultsAfter));
        failure = results.failure;
    }
    // Covers both requests, so a call for more pages is turned away until the second one has also
    // ended.
    if (loads.epoch == epoch) loads.loading = false;
    if (failure) {
        self->handleFailure(failure, g);
        co_return;
    }
    if (!self->isCurrent(g) || loads.epoch != epoch) co_return;
    std::vector<AssistantTemplate> templateList = more ? self->templates_.get() : std::vector<AssistantTemplate>{};
    templateList.insert(templateList.end(), templates.value->begin(), templates.value->end());
    self->templates_.set(std::move(templateList));
    std::vector<AssistantResult> resultList = more ? self->results_.get() : std::vector<AssistantResult>{};
    resultList.insert(resultList.end(), results.value->begin(), results.value->end());
    self->results_.set(std::move(resultList));

    // The followed run: a pending one stays; else the user's first result with a pending run supplies it;
    // else a finished, charged action run stays; else none.
    if (self->runPending()) co_return;
    const auto& account = self->account_.get();
    if (account) {
        for (const AssistantResult& r : self->results_.get()) {
            // Runs of other authors are not followed, even if they are pending in the shared
            // results.
            if (r.authorId == account->userId && r.pendingRun) {
                self->run_.set(r.pendingRun);
                co_return;
            }
        }
    }
    const auto& current = self->run_.get();
    // Keeps a finished action run with its charge in view after the reload that follows its
    // completion.
    if (current && current->kind == "action" && current->chargedEur) co_return;
    self->run_.set(std::nullopt);
}

// ---- chats ----

Task<void> AssistantSession::select(AssistantThread thread) { return selectIn(shared_from_this(), std::move(thread)); }

Task<void> AssistantSession::selectIn(Self self, AssistantThread thread) {
    // Runs while selectedThread_ still names the chat being left, because both the ownership check
    // and the key depend on it. A chat of another author leaves no entry.
    if (self->selectedThread_.get() && self->ownsChat())
        self->drafts_[self->selectedThread_.get()->id] = self->draft_.get();
    self->threadGeneration_ = self->newID();
    self->selectedThread_.set(std::move(thread));
    self->chat_.set(std::nullopt);
    // The new chat is selected already, so setDraft() would file the empty text under it.
    // readChatIn() would then find that entry and prefer it to the draft in the chat's reply.
    self->restoreDraft("");
    self->run_.set(std::nullopt);
    // A request for the previous chat no longer matches threadGeneration_ and will not release
    // busy_ itself.
    self->busy_.set(false);
    co_await readChatIn(self, true);
}

Task<void> AssistantSession::readChat(bool replaceDraft) { return readChatIn(shared_from_this(), replaceDraft); }

Task<void> AssistantSession::readChatIn(Self self, bool replaceDraft) {
    if (!self->token_ || !self->selectedThread_.get()) co_return;
    const AssistantThread selected = *self->selectedThread_.get();
    const UUID g = self->generation_;
    const UUID t = self->threadGeneration_;
    Attempt<AssistantChat> reply =
        co_await attempt(self->client_.assistant<AssistantChat>("chats/" + segment(selected.id), *self->token_, "GET"));
    if (!reply.succeeded()) {
        // The failure of a chat the user has left meanwhile says nothing about the one on screen,
        // so it is not reported.
        if (self->threadGeneration_ == t) self->handleFailure(reply.failure, g);
        co_return;
    }
    if (!self->isCurrent(g) || self->threadGeneration_ != t) co_return;
    const AssistantChat chat = *reply.value;
    self->chat_.set(chat);
    self->run_.set(chat.pendingRun);
    // The chat's own model is adopted only if none is chosen and the present key or mode offers
    // it. A pick made by the user stays.
    if (self->model_.get().empty() && chat.model) {
        const auto models = self->availableModels();
        if (std::any_of(models.begin(), models.end(), [&](const AssistantModel& m) { return m.model == *chat.model; }))
            self->setModel(*chat.model);
    }
    if (replaceDraft) {
        auto kept = self->drafts_.find(selected.id);
        // The local entry wins even if it is empty, as after sending; the reply's draft is used
        // only for a chat with no entry here.
        self->restoreDraft(kept != self->drafts_.end() ? kept->second : chat.draft);
    }
}

Task<void> AssistantSession::openChat(bool attach) { return openChatIn(shared_from_this(), attach); }

Task<void> AssistantSession::openChatIn(Self self, bool attach) {
    const auto& account = self->account_.get();
    // Does nothing when a chat is already selected, so calling it again does not take the user out
    // of that chat.
    if (!account || !account->feature("chat") || !self->recordingID_.get() || self->selectedThread_.get()) co_return;
    std::optional<AssistantThread> own;
    // The first thread of the user in list order is taken. It is copied, since the list may be
    // replaced while the chat is being read.
    for (const AssistantThread& thread : self->threads_.get()) {
        if (thread.authorId == account->userId) {
            own = thread;
            break;
        }
    }
    if (own) {
        co_await selectIn(self, *own);
        co_return;
    }
    // A read-only account can open its existing chats but does not get a new one.
    if (self->writable()) co_await createChatIn(self, attach);
}

Task<void> AssistantSession::createChat(bool attach) { return createChatIn(shared_from_this(), attach); }

Task<void> AssistantSession::createChatIn(Self self, bool attach) {
    const auto& account = self->account_.get();
    if (!self->writable() || !account || !account->feature("chat") || !self->token_ || !self->recordingID_.get() ||
        self->busy_.get())
        co_return;
    self->busy_.set(true);
    const UUID g = self->generation_;
    // createID_ is on disk before the request leaves. If the reply is lost, the next attempt names
    // the same id again and does not introduce a second one.
    std::exception_ptr failure = (co_await attempt(flushIn(self))).failure;
    if (!failure) {
        if (!self->isCurrent(g)) co_return;
        nlohmann::json body = {{"attach", attach}, {"id", self->createID_.uppercase()}};
        if (!self->model_.get().empty()) body["model"] = self->model_.get();
        Attempt<AssistantID> created = co_await attempt(self->client_.assistant<AssistantID>(
            recordingSubpath(*self->recordingID_.get(), "/chats"), *self->token_,
            "POST", jsonBytes(body)));
        failure = created.failure;
        if (!failure) {
            if (!self->isCurrent(g)) co_return;
            // The id is used up once the service has confirmed it. The new one is saved at once,
            // so a restart does not offer the old one for another chat.
            self->createID_ = self->newID();
            failure = (co_await attempt(flushIn(self))).failure;
            if (!failure) {
                co_await loadThreadsIn(self, false);
                std::optional<AssistantThread> made;
                // The list is searched after the reload. If the new chat is not on its first page,
                // the current selection stays unchanged.
                for (const AssistantThread& thread : self->threads_.get())
                    if (thread.id == created.value->id) made = thread;
                if (made) co_await selectIn(self, *made);
                // Only the session's generation is compared: selectIn() has just changed
                // threadGeneration_, so a check of that would leave busy_ set.
                if (self->isCurrent(g)) self->busy_.set(false);
                co_return;
            }
        }
    }
    self->handleFailure(failure, g);
    if (self->isCurrent(g)) self->busy_.set(false);
}

Task<void> AssistantSession::attachTranscriptToChat() { return attachIn(shared_from_this()); }

Task<void> AssistantSession::attachIn(Self self) {
    // A transcript is not attached while the outcome of a message is open, nor to a chat of
    // another author.
    if (!self->writable() || !self->ownsChat() || self->busy_.get() || self->uncertain_.get() || !self->token_ ||
        !self->selectedThread_.get())
        co_return;
    const AssistantThread selected = *self->selectedThread_.get();
    const UUID g = self->generation_;
    const UUID t = self->threadGeneration_;
    self->busy_.set(true);
    Attempt<AssistantChatHeader> reply = co_await attempt(self->client_.assistant<AssistantChatHeader>(
        "chats/" + segment(selected.id) + "/attach", *self->token_, "POST", jsonBytes(nlohmann::json::object())));
    // Both halves are needed: the session may have moved to another recording or account, or the
    // user to another chat of the same recording.
    const auto same = [&] { return self->isCurrent(g) && self->threadGeneration_ == t; };
    if (reply.succeeded()) {
        // busy_ is left alone here, as whoever changed the generation has already reset it and may
        // have set it again for work of its own.
        if (!same()) co_return;
        self->error_.set(std::nullopt);
        // Without replacing the draft, so what the user has typed in the meantime stays.
        co_await readChatIn(self, false);
        if (same()) self->busy_.set(false);
        co_return;
    }
    if (self->threadGeneration_ == t) self->handleFailure(reply.failure, g);
    if (same()) self->busy_.set(false);
}

Task<void> AssistantSession::saveDraft() { return saveDraftIn(shared_from_this()); }

Task<void> AssistantSession::saveDraftIn(Self self) {
    if (!self->writable() || !self->ownsChat() || self->busy_.get() || self->uncertain_.get() ||
        !self->selectedThread_.get() || !self->token_)
        co_return;
    const AssistantThread selected = *self->selectedThread_.get();
    const UUID g = self->generation_;
    const UUID t = self->threadGeneration_;
    self->busy_.set(true);
    // Sends the editor's text to the service, apart from the local journal, which follows the
    // typing through draftChanged(). Neither draft_ nor drafts_ is changed by the reply.
    Attempt<AssistantAck> reply = co_await attempt(self->client_.assistant<AssistantAck>(
        "chats/" + segment(selected.id), *self->token_, "PATCH", jsonBytes({{"draft", self->draft_.get()}})));
    const auto same = [&] { return self->isCurrent(g) && self->threadGeneration_ == t; };
    if (reply.succeeded()) {
        if (same()) {
            self->error_.set(std::nullopt);
            self->busy_.set(false);
        }
        co_return;
    }
    if (self->threadGeneration_ == t) self->handleFailure(reply.failure, g);
    if (same()) self->busy_.set(false);
}

// ---- the model preference ----

Task<void> AssistantSession::loadPreference(std::string purpose) {
    return loadPreferenceIn(shared_from_this(), std::move(purpose));
}

Task<void> AssistantSession::loadPreferenceIn(Self self, std::string purpose, Asked<ModelPreference> asked) {
    if (purpose != "chat" && purpose != "action") co_return;
    self->preferencePurpose_ = purpose;
    // Clearing the choice changes choiceVersion_, so the version to compare with must be noted
    // after this line, not before it.
    self->clearChoice();
    self->preferenceNotice_.set(std::nullopt);
    const auto& account = self->account_.get();
    if (!account || !account->feature(purpose == "chat" ? "chat" : "actions") || !self->token_) co_return;
    const UUID g = self->generation_;
    const UUID c = self->choiceVersion_;
    Attempt<ModelPreference> reply =
        co_await attempt(asked ? asked.take()
                               : self->client_.assistant<ModelPreference>(
                                     "model-preferences/" + ServiceClient::pathSegment(purpose), *self->token_, "GET"));
    if (reply.succeeded()) {
        // A pick made while the reply was on its way, or a change of purpose, takes precedence
        // over the saved selection.
        if (!self->isCurrent(g) || self->preferencePurpose_ != purpose || self->choiceVersion_ != c) co_return;
        const std::string unavailable =
            self->hosted_.get()
                ? "Your saved selection is unavailable. Choose a model; nothing was substituted."
                : "Your saved selection is unavailable. Choose a key and model; nothing was substituted.";
        const auto& selection = reply.value->selection;
        if (selection) {
            // A selection that names an effort is not applied, nor is one the present lists do not
            // offer. The user gets a notice and the choice stays empty, so no other model is put
            // in its place.
            if (!selection->effort && self->isSelectable(*selection)) {
                self->setCredentialID(selection->credentialId);
                self->setModel(selection->model);
            } else {
                self->preferenceNotice_.set(unavailable);
            }
        } else if (reply.value->reason == "selection_unavailable") {
            self->preferenceNotice_.set(unavailable);
        }
        co_return;
    }
    // A lost token still ends access, but other failures become a notice beside the choice and not
    // an error of the session, because the user can go on by choosing by hand.
    if (isUnauthorized(reply.failure)) {
        if (self->isCurrent(g)) self->revoke();
        co_return;
    }
    if (self->isCurrent(g) && self->choiceVersion_ == c)
        self->preferenceNotice_.set("Saved selection could not be loaded. Choose explicitly or refresh.");
}

Task<void> AssistantSession::rememberSelection() { return rememberIn(shared_from_this()); }

Task<void> AssistantSession::rememberIn(Self self) {
    // Passing the present generation reduces isCurrent() to its other checks, the grant and the
    // token.
    if (!self->selectionValid() || !self->token_ || !self->isCurrent(self->generation_) || self->busy_.get() ||
        self->preferenceSaving_.get())
        co_return;
    const UUID g = self->generation_;
    const UUID c = self->choiceVersion_;
    const std::string purpose = self->preferencePurpose_;
    self->preferenceSaving_.set(true);
    const std::optional<UUID> key = self->hosted_.get() ? std::nullopt : self->credentialID_.get();
    Attempt<ModelPreference> reply = co_await attempt(
        self->client_.assistant<ModelPreference>("model-preferences/" + ServiceClient::pathSegment(purpose),
                                                 *self->token_, "PUT", ModelPreference::body(key, self->model_.get())));
    if (reply.succeeded()) {
        // The confirmation appears only if the choice on screen is still the one that was sent.
        // After a change it would describe the wrong selection.
        if (self->isCurrent(g) && self->choiceVersion_ == c && self->preferencePurpose_ == purpose)
            self->preferenceNotice_.set("Selection remembered for " +
                                        std::string(purpose == "chat" ? "Chat" : "Actions") + " in this account.");
    } else if (isUnauthorized(reply.failure)) {
        if (self->isCurrent(g)) self->revoke();
    } else if (self->isCurrent(g) && self->choiceVersion_ == c) {
        // A failed reply does not show whether the service stored the selection, and the wording
        // says no more than that.
        self->preferenceNotice_.set("Selection was not confirmed saved. Refresh before trying again.");
    }
    if (self->isCurrent(g)) self->preferenceSaving_.set(false);
}

// ---- sending ----

Task<void> AssistantSession::send() { return sendIn(shared_from_this()); }

Task<void> AssistantSession::sendIn(Self self) {
    // chatOutcomeUnknown() covers uncertain_ as well, so an open request blocks new text here. The
    // way forward is then retryOperation() or checkChatStatus().
    if (!self->canGenerate() || !self->ownsChat() || self->busy_.get() || self->chatOutcomeUnknown() ||
        self->runPending() || !self->selectionValid() || !self->selectedThread_.get())
        co_return;
    const std::string text = self->draft_.get();
    // Trimming serves the test for blank text only; the body carries the text exactly as typed.
    if (text::trimWhitespace(text).empty() || text::graphemeCount(text) > kMaxDraft) co_return;
    if (!self->operation_) {
        const UUID id = self->newID();
        const UUID chat = self->selectedThread_.get()->id;
        nlohmann::json body = nlohmann::json::object();
        for (const auto& [key, value] : self->selectionFields()) body[key] = value;
        body["attach_transcript"] = self->attachTranscript_.get();
        body["operation_id"] = id.uppercase();
        body["text"] = text;
        Bytes bytes;
        // Writing the JSON can throw, for instance on text that is not valid UTF-8. Nothing has
        // been stored at that point, so the failure leaves no half-made operation behind.
        try {
            bytes = jsonBytes(body);
        } catch (...) {
            self->handleFailure(std::current_exception(), self->generation_);
            co_return;
        }
        // The finished bytes are kept, not the fields. A later change of model or key therefore
        // does not alter a retry, and the id inside them is the one reconcileIn() asks about.
        self->operation_ = AssistantOperation::make(id, "chats/" + segment(chat) + "/messages", std::move(bytes), chat);
    }
    co_await sendOperationIn(self);
}

Task<void> AssistantSession::sendOperation() { return sendOperationIn(shared_from_this()); }

Task<void> AssistantSession::sendOperationIn(Self self) {
    if (!self->token_ || !self->operation_ || self->busy_.get() || !self->canGenerate() || self->runPending())
        co_return;
    // Copied, since operation_ can be reset while the coroutine waits and the failure path needs
    // the request to put it back.
    const AssistantOperation sent = *self->operation_;
    const UUID g = self->generation_;
    const UUID t = self->threadGeneration_;
    self->busy_.set(true);
    const auto same = [&] { return self->isCurrent(g) && self->threadGeneration_ == t; };

    // The request is stored before it is sent. If the program ends between the two, the next
    // open() finds the operation and asks the service about it.
    std::exception_ptr failure = (co_await attempt(flushIn(self))).failure;
    if (!failure) {
        if (!same()) {
            co_return;  // saved, not sent; busy belongs to whoever moved on
        }
        Attempt<AssistantRun> reply =
            co_await attempt(self->client_.assistant<AssistantRun>(sent.path, *self->token_, "POST", sent.body));
        failure = reply.failure;
        if (!failure) {
            // After a change of chat or recording the run is not shown. operation_ is left as it
            // is, to be settled by asking the service about its id.
            if (!same()) co_return;
            const AssistantRun run = *reply.value;
            self->run_.set(run);
            self->operation_.reset();
            self->uncertain_.set(false);
            if (sent.threadID) {
                // As in reconcileIn(), the entry is emptied and not erased, so the text just sent
                // does not return as a draft.
                self->drafts_[*sent.threadID] = "";
                if (self->selectedThread_.get() && self->selectedThread_.get()->id == *sent.threadID)
                    self->restoreDraft("");
                self->attachTranscript_.set(false);
            }
            // Records that the request is finished. If this save fails, the code below puts the
            // operation back as uncertain although the service took it; reconciling then finds it
            // by its id instead of sending it twice.
            failure = (co_await attempt(flushIn(self))).failure;
            if (!failure) {
                if (!same()) co_return;
                self->error_.set(std::nullopt);
                // A chat run shows up in the chat's messages, an action run in the results, so
                // just the affected part is read again.
                if (run.kind == "chat") co_await readChatIn(self, false);
                else co_await loadActionsIn(self, false);
                if (same()) self->busy_.set(false);
                co_return;
            }
        }
    }
    // The failure path: a refusal for good drops the request; anything else keeps it with its outcome open.
    if (same()) {
        // For example, a 409 drops the request and the user may send anew, while a 503 or a lost
        // connection keeps it and closes sending until it is reconciled.
        if (definiteRejection(failure)) {
            self->operation_.reset();
            self->uncertain_.set(false);
        } else {
            self->operation_ = sent;
            self->uncertain_.set(true);
            self->reconciled_.set(false);
        }
        (void)co_await attempt(flushIn(self));
        // Called after the save above: it may clear the session or move to another generation, and
        // the operation's state should be on disk before that.
        self->handleFailure(failure, g);
    }
    // Checked again, since handleFailure() can change a generation; in those branches it has
    // released busy_ itself.
    if (same()) self->busy_.set(false);
}

Task<void> AssistantSession::runAction(AssistantTemplate value, std::optional<std::string> model) {
    return runActionIn(shared_from_this(), std::move(value), std::move(model));
}

Task<void> AssistantSession::runActionIn(Self self, AssistantTemplate value, std::optional<std::string> model) {
    // An open outcome blocks a new action, because there is room for one operation and the
    // assignment below would replace the stored one.
    if (!self->canGenerate() || self->busy_.get() || self->runPending() || !self->recordingID_.get() ||
        self->uncertain_.get())
        co_return;
    if (model) {
        const auto models = self->availableModels();
        // A model named by the caller must be on offer now; if it is not, the action does not
        // start. With no model given the field is left out.
        if (std::none_of(models.begin(), models.end(), [&](const AssistantModel& m) { return m.model == *model; }))
            co_return;
    }
    const UUID id = self->newID();
    nlohmann::json body = {{"operation_id", id.uppercase()}};
    if (model) body["model"] = *model;
    if (!self->hosted_.get() && self->credentialID_.get())
        body["credential_id"] = self->credentialID_.get()->uppercase();
    Bytes bytes;
    try {
        bytes = jsonBytes(body);
    } catch (...) {
        self->handleFailure(std::current_exception(), self->generation_);
        co_return;
    }
    // The operation has no chat id, so its success leaves the drafts and the choice to attach the
    // transcript as they are.
    self->operation_ =
        AssistantOperation::make(id,
                                 recordingSubpath(*self->recordingID_.get(), "/actions/") + segment(value.id) + "/run",
                                 std::move(bytes), std::nullopt);
    co_await sendOperationIn(self);
}

// ---- uncertain outcomes ----

Task<void> AssistantSession::checkChatStatus() { return checkChatStatusIn(shared_from_this()); }

Task<void> AssistantSession::checkChatStatusIn(Self self) {
    // Asking about the operation comes first, since its answer may settle the request; the chat is
    // then read with that result in place. The editor's text is kept.
    if (self->uncertain_.get()) co_await reconcileIn(self);
    co_await readChatIn(self, false);
}

Task<void> AssistantSession::retryOperation() { return retryOperationIn(shared_from_this()); }

Task<void> AssistantSession::retryOperationIn(Self self) {
    if (!self->uncertain_.get()) co_return;
    // Three answers are possible. If the run exists, uncertain_ is cleared and nothing is sent; if
    // the operation is unknown, both flags are set and the stored bytes go out; with any other
    // failure reconciled_ stays false and nothing is sent.
    co_await reconcileIn(self);
    if (self->reconciled_.get() && self->uncertain_.get()) co_await sendOperationIn(self);
}

Task<void> AssistantSession::retryFailedChatAnswer() { return retryFailedChatAnswerIn(shared_from_this()); }

Task<void> AssistantSession::retryFailedChatAnswerIn(Self self) {
    const auto failedRun = self->failedChatRun();
    // A run with an unknown outcome may have been answered after all, so the question is not asked
    // a second time.
    if (!failedRun || failedRun->errorCode == "outcome_unknown") co_return;
    if (!self->canGenerate() || !self->ownsChat() || self->busy_.get() || self->uncertain_.get() ||
        !self->selectionValid() || !self->chat_.get())
        co_return;
    const auto& messages = self->chat_.get()->messages;
    // Searched from the end, so the latest message of the user is repeated, even if other roles
    // have written after it.
    auto last =
        std::find_if(messages.rbegin(), messages.rend(), [](const AssistantMessage& m) { return m.role == "user"; });
    if (last == messages.rend()) co_return;
    // setDraft() and not restoreDraft(), so the text is also filed and saved as the chat's draft.
    // It replaces what was in the editor, and sendIn() reads it from there and sends it under a
    // new operation id.
    self->setDraft(last->text);
    co_await sendIn(self);
}

// ---- following and stopping runs ----

Task<void> AssistantSession::poll() { return pollIn(shared_from_this()); }

Task<void> AssistantSession::pollIn(Self self) {
    if (!self->token_ || !self->runPending()) co_return;
    const UUID g = self->generation_;
    const UUID t = self->threadGeneration_;
    AsyncStream<AssistantRun> stream = self->client_.assistantStream<AssistantRun>(
        "assistant-runs/" + segment(self->run_.get()->id) + "/events", *self->token_);
    std::exception_ptr failure;
    for (;;) {
        std::optional<AssistantRun> record;
        try {  // a stream's next value is awaited as it is, not as a task
            record = co_await stream.next();
        } catch (...) {
            failure = std::current_exception();
        }
        // A stream that ends without a final run is no failure: run_ stays pending, and the next
        // poll() can follow it again.
        if (failure || !record) break;
        const auto& current = self->run_.get();
        // Checked for each record, because the user can leave the chat or stop the run between two
        // of them. A run that is no longer pending is not set back by a late record.
        if (!self->isCurrent(g) || self->threadGeneration_ != t || !current || current->id != record->id ||
            !current->pending())
            co_return;
        self->run_.set(*record);
        // A received record shows that the connection works, so the waiting time built up by
        // failures is dropped.
        self->pollDelay_ = kRecordPollDelay;
        if (record->pending()) continue;
        // The run's error code is preferred to its plain status, so a failed run without a code
        // reads "Run ended: failed."
        if (record->status != "complete" && record->status != "succeeded")
            self->error_.set("Run ended: " + record->errorCode.value_or(record->status) +
                             ". Last successful results are preserved.");
        // The stream carries the run and not its product, so the messages or results are fetched
        // once it has ended.
        if (record->kind == "chat") co_await readChatIn(self, false);
        else co_await loadActionsIn(self, false);
        co_return;
    }
    if (failure && self->isCurrent(g) && self->threadGeneration_ == t) {
        // Doubles with each failure up to kMaxPollDelay: from 2 to 4 to 8, and so on. A failure
        // that belongs to a chat already left does not count.
        self->pollDelay_ = std::min(self->pollDelay_ * 2, kMaxPollDelay);
        self->handleFailure(failure, g);
    }
}

Task<void> AssistantSession::stopRun() { return stopRunIn(shared_from_this()); }

Task<void> AssistantSession::stopRunIn(Self self) {
    // Someone else's chat answer cannot be stopped from here; for an action run the author is not
    // checked.
    if (!self->token_ || !self->runPending() || !self->writable() ||
        !(self->run_.get()->kind == "action" || self->ownsChat()))
        co_return;
    // Kept because records from poll() may change run_ during the wait; its partial text is the
    // fallback below.
    const AssistantRun before = *self->run_.get();
    const UUID g = self->generation_;
    const UUID t = self->threadGeneration_;
    Attempt<AssistantRun> reply = co_await attempt(
        self->client_.assistant<AssistantRun>("assistant-runs/" + segment(before.id) + "/stop", *self->token_, "POST"));
    if (!reply.succeeded()) {
        self->handleFailure(reply.failure, g);
        co_return;
    }
    const auto& current = self->run_.get();
    // The reply is used only if the same run is still being followed; run_ may have moved on to
    // another one.
    if (!self->isCurrent(g) || self->threadGeneration_ != t || !current || current->id != reply.value->id) co_return;
    AssistantRun next = *reply.value;
    // An interrupted answer keeps the text written so far.
    if (next.status == "interrupted" && !next.partial)
        next.partial = current->partial ? current->partial : before.partial;
    self->run_.set(next);
    // The service may answer that the run is still pending after the stop. The lists are then not
    // read again yet, and poll() can go on following it.
    if (next.pending()) co_return;
    if (next.kind == "chat") co_await readChatIn(self, false);
    else co_await loadActionsIn(self, false);
}

// ---- editing chats and templates ----

Task<void> AssistantSession::editChat(std::optional<std::string> title, bool deleting) {
    return editChatIn(shared_from_this(), std::move(title), deleting);
}

Task<void> AssistantSession::editChatIn(Self self, std::optional<std::string> title, bool deleting) {
    if (!self->writable() || !self->ownsChat() || self->busy_.get() || self->uncertain_.get() ||
        !self->selectedThread_.get() || !self->token_)
        co_return;
    const AssistantThread selected = *self->selectedThread_.get();
    const UUID g = self->generation_;
    const UUID t = self->threadGeneration_;
    self->busy_.set(true);
    const std::string path = "chats/" + segment(selected.id);
    // Both edits use the same path and acknowledgement. When deleting, the title is ignored;
    // otherwise a missing title is sent as an empty text.
    Attempt<AssistantAck> reply =
        deleting ? co_await attempt(self->client_.assistant<AssistantAck>(path, *self->token_, "DELETE"))
                 : co_await attempt(self->client_.assistant<AssistantAck>(path, *self->token_, "PATCH",
                                                                          jsonBytes({{"title", title.value_or("")}})));
    std::exception_ptr failure = reply.failure;
    if (!failure && self->isCurrent(g) && self->threadGeneration_ == t) {
        if (!deleting) {
            co_await readChatIn(self, false);
        } else {
            // Needs selectedThread_ for the chat's id, so it runs before the selection is cleared.
            // It also drops the chat's draft and an operation aimed at it.
            self->recordDeletion(false);
            // The deletion should be on disk before the chat leaves the screen. If the save fails,
            // the chat stays selected and the failure is shown, although the service has deleted
            // it.
            failure = (co_await attempt(flushIn(self))).failure;
            if (!failure) {
                self->drafts_.erase(selected.id);
                self->selectedThread_.set(std::nullopt);
                self->chat_.set(std::nullopt);
                // Follows the clearing of selectedThread_; in the other order the observer would
                // file an empty draft for the deleted chat again.
                self->setDraft("");
                self->run_.set(std::nullopt);
                co_await loadThreadsIn(self, false);
            }
        }
    }
    if (failure && self->threadGeneration_ == t) self->handleFailure(failure, g);
    // threadGeneration_ is unchanged after a deletion, so this releases busy_ in that case too.
    if (self->isCurrent(g) && self->threadGeneration_ == t) self->busy_.set(false);
}

Task<void> AssistantSession::saveTemplate(UUID id, std::string name, std::string prompt, std::int64_t version) {
    return saveTemplateIn(shared_from_this(), id, std::move(name), std::move(prompt), version);
}

Task<void> AssistantSession::saveTemplateIn(Self self, UUID id, std::string name, std::string prompt,
                                            std::int64_t version) {
    // The template stores the present model and key, so these must be valid. No chat is involved,
    // and ownsChat() is not asked.
    if (!self->writable() || !self->selectionValid() || !self->token_ || self->busy_.get()) co_return;
    const UUID g = self->generation_;
    self->busy_.set(true);
    nlohmann::json body = nlohmann::json::object();
    for (const auto& [key, value] : self->selectionFields()) body[key] = value;
    body["scope"] = "personal";
    body["name"] = std::move(name);
    body["prompt"] = std::move(prompt);
    // Names the version the edit started from. The code template_version_conflict has its own
    // message, telling the user to refresh.
    body["expected_version"] = version;
    Attempt<AssistantAck> reply = co_await attempt(self->client_.assistant<AssistantAck>(
        "action-templates/" + segment(id), *self->token_, "PUT", jsonBytes(body)));
    if (reply.succeeded()) {
        // Reloads the first pages, so the list shows the template as the service stored it, not as
        // it was typed.
        if (self->isCurrent(g)) co_await loadActionsIn(self, false);
    } else {
        self->handleFailure(reply.failure, g);
    }
    // Just the session's generation counts here, since a change of chat has no bearing on a
    // template.
    if (self->isCurrent(g)) self->busy_.set(false);
}

}  // namespace orvan
