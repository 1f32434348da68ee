#pragma once

// The account's meeting translation defaults on the recordings service (live translation on or off, the target
// language, the model), the per-recording settings of the recording being captured, and translating a finished
// transcript as one batch. Every call needs a valid grant and a token first; failures give the fallbacks
// below and show nothing.
//
// A batch keeps its "operation_id" for its (recording, language) until the service answers it: a batch lost in
// transfer is sent again under the same id, so the service can tell it from a second, charged batch.
//
// Main loop only. Each operation runs in the object's own scope (the task returned waits for it), as does the
// delayed transcript reload; they end with the object.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "base/UUID.h"
#include "base/async/Clock.h"
#include "base/async/Executor.h"
#include "base/async/Task.h"
#include "base/async/TaskScope.h"
#include "recordings/controller/ServiceAccess.h"
#include "recordings/store/RecordingManifest.h"

namespace orvan {

class MeetingTranslation {
public:
    static constexpr const char* kDefaultModel = "claude-haiku-4-5-20251001";
    static constexpr const char* kFallbackLanguage = "en";
    static constexpr Duration kReloadAfter = std::chrono::seconds(3);

    struct Defaults {
        bool enabled = false;
        std::string targetLanguage = kFallbackLanguage;
        bool operator==(const Defaults&) const = default;
    };

    // What the controller lends.
    struct Hooks {
        // The recording being captured, if any.
        std::function<std::optional<RecordingManifest>()> activeRecording;
        // Whether the account's server library exists; the two below are asked only while it does.
        std::function<bool()> hasLibrary;
        // Opens or refreshes the recording's transcript window (not more, no anchor).
        std::function<Task<void>(UUID)> loadTranscript;
        // The watermark of the transcript window the library holds for the recording, if one.
        std::function<std::optional<std::int64_t>(UUID)> watermark;
    };

    MeetingTranslation(ServiceAccess access, Hooks hooks, Clock& clock, Executor& main);
    ~MeetingTranslation();
    MeetingTranslation(const MeetingTranslation&) = delete;
    MeetingTranslation& operator=(const MeetingTranslation&) = delete;

    // The model of the last defaults read; none until one was.
    const std::optional<std::string>& translationModel() const { return translationModel_; }

    // GET "meeting-settings": the effective defaults, remembering their model; (false, "en") on any failure.
    Task<Defaults> loadMeetingSettings();
    // For the recording being captured on the service: PUT "recordings/<id>/translation-settings" unless the
    // choice equals the defaults. A capture that has no service id yet keeps the choice until it has one.
    Task<void> saveTranslationSettings(bool enabled, std::string targetLanguage);
    // A recording changed: the choice kept for it is sent once its service id came.
    void recordingUpdated(const RecordingManifest& recording);
    // PUT "meeting-settings" under the revision just read.
    Task<bool> saveTranslationDefaults(bool enabled, std::string targetLanguage);
    // POST "recordings/<id>/translations/batch"; true when the service accepted it. With `makeDefault`, a
    // target other than the default language becomes the default. An accepted batch reloads the transcript
    // 3 s later.
    Task<bool> translate(UUID id, std::string target, bool makeDefault);

private:
    Task<Defaults> loadMeetingSettingsHere();
    Task<void> saveTranslationSettingsHere(bool enabled, std::string targetLanguage);
    Task<void> sendSettings(UUID serverID, bool enabled, std::string targetLanguage);
    Task<bool> saveTranslationDefaultsHere(bool enabled, std::string targetLanguage);
    Task<bool> translateHere(UUID id, std::string target, bool makeDefault);
    // Writes under the revision just read; a write refused because the revision moved on (409) reads it again
    // and writes once more. True when the service took the defaults.
    Task<bool> writeDefaults(std::string token, bool enabled, std::string targetLanguage);
    Task<void> reloadLater(UUID id);
    std::string model() const { return translationModel_.value_or(kDefaultModel); }

    ServiceAccess access_;
    Hooks hooks_;
    Clock& clock_;
    std::optional<std::string> translationModel_;
    std::map<std::pair<UUID, std::string>, UUID> operations_;  // batches not answered yet
    // The choice for a capture that had no service id yet.
    struct PendingSettings {
        UUID recording;
        bool enabled = false;
        std::string target;
    };
    std::optional<PendingSettings> pending_;
    TaskScope tasks_;  // last: its tasks end before the rest goes
};

}  // namespace orvan
