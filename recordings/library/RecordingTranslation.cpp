/*
 * Holds the account, recording and choice state of a translation and brings it in line with the
 * service when a recording is opened. open() checks the account, loads the journal record and
 * hands over to reconcileTask(), which finds the batch of an earlier request and polls it; the
 * saved model choice is loaded last. generation_ ties these steps together: renewing it makes
 * operations that are still waiting stop at their next isCurrent() check. Until reconciliation has
 * settled, canStart() stays false.
 */
#include "recordings/library/RecordingTranslation.h"

#include "recordings/assistant/AssistantAccountRecords.h"
#include "recordings/assistant/ProviderSettings.h"
#include "recordings/service/ServiceError.h"

namespace orvan {

std::string RecordingTranslation::Texts::failed(std::string_view code) {
    return "Translation could not finish (" + std::string(code) + ").";
}

// Copies the three values, so a later change in the settings does not reach a check already under
// way.
RecordingTranslation::Providers RecordingTranslation::Providers::of(ProviderSettings& settings) {
    return Providers{settings.hosted().get(), settings.keys().get(), settings.models().get()};
}

std::shared_ptr<RecordingTranslation> RecordingTranslation::create(ServiceClient client, Clock& clock) {
    return std::make_shared<RecordingTranslation>(std::move(client), clock);
}

RecordingTranslation::RecordingTranslation(ServiceClient client, Clock& clock)
    : client_(std::move(client)), clock_(clock) {}

// The renewed choiceVersion_ tells an open() still in progress that the user has chosen, so it
// does not go on to load the saved preference.
void RecordingTranslation::setCredentialID(std::optional<UUID> id) {
    credentialID_ = id;
    choiceVersion_ = UUID::random();
    changed();
}

void RecordingTranslation::setModel(std::string model) {
    model_ = std::move(model);
    choiceVersion_ = UUID::random();
    changed();
}

// Leaves choiceVersion_ alone, so a language change does not keep open() from loading the
// preference.
void RecordingTranslation::setLanguage(std::string language) {
    language_ = std::move(language);
    changed();
}

void RecordingTranslation::setHosted(bool hosted) {
    hosted_ = hosted;
    changed();
}

// Validity is tested against the clock on every call: an operation can stop being current because
// the grant ran out, with the generation unchanged.
bool RecordingTranslation::isCurrent(const UUID& generation) const {
    return generation == generation_ && grant_ && grant_->permits(clock_.wallNow()) && token_;
}

// An uncertain request or a pending batch blocks a new one, so a recording is not sent twice while
// the outcome of the first request is open.
bool RecordingTranslation::canStart() const {
    return allowed_ && reconciled_ && !uncertain_ && !busy_ && !(batch_ && batch_->pending()) && isCurrent(generation_);
}

void RecordingTranslation::activate(AccessGrant grant, std::string token, std::shared_ptr<RecordingStore> store) {
    // A renewed grant for the same identity and token only replaces the grant. The generation,
    // batch and journal stay, so running operations go on, and `store` is not used. A different
    // token takes the full reset below, even for the same user.
    if (grant_ && grant_->identity.sameIDs(grant.identity) && token_ && *token_ == token) {
        grant_ = std::move(grant);
        changed();
        return;
    }
    clear();
    grant_ = std::move(grant);
    token_ = std::move(token);
    // Without a store there is no journal: open() then skips the load.
    if (store) journal_.emplace(std::move(store));
    changed();
}

// The new generation cuts off operations that are still waiting, so their results cannot refill
// the emptied fields. hosted_ and pollDelay_ keep their values.
void RecordingTranslation::clear() {
    generation_ = UUID::random();
    grant_.reset();
    token_.reset();
    journal_.reset();
    saved_.reset();
    recordingID_.reset();
    batch_.reset();
    busy_ = reconciled_ = uncertain_ = allowed_ = false;
    error_.reset();
    preferenceNotice_.reset();
    preferenceSaving_ = false;
    credentialID_.reset();
    choiceVersion_ = UUID::random();
    model_.clear();
    language_.clear();
    changed();
}

// Clears first, so the callback finds the store already empty.
void RecordingTranslation::revoke() {
    clear();
    if (onAccessRevoked_) onAccessRevoked_();
}

void RecordingTranslation::fail(std::exception_ptr error, const UUID& generation) {
    // A failure from an operation that is no longer current must not put its message on the
    // recording now shown.
    if (!isCurrent(generation)) return;
    try {
        std::rethrow_exception(error);
    } catch (const ServiceError& failure) {
        if (failure.kind() == ServiceError::Kind::unauthorized) {
            revoke();
            // Returns without setting a message: clear() has already notified, and the emptied
            // store should show no error.
            return;
        }
        error_ = std::string(Texts::connection);
    } catch (const AssistantFailure& failure) {
        const std::string& code = failure.code;
        if (code == "snapshot_changed") error_ = std::string(Texts::snapshotChanged);
        else if (code == "translation_batch_too_large") error_ = std::string(Texts::batchTooLarge);
        else if (code == "subscription_read_only") error_ = std::string(Texts::readOnly);
        else if (code == "operation_not_found") error_ = std::string(Texts::operationNotFound);
        else error_ = Texts::failed(code);
        // The recording is gone from the service, so its batch and record are dropped and starting
        // is barred. Only memory is changed here; the message set above stays.
        if (code == "recording_not_found" || code == "recording_deleted") {
            batch_.reset();
            allowed_ = false;
            saved_.reset();
            uncertain_ = false;
        }
    } catch (...) {
        error_ = std::string(Texts::connection);
    }
    changed();
}

Task<void> RecordingTranslation::open(UUID recording) { return openTask(shared_from_this(), recording); }

// Takes the shared pointer by value, which keeps the object alive across the waits. Without a
// token or grant it ends without an error.
Task<void> RecordingTranslation::openTask(Self self, UUID recording) {
    if (!self->token_ || !self->grant_) co_return;
    // Reopening the same recording keeps the generation, batch and choice. For another one the new
    // generation stops the old recording's operations, which is why busy_ is lowered here as well.
    if (self->recordingID_ != recording) {
        self->generation_ = UUID::random();
        self->recordingID_ = recording;
        self->saved_.reset();
        self->batch_.reset();
        self->error_.reset();
        self->credentialID_.reset();
        self->model_.clear();
        self->choiceVersion_ = UUID::random();
        self->language_.clear();
        self->busy_ = false;
    }
    // Captured after the possible renewal above; taken earlier, it would make this operation stop
    // itself.
    const UUID generation = self->generation_;
    const UUID version = self->choiceVersion_;
    self->reconciled_ = false;
    self->allowed_ = false;
    self->changed();

    AssistantAccount account;
    try {
        account = co_await self->client_.assistant<AssistantAccount>("me", *self->token_, "GET");
    } catch (...) {
        self->fail(std::current_exception(), generation);
        co_return;
    }
    if (!self->isCurrent(generation)) co_return;
    // An account other than the grant's ends the opening without a message. allowed_ and
    // reconciled_ are still false, so nothing can start.
    if (account.userId != self->grant_->identity.userID || account.workspaceId != self->grant_->identity.workspaceID)
        co_return;
    // A feature missing from the map counts as off, and a read-only account may not translate even
    // with it on.
    auto feature = account.features.find("translation");
    self->allowed_ = feature != account.features.end() && feature->second && !account.readOnly;
    self->changed();

    if (self->journal_) {
        std::optional<TranslationSaved> loaded;
        try {
            loaded = co_await self->journal_->load(recording);
        } catch (...) {
            self->fail(std::current_exception(), generation);
            co_return;
        }
        if (!self->isCurrent(generation)) co_return;
        self->saved_ = std::move(loaded);
    }
    co_await reconcileTask(self);
    if (self->isCurrent(generation) && self->choiceVersion_ == version) co_await loadPreferenceTask(self);
}

Task<void> RecordingTranslation::reconcile() { return reconcileTask(shared_from_this()); }

// Settles what became of the recorded request. There are four ways through: no record, a known
// batch, a refused request, and a request whose outcome must be asked for by operation id.
Task<void> RecordingTranslation::reconcileTask(Self self) {
    if (!self->token_) co_return;
    const UUID generation = self->generation_;
    self->reconciled_ = false;
    // Polling may end without a batch or with another one. reconciled_ becomes true only when the
    // batch shown is the one the record names; otherwise canStart() stays false.
    auto finished = [&self, &generation](const std::optional<UUID>& batchID) {
        if (!self->isCurrent(generation)) return;
        const std::optional<UUID> shown = self->batch_ ? std::optional<UUID>(self->batch_->id) : std::nullopt;
        self->reconciled_ = shown == batchID;
        self->changed();
    };
    if (!self->saved_) {
        self->reconciled_ = true;
        self->changed();
        co_return;
    }
    // A record that names its batch is followed, refused or not: its request reached the service.
    if (self->saved_->batchID) {
        if (!self->isCurrent(generation)) co_return;
        const std::optional<UUID> batchID = self->saved_->batchID;
        self->uncertain_ = false;
        self->changed();
        co_await pollTask(self, false);
        finished(batchID);
        co_return;
    }
    // A refused request without a batch is settled but still uncertain, which keeps canStart()
    // false while the record exists.
    if (self->saved_->rejected) {
        self->reconciled_ = true;
        self->uncertain_ = true;
        self->changed();
        co_return;
    }
    // Works on a copy, because saved_ can be replaced or reset during the waits.
    TranslationSaved record = *self->saved_;
    std::exception_ptr failure;
    try {  // the receipt read and saved fail as one
        const TranslationReceipt receipt = co_await self->client_.assistant<TranslationReceipt>(
            "translation-operations/" + record.operationID.uppercase(), *self->token_, "GET");
        if (!self->isCurrent(generation)) co_return;
        record.batchID = receipt.id;
        // Set before the journal write, so if that write fails, a later reconcile() already knows
        // the batch and polls it directly.
        self->saved_ = record;
        if (self->journal_) co_await self->journal_->save(record);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        bool unknown = false;
        try {
            std::rethrow_exception(failure);
        } catch (const AssistantFailure& error) {
            unknown = error.code == "operation_not_found";
        } catch (...) {}
        // operation_not_found is an answer, not an interruption: the service does not know the
        // request, so reconciliation is complete but the record stays uncertain. After other
        // failures reconciled_ stays false and the lookup can be repeated.
        if (unknown) {
            if (self->isCurrent(generation)) {
                // Both flags are set before fail(), so its notification shows them together with
                // the message.
                self->uncertain_ = true;
                self->reconciled_ = true;
                self->fail(failure, generation);
                self->changed();
            }
        } else {
            self->fail(failure, generation);
        }
        co_return;
    }
    if (!self->isCurrent(generation)) co_return;
    self->uncertain_ = false;
    self->changed();
    co_await pollTask(self, false);
    finished(record.batchID);
}

}  // namespace orvan
