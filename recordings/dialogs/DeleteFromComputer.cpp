#include "recordings/dialogs/DeleteFromComputer.h"

#include "recordings/dialogs/DialogTexts.h"

namespace orvan {

DeleteFromComputerModel::DeleteFromComputerModel(UUID recording, Hooks hooks, Executor& main)
    : recording_(recording), hooks_(std::move(hooks)), title_(titleNow()), tasks_(main) {
    if (hooks_.follow) watches_ = hooks_.follow([this] { title_.set(titleNow()); });
}

std::string DeleteFromComputerModel::titleNow() const {
    std::string name = "this recording";
    for (const RecordingManifest& m : hooks_.recordings()) {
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

void DeleteFromComputerModel::confirm() { tasks_.spawn(confirmTask(hooks_, recording_)); }

Task<void> DeleteFromComputerModel::confirmTask(Hooks hooks, UUID recording) {
    if (!co_await hooks.deleteRecording(recording, true)) co_return;
    hooks.close();
    hooks.showHome();
}

}  // namespace orvan
