/*
 * Keeps the user's model choice on the service and runs translation batches as coroutines that
 * hold the object alive through a shared Self. startTask fixes the request bytes once in saved_;
 * sendSaved journals them, posts them, journals the receipt and has pollTask read the batch.
 * retryTask passes through reconcileTask before the same bytes may go out again. Tasks compare the
 * generation_ they began with after a wait, so a late reply does not overwrite newer state.
 * uncertain_ marks a request without a confirmed batch, and reconciled_ says that its standing is
 * known, which a resend requires.
 */
#include <regex>

#include <nlohmann/json.hpp>

#include "recordings/assistant/ModelPreference.h"
#include "base/async/Attempt.h"
#include "core/service/PathSegment.h"
#include "recordings/library/RecordingTranslation.h"
#include "recordings/service/ServiceError.h"

namespace orvan {

namespace {

// Sorts the failure by rethrowing it, so the pointer must not be null; the callers test it first.
bool isUnauthorized(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ServiceError& error) {
        return error.kind() == ServiceError::Kind::unauthorized;
    } catch (...) {
        return false;
    }
}

// A refusal for good: a 4xx answer other than 408 and 429.
bool isRefusal(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const AssistantFailure& error) {
        // 408 and 429 may pass on a later try, so they do not settle the request: 409 and 422 give
        // true, 429 and 500 give false.
        return error.status >= 400 && error.status <= 499 && error.status != 408 && error.status != 429;
    } catch (...) {
        // Another kind of exception, such as a failed journal write, carries no answer from the
        // service and so is no refusal.
        return false;
    }
}

constexpr std::string_view kPreference = "model-preferences/translation";

}  // namespace

// ---- the model choice ----

Task<void> RecordingTranslation::loadPreference() { return loadPreferenceTask(shared_from_this()); }

Task<void> RecordingTranslation::loadPreferenceTask(Self self) {
    self->credentialID_.reset();
    self->model_.clear();
    // The new version marks this load. If choiceVersion_ is replaced while the GET is out, the
    // reply or its failure notice is dropped rather than laid over the newer choice.
    self->choiceVersion_ = UUID::random();
    self->preferenceNotice_.reset();
    self->changed();
    if (!self->token_ || !self->allowed_) co_return;
    const UUID generation = self->generation_;
    const UUID version = self->choiceVersion_;
    ModelPreference preference;
    auto got =
        co_await attempt(self->client_.assistant<ModelPreference>(std::string(kPreference), *self->token_, "GET"));
    if (got.value) preference = std::move(*got.value);
    std::exception_ptr failure = got.failure;
    if (failure) {
        if (isUnauthorized(failure)) {
            // A refused token ends access whatever the choice is by now, so the generation is
            // checked here but not the version.
            if (self->isCurrent(generation)) self->revoke();
        } else if (self->isCurrent(generation) && self->choiceVersion_ == version) {
            self->preferenceNotice_ = std::string(Texts::loadFailed);
            self->changed();
        }
        co_return;
    }
    if (!self->isCurrent(generation) || self->choiceVersion_ != version) co_return;
    const auto& selection = preference.selection;
    // A selection that names an effort is not usable here, and one without a credential needs
    // hosted_. For example, {"model":"m1"} is taken when hosted_ is set and otherwise gives the
    // unavailableKeyed notice. A null selection without the "selection_unavailable" reason leaves
    // the choice empty with no notice.
    const bool usable = selection && !selection->effort && (self->hosted_ || selection->credentialId);
    if (usable) {
        self->setCredentialID(selection->credentialId);
        self->setModel(selection->model);
    } else if (selection || preference.reason == "selection_unavailable") {
        self->preferenceNotice_ = std::string(self->hosted_ ? Texts::unavailableHosted : Texts::unavailableKeyed);
        self->changed();
    }
}

Task<void> RecordingTranslation::rememberSelection() { return rememberTask(shared_from_this()); }

Task<void> RecordingTranslation::rememberTask(Self self) {
    if (!self->hosted_ && !self->credentialID_) co_return;
    if (self->model_.empty() || !self->token_) co_return;
    if (!self->isCurrent(self->generation_)) co_return;
    if (!self->allowed_ || self->busy_ || self->preferenceSaving_) co_return;
    const UUID generation = self->generation_;
    const UUID version = self->choiceVersion_;
    self->preferenceSaving_ = true;
    self->changed();
    // The body is built before the wait, so a choice changed while the PUT is out does not alter
    // what is saved.
    Bytes body = ModelPreference::body(self->credentialID_, self->model_);
    std::exception_ptr failure = (co_await attempt(self->client_.assistant<ModelPreference>(
                                      std::string(kPreference), *self->token_, "PUT", std::move(body))))
                                     .failure;
    if (failure && isUnauthorized(failure)) {
        if (self->isCurrent(generation)) self->revoke();
        co_return;
    }
    if (self->isCurrent(generation) && self->choiceVersion_ == version)
        self->preferenceNotice_ = std::string(failure ? Texts::saveFailed : Texts::remembered);
    // The flag belongs to the request rather than to the choice, so it is cleared even if the
    // version has changed and the notice above was withheld.
    if (self->isCurrent(generation)) self->preferenceSaving_ = false;
    self->changed();
}

// With hosted providers the model name alone is matched, and an absent callable or textTranslation
// counts as yes. With a key, the chosen credential must be configured and the model must belong to
// that key's provider; those two flags are not read then.
bool RecordingTranslation::selectionAccepted(const Providers& providers) const {
    if (providers.hosted) {
        return std::any_of(providers.models.begin(), providers.models.end(), [this](const ProviderModel& m) {
            return m.model == model_ && !m.hidden && m.callable.value_or(true) && m.textTranslation.value_or(true);
        });
    }
    if (!credentialID_) return false;
    auto key = std::find_if(providers.keys.begin(), providers.keys.end(),
                            [this](const ProviderKey& k) { return k.id == *credentialID_ && k.configured; });
    // The lambda below reads through key, so the end iterator has to be ruled out first.
    if (key == providers.keys.end()) return false;
    return std::any_of(providers.models.begin(), providers.models.end(), [this, &key](const ProviderModel& m) {
        return m.provider == key->provider && m.model == model_ && !m.hidden;
    });
}

// ---- batch runs ----

bool RecordingTranslation::acceptsLanguage(std::string_view tag) {
    // The pattern is compiled once. The length is tested before matching, which keeps long input
    // away from the regex. "de-CH" passes; "de-" fails because a hyphen must be followed by one to
    // eight letters or digits.
    static const std::regex pattern("^[A-Za-z]{2,8}(?:-[A-Za-z0-9]{1,8})*$");
    return tag.size() <= maxLanguageLength && std::regex_match(tag.begin(), tag.end(), pattern);
}

Task<void> RecordingTranslation::start(std::int64_t watermark, Providers providers) {
    return startTask(shared_from_this(), watermark, std::move(providers));
}

Task<void> RecordingTranslation::startTask(Self self, std::int64_t watermark, Providers providers) {
    if (!self->canStart() || !self->recordingID_ || !self->grant_) co_return;
    if (!self->selectionAccepted(providers) || !acceptsLanguage(self->language_)) co_return;
    const UUID generation = self->generation_;
    // Made once per start and written into the body, so a resend carries the same operation and a
    // lookup can find a request whose reply was lost.
    const UUID operation = UUID::random();
    Bytes body;
    // dump() throws on text that is not valid UTF-8. The body is therefore finished before batch_
    // and saved_ are replaced.
    try {
        nlohmann::json json = {{"operation_id", operation.uppercase()},
                               {"expected_watermark", watermark},
                               {"target_language", self->language_},
                               {"model", self->model_}};
        if (!providers.hosted && self->credentialID_) json["credential_id"] = self->credentialID_->uppercase();
        body = toBytes(json.dump());
    } catch (...) {
        self->fail(std::current_exception(), generation);
        co_return;
    }
    self->batch_.reset();
    self->saved_ =
        TranslationSaved{self->grant_->identity, *self->recordingID_, operation, std::move(body), std::nullopt, false};
    self->changed();
    co_await sendSaved(self);
}

Task<void> RecordingTranslation::sendSaved(Self self) {
    if (!self->token_ || !self->saved_ || self->busy_) co_return;
    const UUID generation = self->generation_;
    if (!self->isCurrent(generation)) co_return;
    self->busy_ = true;
    self->reconciled_ = false;
    self->changed();
    // Clears busy_ on each way out of the coroutine, early returns included. After a change of
    // generation it leaves the flag alone. Its references point into the coroutine frame, to
    // objects that are destroyed after it.
    struct Idle {
        Self& self;
        const UUID& generation;
        ~Idle() {
            if (self && self->isCurrent(generation)) {
                self->busy_ = false;
                self->changed();
            }
        }
    } idle{self, generation};

    // A copy, because saved_ can be replaced during the waits below; the receipt must be joined to
    // the record that was sent.
    TranslationSaved record = *self->saved_;
    std::optional<TranslationReceipt> receipt;
    std::exception_ptr failure;
    try {  // the request saved, sent and its receipt kept fail as one
        // The journal comes before the request: if the process ends after the POST, the next start
        // still has the operation id to look up and the bytes to resend.
        if (self->journal_) co_await self->journal_->save(record);
        if (!self->isCurrent(generation)) co_return;
        receipt = co_await self->client_.assistant<TranslationReceipt>(
            recordingSubpath(record.recordingID, "/translations/batch"), *self->token_,
            "POST", record.body);
        if (!self->isCurrent(generation)) co_return;
        record.batchID = receipt->id;
        record.rejected = false;  // the service took the request after all
        // Memory learns of the batch before the second write, so if that write fails the batch id
        // is still in saved_, with the run marked uncertain_.
        self->saved_ = record;
        if (self->journal_) co_await self->journal_->save(record);
    } catch (...) {
        // co_await is not allowed inside a catch handler, so the exception is carried out and
        // dealt with below.
        failure = std::current_exception();
    }
    if (failure) {
        if (!self->isCurrent(generation)) co_return;
        // A 500 or a lost reply can follow a request that the service did accept, so the record
        // stays and reconciled_ remains false until a lookup or a refusal settles it.
        self->uncertain_ = true;
        self->reconciled_ = false;
        if (isRefusal(failure)) {
            record.rejected = true;
            self->saved_ = record;
            if (self->journal_) {
                try {
                    // A failure to store the mark is dropped, which keeps the service's refusal as
                    // the reported error.
                    co_await self->journal_->save(record);
                } catch (...) {}
            }
            if (!self->isCurrent(generation)) co_return;
            self->reconciled_ = true;
        }
        self->fail(failure, generation);
        self->changed();
        co_return;
    }
    if (!self->isCurrent(generation)) co_return;
    self->uncertain_ = false;
    self->error_.reset();
    self->changed();
    co_await pollTask(self, false);
    // The read may have failed or left another batch in place, so the run counts as reconciled
    // once batch_ is the one the receipt named.
    if (self->isCurrent(generation) && self->batch_ && self->batch_->id == receipt->id) {
        self->reconciled_ = true;
        self->changed();
    }
}

Task<void> RecordingTranslation::poll(bool stream) { return pollTask(shared_from_this(), stream); }

Task<void> RecordingTranslation::pollTask(Self self, bool stream) {
    if (!self->token_ || !self->saved_ || !self->saved_->batchID) co_return;
    const UUID generation = self->generation_;
    const std::string path = "translation-batches/" + self->saved_->batchID->uppercase();
    std::exception_ptr failure;
    if (!stream) {
        try {  // the batch read and published fail as one
            TranslationBatch batch = co_await self->client_.assistant<TranslationBatch>(path, *self->token_, "GET");
            if (self->isCurrent(generation)) {
                self->batch_ = std::move(batch);
                self->changed();
            }
        } catch (...) {
            failure = std::current_exception();
        }
    } else {
        try {  // every state of the stream awaited in turn, and the first failure ends the follow
            AsyncStream<TranslationBatch> states =
                self->client_.assistantStream<TranslationBatch>(path + "/events", *self->token_);
            while (auto state = co_await states.next()) {
                if (!self->isCurrent(generation)) co_return;
                // Read before the state is moved into batch_ on the next line.
                const bool pending = state->pending();
                self->batch_ = std::move(*state);
                // A state from the stream also replaces a delay that earlier failures had
                // lengthened; a plain read that succeeds leaves the delay as it is.
                self->pollDelay_ = streamPollDelay;
                self->changed();
                // An ended batch stops the follow without waiting for the service to close the
                // stream.
                if (!pending) break;
            }
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure && self->isCurrent(generation)) {
        self->backOff();
        self->fail(failure, generation);
        self->changed();
    }
}

Task<void> RecordingTranslation::retry() { return retryTask(shared_from_this()); }

Task<void> RecordingTranslation::retryTask(Self self) {
    if (!self->uncertain_) co_return;
    co_await reconcileTask(self);
    // If the lookup found the batch, uncertain_ is off and nothing is sent. If it could not settle
    // the question, reconciled_ is off and the bytes wait for another retry.
    if (self->uncertain_ && self->reconciled_ && self->allowed_) co_await sendSaved(self);
}

Task<void> RecordingTranslation::dismissRejected() { return dismissTask(shared_from_this()); }

Task<void> RecordingTranslation::dismissTask(Self self) {
    // A refused record that names a batch was taken after all: it is followed, not dismissed.
    if (!self->saved_ || !self->saved_->rejected || self->saved_->batchID) co_return;
    if (!self->recordingID_) co_return;
    const UUID generation = self->generation_;
    if (!self->isCurrent(generation) || self->busy_) co_return;
    if (self->journal_) {
        // The journal is cleared before memory. If that fails, the refused record stays visible
        // and can be dismissed again, instead of vanishing here and returning from the journal
        // later.
        std::exception_ptr failure = (co_await attempt(self->journal_->clear(*self->recordingID_))).failure;
        if (failure) {
            self->fail(failure, generation);
            co_return;
        }
    }
    if (!self->isCurrent(generation)) co_return;
    self->saved_.reset();
    self->batch_.reset();
    self->uncertain_ = false;
    self->reconciled_ = true;
    self->error_.reset();
    self->changed();
}

Task<void> RecordingTranslation::cancel() { return cancelTask(shared_from_this()); }

Task<void> RecordingTranslation::cancelTask(Self self) {
    if (!self->token_ || !self->saved_ || !self->saved_->batchID || self->busy_) co_return;
    const UUID generation = self->generation_;
    self->busy_ = true;
    self->changed();
    std::exception_ptr failure = (co_await attempt(self->client_.assistant<TranslationCancelled>(
                                      "translation-batches/" + self->saved_->batchID->uppercase() + "/cancel",
                                      *self->token_, "POST")))
                                     .failure;
    if (failure) {
        self->fail(failure, generation);
    } else {
        if (!self->isCurrent(generation)) co_return;
        // busy_ is dropped before the read, which fetches the batch's state after the
        // cancellation; the cancel reply itself is not kept.
        self->busy_ = false;
        self->changed();
        co_await pollTask(self, false);
    }
    if (self->isCurrent(generation)) self->busy_ = false;
    self->changed();
}

}  // namespace orvan
