/*
 * Carries out a passage's menu choices by leaving the decisions to TranscriptModel and the effects
 * to the hooks and the controller in RecordingsScreens. Menu and play each read the list of
 * recordings afresh, so neither relies on what the other saw.
 */
#include "recordings/screens/PassageActions.h"

#include "base/async/Spawn.h"
#include "recordings/controller/RecordingsShown.h"
#include "recordings/library/ServerLibrary.h"
#include "recordings/screens/RecordingsScreens.h"

namespace orvan {

namespace {

// Takes its arguments by value: a coroutine can outlive the caller's segment and typed text, and
// references to them would dangle after a suspension.
Task<void> renameSpeakerOn(std::shared_ptr<RecordingsShown> model, UUID recording, std::string binding,
                           std::string name) {
    // This own reference keeps the library alive across the await.
    std::shared_ptr<ServerLibrary> library = model->library().get();
    if (!library) co_return;
    co_await library->renameSpeaker(recording, std::move(binding), std::move(name), std::nullopt);
}

}  // namespace

TranscriptModel::PassageMenu PassageActions::menu(const ServerSegment& segment) const {
    return TranscriptModel::passageMenu(segment, recordingID_, screens_.shown->recordings().get());
}

void PassageActions::play(const ServerSegment& segment) const {
    const RecordingManifest* m = TranscriptModel::playableRecording(screens_.shown->recordings().get(), recordingID_);
    if (m && screens_.play) screens_.play(*m, segment.startSeconds);
}

void PassageActions::copy(const ServerSegment& segment) const {
    if (screens_.copyText) screens_.copyText(TranscriptModel::passageText(segment));
}

void PassageActions::renameSpeaker(const ServerSegment& segment, const std::string& typed) const {
    const std::optional<std::string> name = TranscriptModel::speakerNameToSend(typed);
    // All four are dereferenced below; when one is missing, the rename ends silently.
    if (!name || !recordingID_ || !segment.speakerBinding || !screens_.main) return;
    spawn(*screens_.main, renameSpeakerOn(screens_.shown, *recordingID_, *segment.speakerBinding, *name));
}

}  // namespace orvan
