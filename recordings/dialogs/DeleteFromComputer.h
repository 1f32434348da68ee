#pragma once

// The confirmation that deletes a recording's audio from this computer: its title and body, and the delete
// that closes it and shows the recordings home list once the controller deleted.

#include <functional>
#include <string>
#include <vector>

#include "base/UUID.h"
#include "base/async/Executor.h"
#include "base/async/Task.h"
#include "base/async/TaskScope.h"
#include "recordings/store/RecordingManifest.h"

namespace orvan {

class CopyTable;

class DeleteFromComputerModel {
public:
    struct Hooks {
        std::function<std::vector<RecordingManifest>()> recordings;
        std::function<Task<bool>(UUID id, bool alsoOnService)> deleteRecording;
        std::function<void()> close;     // clears the window's overlay
        std::function<void()> showHome;  // the window's page becomes the recordings home list
    };

    DeleteFromComputerModel(UUID recording, Hooks hooks, Executor& main);

    // "Delete “<title>” from this computer?" ("this recording" for an id not among the recordings).
    std::string title() const;
    static std::string body(const CopyTable* copy);
    void cancel() { hooks_.close(); }
    // Deletes, asking the service to finish the recording; a refusal leaves the confirmation as it is.
    void confirm();

private:
    static Task<void> confirmTask(Hooks hooks, UUID recording);

    UUID recording_;
    Hooks hooks_;
    TaskScope tasks_;
};

}  // namespace orvan
