/*
 * Translates the state of recordings and folder work into the terms the sign-out dialog uses.
 * Recording ids arrive as text and leave as UUIDs, so an id that does not parse drops out on the
 * way. Nothing is cached: each call asks the underlying objects again.
 */
#include "app/settings/AccountWindowSources.h"

#include "app/launch/LaunchServices.h"

namespace orvan {

namespace {

// Recording ids are UUID texts; one that is not names no recording here.
std::optional<UUID> recordingID(const std::string& text) { return UUID::parse(text); }

}  // namespace

AppSignOutSources::AppSignOutSources(RunningRecordings& recordings, FolderWork& folders,
                                     std::function<bool()> cloudClipboardEnabled, std::function<void()> signOut)
    : recordings_(recordings),
      folders_(folders),
      cloudClipboardEnabled_(std::move(cloudClipboardEnabled)),
      signOut_(std::move(signOut)) {}

std::optional<UUID> AppSignOutSources::activeRecordingID() const {
    const std::optional<std::string> active = recordings_.activeRecordingId();
    // An active recording whose id is not a UUID gives the same answer as no active recording.
    return active ? recordingID(*active) : std::nullopt;
}

std::vector<SignOutRecording> AppSignOutSources::recordings() const {
    std::vector<SignOutRecording> out;
    for (const RecordingFacts& facts : recordings_.recordings()) {
        const std::optional<UUID> id = recordingID(facts.id);
        if (!id) continue;
        SignOutRecording recording{.id = *id, .title = facts.title};
        recording.capture =
            facts.captureStopped ? SignOutRecording::Capture::stopped : SignOutRecording::Capture::recording;
        // The range id is derived from the recording's id, so repeated calls give the same
        // recording the same range. A recording that is not waiting keeps an empty list.
        if (facts.waitsToUpload) recording.rangeIDs.push_back(UUID::nameBased(*id, "pending"));
        out.push_back(std::move(recording));
    }
    return out;
}

void AppSignOutSources::finishRecording(std::function<void()> finished) {
    if (!recordings_.activeRecordingId()) {
        finished();
        return;
    }
    recordings_.finishRecording();
    if (recordings_.finishedRecordingSettled()) finished();
}

std::int64_t AppSignOutSources::localRunningFolderQuestions() const { return folders_.localRunning(); }

bool AppSignOutSources::folderWorkRunning() const { return folders_.folderWorkRunning(); }

// An empty function counts as off; calling it unchecked would throw.
bool AppSignOutSources::cloudClipboardEnabled() const { return cloudClipboardEnabled_ && cloudClipboardEnabled_(); }

}  // namespace orvan
