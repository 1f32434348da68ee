#pragma once

// What the recordings' rows, page and dialogs do to a recording: rename, delete, send its waiting audio,
// queue it for transcription or take it out, import a file as a new one, translate it, share it by a public
// link, open a chat about it, and the account's translation defaults and action templates they offer. Each
// refusal or failure sets the controller's notice or answers as said below. Main thread only; the tasks it hands
// out run on the main loop and hold the controller.

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/Observable.h"
#include "base/UUID.h"
#include "base/async/Task.h"
#include "recordings/meeting/MeetingPublicLink.h"

namespace orvan {

class ActionTemplates;

class RecordingOperations {
public:
    // The account's translation defaults: live translation on or off and the target ("en" and off on failure).
    struct TranslationDefaults {
        bool enabled = false;
        std::string targetLanguage;
        bool operator==(const TranslationDefaults&) const = default;
    };
    // How an import ended: imported (and being sent), or the notice it set; neither when a change of account
    // ended it quietly.
    struct ImportOutcome {
        bool imported = false;
        std::optional<std::string> notice;
        bool operator==(const ImportOutcome&) const = default;
    };

    virtual ~RecordingOperations() = default;

    // Renames a listed recording here and on the service, or one only on the account there; a refusal sets the
    // notice and answers false.
    virtual Task<bool> rename(UUID id, std::string title) = 0;
    // Deletes the recording here (and on the account too when asked); true when it was deleted on this computer
    // (or its delivered audio removed).
    virtual Task<bool> deleteRecording(UUID id, bool alsoOnAccount) = 0;
    // Sends the recording's waiting audio; every recording's that waits when none is named.
    virtual Task<void> sendAudio(std::optional<UUID> recordingID) = 0;
    // Puts the recording in, or takes it out of, the queue of recordings waiting to be transcribed.
    virtual Task<void> queueForTranscription(UUID id) = 0;
    virtual Task<void> removeFromQueue(UUID id) = 0;

    // Imports an audio or video file as a new recording of this computer, then starts sending it. It returns
    // once the audio is in the store; the caller decides on the returned outcome, never on whatever notice
    // stands when it ends.
    virtual Task<ImportOutcome> importAudio(std::filesystem::path file, std::optional<std::string> translateTo,
                                            std::optional<std::string> runAction) = 0;
    // Stops the running import of an audio file or of a video's sound.
    virtual void cancelImport() = 0;
    // The account's action templates (what an import may run once it is transcribed), none until signed in.
    virtual const ObservableValue<std::shared_ptr<ActionTemplates>>& actions() const = 0;

    // The account's translation defaults, read from the service.
    virtual Task<TranslationDefaults> loadMeetingSettings() = 0;
    // The account's defaults for this member; true when the service took them.
    virtual Task<bool> saveTranslationDefaults(bool enabled, std::string targetLanguage) = 0;
    // Translates a finished transcript as one batch; true when the service accepted it.
    virtual Task<bool> translate(UUID id, std::string target, bool makeDefault) = 0;

    // The recording's public reader link: read (none when it has none), made, turned off; they throw the
    // service's error.
    virtual Task<std::optional<MeetingPublicLink>> loadPublicLink(UUID recording) const = 0;
    virtual Task<MeetingPublicLink> createPublicLink(UUID recording) const = 0;
    virtual Task<void> turnOffPublicLink(UUID recording) const = 0;
    // The reader's address of a link's token; none for a token that is not well formed.
    virtual std::optional<std::string> publicLinkURL(std::string_view token) const = 0;
    // What the share panel says of a failed create (`creating`) or turn-off.
    static std::string publicLinkErrorText(std::exception_ptr error, bool creating);

    // The id of the chat that has the recording's transcript attached, or none (the notice says why).
    virtual Task<std::optional<std::string>> chatAboutRecording(UUID recording) = 0;
};

}  // namespace orvan
