/*
 * Binds the recording dialogs to the recordings controller by returning sets of callbacks and
 * values. The button callbacks share ownership of the controller, and those that send, queue or
 * refresh spawn a task through the main executor's ref. Steps within the window, such as closing
 * the overlay, are passed through from `place`.
 */
#include "recordings/dialogs/ControllerDialogs.h"

#include "base/async/Spawn.h"
#include "recordings/controller/RecordingsModel.h"
#include "recordings/library/ServerLibrary.h"

namespace orvan {

DeleteFromComputerModel::Hooks deleteHooks(std::shared_ptr<RecordingsModel> model, DialogPlace place) {
    DeleteFromComputerModel::Hooks hooks;
    // Reads the list at the time of the call, not when the hooks are made.
    hooks.recordings = [model] { return *model->recordings; };
    // Hands back what the controller returns instead of spawning it, so the caller can act on the
    // outcome.
    hooks.deleteRecording = [model](UUID id, bool alsoOnService) { return model->deleteRecording(id, alsoOnService); };
    hooks.close = place.closeOverlay;
    hooks.showHome = place.showHome;
    return hooks;
}

RecoverUploadsInput recoverUploadsInput(const RecordingsModel& model) {
    RecoverUploadsInput input;
    input.recordings = *model.recordings;
    input.activeID = *model.activeID;
    input.sending = *model.sending;
    // Captures the controller by reference, unlike the button callbacks: the input must not
    // outlive `model`.
    input.uploadProgress = [&model](const RecordingManifest& m) { return model.uploadProgress(m); };
    return input;
}

RecoverUploadsPanel::Actions recoverUploadsActions(std::shared_ptr<RecordingsModel> model, DialogPlace place,
                                                   Executor& main) {
    ExecutorRef loop = main.ref();
    RecoverUploadsPanel::Actions actions;
    actions.close = place.closeOverlay;
    actions.checkAgain = [model, loop] {
        // The library is looked up at the click and may be null, in which case nothing is spawned.
        if (std::shared_ptr<ServerLibrary> library = *model->library)
            spawn(loop, library->refresh(std::nullopt, false));
    };
    // Every waiting upload again, failed ones included.
    actions.retryAll = [model, loop] { spawn(loop, model->sendAudio(std::nullopt)); };
    actions.retry = [model, loop](UUID id) { spawn(loop, model->sendAudio(id)); };
    // Goes through the transcription queue, where a retry sends the recording's audio directly.
    actions.upload = [model, loop](UUID id) { spawn(loop, model->queueForTranscription(id)); };
    return actions;
}

OfflineRecordingCardView::Actions offlineCardActions(std::shared_ptr<RecordingsModel> model, DialogPlace place,
                                                     Executor& main) {
    ExecutorRef loop = main.ref();
    OfflineRecordingCardView::Actions actions;
    actions.queue = [model, loop](UUID id) { spawn(loop, model->queueForTranscription(id)); };
    actions.unqueue = [model, loop](UUID id) { spawn(loop, model->removeFromQueue(id)); };
    // Leads to the confirmation; nothing is deleted from here directly.
    actions.deleteHere = place.confirmDeleteHere;
    return actions;
}

OfflineRecordingsSection::Actions offlineSectionActions(std::shared_ptr<RecordingsModel> model, DialogPlace place,
                                                        Executor& main) {
    ExecutorRef loop = main.ref();
    OfflineRecordingsSection::Actions actions;
    actions.open = place.openRecording;
    actions.queue = [model, loop](UUID id) { spawn(loop, model->queueForTranscription(id)); };
    actions.retry = [model, loop](UUID id) { spawn(loop, model->sendAudio(id)); };
    return actions;
}

}  // namespace orvan
