#pragma once

// The recording dialogs over the app's recordings controller: the calls of the delete confirmation, the
// retry-upload panel and the offline cards bound to the controller, for the recordings section that shows
// them. Work a button starts runs in a task of its own on the main loop that nothing keeps; the controller's
// tasks hold the controller.

#include <functional>
#include <memory>

#include "base/UUID.h"
#include "base/async/Executor.h"
#include "recordings/dialogs/DeleteFromComputer.h"
#include "recordings/dialogs/RecordingDialogViews.h"
#include "recordings/dialogs/RecoverUploads.h"

namespace orvan {

class RecordingsModel;

// Where a dialog leads in its window.
struct DialogPlace {
    std::function<void()> closeOverlay;
    std::function<void()> showHome;               // the recordings home list
    std::function<void(UUID)> openRecording;      // the recording's page on the transcript tab
    std::function<void(UUID)> confirmDeleteHere;  // the delete-from-this-computer confirmation
};

DeleteFromComputerModel::Hooks deleteHooks(std::shared_ptr<RecordingsModel> model, DialogPlace place);
// What the retry-upload panel reads of the controller now.
RecoverUploadsInput recoverUploadsInput(const RecordingsModel& model);
RecoverUploadsPanel::Actions recoverUploadsActions(std::shared_ptr<RecordingsModel> model, DialogPlace place,
                                                   Executor& main);
OfflineRecordingCardView::Actions offlineCardActions(std::shared_ptr<RecordingsModel> model, DialogPlace place,
                                                     Executor& main);
OfflineRecordingsSection::Actions offlineSectionActions(std::shared_ptr<RecordingsModel> model, DialogPlace place,
                                                        Executor& main);

}  // namespace orvan
