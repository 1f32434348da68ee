/*
 * Keeps the confirmation's title in step with the recordings list and runs the confirmed delete as
 * a task in the model's scope. The window changes only after the delete reports success.
 */
#include "recordings/dialogs/DeleteFromComputer.h"

#include "recordings/controller/RecordingOperations.h"
#include "recordings/controller/RecordingsShown.h"
#include "recordings/dialogs/DialogTexts.h"

namespace orvan {

// The first title is computed in the initialiser list from recording_ and shown_, so both must
// stay declared before title_.
DeleteFromComputerModel::DeleteFromComputerModel(UUID recording, std::shared_ptr<RecordingsShown> shown,
                                                 std::shared_ptr<RecordingOperations> operations, DialogPlace place,
                                                 Executor& main)
    : recording_(recording),
      shown_(std::move(shown)),
      operations_(std::move(operations)),
      place_(std::move(place)),
      title_(titleNow()),
      tasks_(main) {
    watches_ = shown_->follow([this] { title_.set(titleNow()); }, ShowsTime::no);
}

std::string DeleteFromComputerModel::titleNow() const {
    std::string name = "this recording";
    for (const RecordingManifest& m : shown_->recordings().get()) {
        if (m.id == recording_) {
            name = m.title;
            break;
        }
    }
    return "Delete \u201c" + name + "\u201d from this computer?";
}

std::string DeleteFromComputerModel::body(const CopyTable* copy) {
    return statusWords(copy, "offline.delete_here.confirm");
}

void DeleteFromComputerModel::confirm() { tasks_.spawn(confirmTask(operations_, place_, recording_)); }

// Static, with its own copies of what it needs, so nothing after the await reads the model, even
// once the overlay is closed.
Task<void> DeleteFromComputerModel::confirmTask(std::shared_ptr<RecordingOperations> operations, DialogPlace place,
                                                UUID recording) {
    if (!co_await operations->deleteRecording(recording, true)) co_return;
    place.closeOverlay();
    place.showHome();
}

}  // namespace orvan
