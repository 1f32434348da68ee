#pragma once

// The confirmation that deletes a recording's audio from this computer: its title (following the controller's
// list while it is shown) and body, and the delete that closes it and shows the recordings home list once the
// controller deleted. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "base/UUID.h"
#include "base/async/Executor.h"
#include "base/async/Task.h"
#include "base/async/TaskScope.h"
#include "recordings/dialogs/DialogPlace.h"
#include "recordings/store/RecordingManifest.h"

namespace orvan {

class CopyTable;
class RecordingOperations;
class RecordingsShown;

class DeleteFromComputerModel {
public:
    // The title follows `shown`'s list; the delete is `operations`' and, once it deleted, the dialog's place
    // closes the overlay and shows the home list.
    DeleteFromComputerModel(UUID recording, std::shared_ptr<RecordingsShown> shown,
                            std::shared_ptr<RecordingOperations> operations, DialogPlace place, Executor& main);

    // "Delete “<title>” from this computer?" ("this recording" for an id not among the recordings).
    const ObservableValue<std::string>& title() const { return title_; }
    static std::string body(const CopyTable* copy);
    void cancel() { place_.closeOverlay(); }
    // Deletes, asking the service to finish the recording; a refusal leaves the confirmation as it is.
    void confirm();

private:
    static Task<void> confirmTask(std::shared_ptr<RecordingOperations> operations, DialogPlace place, UUID recording);
    std::string titleNow() const;

    UUID recording_;
    std::shared_ptr<RecordingsShown> shown_;
    std::shared_ptr<RecordingOperations> operations_;
    DialogPlace place_;
    ObservableValue<std::string> title_;
    std::vector<Observable::Subscription> watches_;
    TaskScope tasks_;
};

}  // namespace orvan
