#pragma once

// The confirmation that deletes a recording's audio from this computer: its title (following the controller's
// list while it is shown) and body, and the delete that closes it and shows the recordings home list once the
// controller deleted.

#include <functional>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "base/UUID.h"
#include "base/async/Executor.h"
#include "base/async/Task.h"
#include "base/async/TaskScope.h"
#include "recordings/dialogs/FollowChanges.h"
#include "recordings/store/RecordingManifest.h"

namespace orvan {

class CopyTable;

class DeleteFromComputerModel {
public:
    struct Hooks {
        std::function<std::vector<RecordingManifest>()> recordings;
        FollowChanges follow;  // the controller's changes to the list
        std::function<Task<bool>(UUID id, bool alsoOnService)> deleteRecording;
        std::function<void()> close;     // clears the window's overlay
        std::function<void()> showHome;  // the window's page becomes the recordings home list
    };

    DeleteFromComputerModel(UUID recording, Hooks hooks, Executor& main);

    // "Delete “<title>” from this computer?" ("this recording" for an id not among the recordings).
    const ObservableValue<std::string>& title() const { return title_; }
    static std::string body(const CopyTable* copy);
    void cancel() { hooks_.close(); }
    // Deletes, asking the service to finish the recording; a refusal leaves the confirmation as it is.
    void confirm();

private:
    static Task<void> confirmTask(Hooks hooks, UUID recording);
    std::string titleNow() const;

    UUID recording_;
    Hooks hooks_;
    ObservableValue<std::string> title_;
    std::vector<Observable::Subscription> watches_;
    TaskScope tasks_;
};

}  // namespace orvan
