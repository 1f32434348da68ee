#include "app/settings/AccountWindowSources.h"

#include "app/launch/LaunchServices.h"
#include "app/quit/QuitDecision.h"

namespace orvan {

namespace {

// Recording ids are UUID texts; one that is not names no recording here.
std::optional<UUID> recordingID(const std::string& text) { return UUID::parse(text); }

}  // namespace

AppSignOutSources::AppSignOutSources(QuitSources& quit, AccountConnections& connections, std::function<void()> signOut)
    : quit_(quit), connections_(connections), signOut_(std::move(signOut)) {}

std::optional<UUID> AppSignOutSources::activeRecordingID() const {
    const std::optional<std::string> active = quit_.activeRecordingId();
    return active ? recordingID(*active) : std::nullopt;
}

std::vector<SignOutRecording> AppSignOutSources::recordings() const {
    std::vector<SignOutRecording> out;
    for (const QuitSources::RecordingFacts& facts : quit_.recordings()) {
        const std::optional<UUID> id = recordingID(facts.id);
        if (!id) continue;
        SignOutRecording recording{.id = *id, .title = facts.title};
        recording.capture =
            facts.captureStopped ? SignOutRecording::Capture::stopped : SignOutRecording::Capture::recording;
        if (facts.waitsToUpload) recording.rangeIDs.push_back(UUID::nameBased(*id, "pending"));
        out.push_back(std::move(recording));
    }
    return out;
}

void AppSignOutSources::finishRecording(std::function<void()> finished) {
    if (!quit_.activeRecordingId()) {
        finished();
        return;
    }
    quit_.finishRecording();
    if (quit_.finishedRecordingSettled()) finished();
}

std::int64_t AppSignOutSources::localRunningFolderQuestions() const { return quit_.localRunning(); }

bool AppSignOutSources::folderWorkRunning() const { return quit_.folderWorkRunning(); }

bool AppSignOutSources::cloudClipboardEnabled() const { return connections_.cloudClipboardEnabled(); }

}  // namespace orvan
