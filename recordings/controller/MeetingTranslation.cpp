/*
 * Reads and writes the account's translation defaults, sends the choice made for a running
 * capture, and posts translation batches. The public operations start their "Here" coroutine in
 * the object's scope and return a task that waits for it; inside, those coroutines await each
 * other directly. Reading the defaults also stores the model that later requests name. Two things
 * outlive a call: a choice waiting for its recording's service id, and the operation ids of
 * unanswered batches. Tokens and hooks are asked for again after a wait, because the grant or the
 * library may have gone meanwhile.
 */
#include "recordings/controller/MeetingTranslation.h"

#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "base/async/Attempt.h"
#include "base/async/Cancellation.h"
#include "base/async/Sleep.h"
#include "core/service/PathSegment.h"
#include "recordings/service/ServiceError.h"

namespace orvan {

namespace {

// GET "meeting-settings" as the defaults: {"effective": {"enabled", "target_language", "model"}}.
struct MeetingSettings {
    bool enabled = false;
    std::string targetLanguage;
    std::string model;
};

void from_json(const nlohmann::json& json, MeetingSettings& settings) {
    // Read outside the try: an error about "effective" itself already names the right key, while
    // errors about the fields inside get it as a prefix.
    const nlohmann::json& effective = jsonRequire<nlohmann::json>(json, "effective");
    try {
        settings.enabled = jsonRequire<bool>(effective, "enabled");
        settings.targetLanguage = jsonRequire<std::string>(effective, "target_language");
        settings.model = jsonRequire<std::string>(effective, "model");
    } catch (const JsonError& error) {
        throw error.prefixedWithKey("effective");
    }
}

// GET "meeting-settings" as the revision a write of the defaults expects.
struct Current {
    std::int64_t revision = 0;
};

// Kept apart from MeetingSettings though both read the same reply, so a write needs only the
// revision and a read of the defaults doesn't need one.
void from_json(const nlohmann::json& json, Current& current) {
    current.revision = jsonRequire<std::int64_t>(json, "revision");
}

// The reply of a write: any JSON object (an empty body reads as one).
struct Ack {};

void from_json(const nlohmann::json& json, Ack&) {
    requireJsonObject(json);
}

// The reply of an accepted batch: {"id": a UUID}.
struct Receipt {
    UUID id;
};

void from_json(const nlohmann::json& json, Receipt& receipt) { receipt.id = requireUUID(json, "id"); }

Bytes bodyOf(const nlohmann::json& json) { return toBytes(json.dump()); }

// Whether the service answered: any HTTP reply, refused or not, or a 2xx body that did not read. A failed
// transfer, or an answer that was not HTTP, leaves open whether the service took the request.
bool answered(std::exception_ptr failure) {
    // The exception is thrown again only to sort it by type.
    try {
        std::rethrow_exception(failure);
    } catch (const AssistantFailure&) {
        return true;
    } catch (const ServiceError& error) {
        // A ServiceError of the kind unavailable is the one that counts as no answer.
        return error.kind() != ServiceError::Kind::unavailable;
    } catch (const JsonError&) {
        return true;
    } catch (...) {
        // Anything unknown counts as unanswered. That is the careful choice: the operation id is
        // kept, and a repeat can still be recognised.
        return false;
    }
}

}  // namespace

MeetingTranslation::MeetingTranslation(ServiceAccess access, Hooks hooks, Clock& clock, Executor& main)
    : access_(std::move(access)), hooks_(std::move(hooks)), clock_(clock), tasks_(main) {}

MeetingTranslation::~MeetingTranslation() = default;

Task<MeetingTranslation::Defaults> MeetingTranslation::loadMeetingSettings() {
    return tasks_.spawn(loadMeetingSettingsHere()).value();
}

Task<MeetingTranslation::Defaults> MeetingTranslation::loadMeetingSettingsHere() {
    auto token = access_.admittedToken();
    if (!token || !access_.service) co_return Defaults{};
    Attempt<MeetingSettings> settings = co_await attemptUnlessCancelled(
        access_.service().assistant<MeetingSettings>("meeting-settings", *token, "GET"));
    if (!settings.succeeded()) co_return Defaults{};
    // Set only after a successful read, so a failed one leaves the earlier model in use; before
    // the first success, model() gives kDefaultModel.
    translationModel_ = settings.value->model;
    co_return Defaults{settings.value->enabled, settings.value->targetLanguage};
}

Task<void> MeetingTranslation::saveTranslationSettings(bool enabled, std::string targetLanguage) {
    return tasks_.spawn(saveTranslationSettingsHere(enabled, std::move(targetLanguage))).value();
}

Task<void> MeetingTranslation::saveTranslationSettingsHere(bool enabled, std::string targetLanguage) {
    if (!access_.admittedToken()) co_return;
    auto active = hooks_.activeRecording ? hooks_.activeRecording() : std::nullopt;
    if (!active) co_return;
    if (!active->serverRecordingID) {
        // There is one slot, under the local recording id: a later choice replaces the one
        // waiting.
        pending_ = PendingSettings{active->id, enabled, std::move(targetLanguage)};
        co_return;
    }
    // Drops an older waiting choice, which recordingUpdated would otherwise send after this newer
    // one.
    pending_.reset();
    co_await sendSettings(*active->serverRecordingID, enabled, std::move(targetLanguage));
}

void MeetingTranslation::recordingUpdated(const RecordingManifest& recording) {
    // Updates of other recordings, or of this one while it has no service id, leave the choice
    // waiting.
    if (!pending_ || pending_->recording != recording.id || !recording.serverRecordingID) return;
    PendingSettings kept = std::move(*pending_);
    // Emptied before the send starts, so the next update of the same recording doesn't send the
    // choice again.
    pending_.reset();
    tasks_.spawn(sendSettings(*recording.serverRecordingID, kept.enabled, std::move(kept.target)));
}

Task<void> MeetingTranslation::sendSettings(UUID serverID, bool enabled, std::string targetLanguage) {
    if (!access_.admittedToken()) co_return;
    // Gives the values to compare with and also refreshes the model that goes into the body below.
    const Defaults defaults = co_await loadMeetingSettingsHere();
    if (enabled == defaults.enabled && targetLanguage == defaults.targetLanguage) co_return;
    // Taken anew, since the first check was made before the wait for the defaults.
    auto token = access_.admittedToken();
    if (!token || !access_.service) co_return;
    nlohmann::json body = {{"enabled", enabled}, {"target_language", targetLanguage}, {"model", model()}};
    // Not reported, not retried.
    co_await failureDropped(access_.service().assistant<Ack>(
        recordingSubpath(serverID, "/translation-settings"), *token, "PUT", bodyOf(body)));
}

Task<bool> MeetingTranslation::saveTranslationDefaults(bool enabled, std::string targetLanguage) {
    return tasks_.spawn(saveTranslationDefaultsHere(enabled, std::move(targetLanguage))).value();
}

Task<bool> MeetingTranslation::saveTranslationDefaultsHere(bool enabled, std::string targetLanguage) {
    auto token = access_.admittedToken();
    if (!token) co_return false;
    co_return co_await writeDefaults(*token, enabled, std::move(targetLanguage));
}

Task<bool> MeetingTranslation::writeDefaults(std::string token, bool enabled, std::string targetLanguage) {
    ServiceClient service = access_.service();
    // Two rounds at most. If revision 7 was read but another write made it 8, the PUT gets a 409,
    // and the second round reads 8 and writes under that.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {  // a catch of its own: a taken revision is told apart by the error's status
            const Current current = co_await service.assistant<Current>("meeting-settings", token, "GET");
            // The model of the last defaults read, not read again here.
            nlohmann::json body = {{"enabled", enabled},
                                   {"target_language", targetLanguage},
                                   {"model", model()},
                                   {"expected_revision", current.revision},
                                   {"apply_to_everyone", false}};
            co_await service.assistant<Ack>("meeting-settings", token, "PUT", bodyOf(body));
            co_return true;
        } catch (const CancellationError&) {
            // Caught ahead of the other handlers, so that a cancelled task stays cancelled instead
            // of reporting a plain false.
            throw;
        } catch (const AssistantFailure& failure) {
            // Another write took the revision first: read it again and write once more.
            if (failure.status != 409) co_return false;
        } catch (const std::exception&) {
            co_return false;
        }
    }
    // Reached only when both rounds ended in a 409; every other outcome has returned or thrown by
    // now.
    co_return false;
}

Task<bool> MeetingTranslation::translate(UUID id, std::string target, bool makeDefault) {
    return tasks_.spawn(translateHere(id, std::move(target), makeDefault)).value();
}

Task<bool> MeetingTranslation::translateHere(UUID id, std::string target, bool makeDefault) {
    if (!access_.admittedToken()) co_return false;
    // Stays 0 when there is no library or it holds no window for the recording.
    std::int64_t watermark = 0;
    if (hooks_.hasLibrary && hooks_.hasLibrary()) {
        // Loaded first, so that the watermark comes from a refreshed window. The library is asked
        // for again afterwards, as it may have gone during the load.
        if (hooks_.loadTranscript) co_await hooks_.loadTranscript(id);
        if (hooks_.hasLibrary() && hooks_.watermark) watermark = hooks_.watermark(id).value_or(0);
    }
    const Defaults defaults = co_await loadMeetingSettingsHere();
    auto token = access_.admittedToken();
    if (!token) co_return false;

    // The language is part of the key: batches into "de" and "fr" for one recording have separate
    // ids.
    const auto key = std::make_pair(id, target);
    auto pending = operations_.find(key);
    // An id still here belongs to a batch without an answer, so this request reuses it instead of
    // making a new one.
    if (pending == operations_.end()) pending = operations_.emplace(key, UUID::random()).first;
    // Copied, because the map may change while the request is on its way.
    const UUID operation = pending->second;
    // Keys in sorted order, as the object keeps them.
    nlohmann::json body = {{"expected_watermark", watermark},
                           {"model", model()},
                           {"operation_id", operation.uppercase()},
                           {"target_language", target}};
    // Nothing was sent, so the id stays for the next try.
    if (!access_.service) co_return false;
    const std::exception_ptr failure =
        (co_await attemptUnlessCancelled(access_.service().assistant<Receipt>(
             recordingSubpath(id, "/translations/batch"), *token, "POST", bodyOf(body))))
            .failure;
    // The id is let go once the service answered; a batch lost on the way goes again under it.
    if (!failure || answered(failure)) {
        // Looked up again and compared: two overlapping calls can share an id, and after the first
        // answer removed it, a newer call may have put another under the same key. That one must
        // stay.
        auto it = operations_.find(key);
        if (it != operations_.end() && it->second == operation) operations_.erase(it);
    }
    // A refused batch has given up its id above, so trying again counts as a new batch.
    if (failure) co_return false;

    // With "en" as the default, a batch into "de" writes (true, "de"), which also turns live
    // translation on; a batch into "en" writes nothing. The result is ignored, as the batch itself
    // was accepted.
    if (makeDefault && target != defaults.targetLanguage) co_await writeDefaults(*token, true, target);
    // Started on its own, so the caller has its answer without waiting for the delay.
    tasks_.spawn(reloadLater(id));
    co_return true;
}

Task<void> MeetingTranslation::reloadLater(UUID id) {
    co_await sleepFor(clock_, kReloadAfter);
    // All hooks are checked after the sleep, since the library may have closed in those seconds.
    if (hooks_.hasLibrary && hooks_.hasLibrary() && hooks_.loadTranscript) co_await hooks_.loadTranscript(id);
}

}  // namespace orvan
