#include "app/recordings/LibraryRecordingsOfController.h"

#include <algorithm>

#include "base/async/RunLoop.h"
#include "recordings/controller/RecordingsModel.h"
#include "recordings/library/ServerLibrary.h"

namespace orvan {

LibraryRecordingsOfController::LibraryRecordingsOfController(RecordingsModel& controller, RunLoop& loop)
    : controller_(controller.shared_from_this()), tasks_(loop) {
    RecordingsModel& c = *controller_;
    told_.set(read());
    following_.push_back(told_.observe([this] { changes_.notify(); }));
    const auto tell = [this] { told_.set(read()); };
    following_.push_back(c.recordings().observe(tell));
    following_.push_back(c.activeID().observe(tell));
    following_.push_back(c.library().observe(tell));
    following_.push_back(c.changed().observe(tell));  // the server library's own changes
}

LibraryRecordingsOfController::Read LibraryRecordingsOfController::read() const {
    return Read{.recordings = recordings(), .active = activeID(), .server = serverLibrary()};
}

LibraryRecordingsOfController::~LibraryRecordingsOfController() {
    following_.clear();
    tasks_.close();
}

void LibraryRecordingsOfController::windDown() { tasks_.close(); }

std::vector<LocalRecording> LibraryRecordingsOfController::recordings() const {
    std::vector<LocalRecording> out;
    for (const RecordingManifest& m : controller_->recordings().get())
        out.push_back({.id = m.id, .serverID = m.serverRecordingID});
    return out;
}

std::optional<UUID> LibraryRecordingsOfController::activeID() const { return controller_->activeID().get(); }

std::optional<std::vector<ServerRecordingFacts>> LibraryRecordingsOfController::serverLibrary() const {
    const std::shared_ptr<ServerLibrary>& library = controller_->library().get();
    if (!library) return std::nullopt;
    std::vector<ServerRecordingFacts> out;
    for (const ServerRecording& r : library->recordings())
        out.push_back({.id = r.id, .title = r.title, .created = r.createdAt});
    return out;
}

Task<bool> LibraryRecordingsOfController::deleteFromAccount(LocalRecording recording) {
    return controller_->deleteFromAccount(recording.id);
}

bool LibraryRecordingsOfController::deleteRecording(UUID localID) {
    const RecordingsModel& c = *controller_;
    // The controller refuses the recording being captured or imported, and one it does not hold.
    if (c.activeID().get() == localID || (c.importing().get() && c.importing().get()->id == localID)) return false;
    const auto& held = c.recordings().get();
    if (std::none_of(held.begin(), held.end(), [&](const RecordingManifest& m) { return m.id == localID; }))
        return false;
    tasks_.spawn(controller_->deleteRecording(localID, false));
    return true;
}

void LibraryRecordingsOfController::markDeletedOnServer(UUID serverID, bool deleted) {
    controller_->markDeletedOnServer(serverID, deleted);
}

void LibraryRecordingsOfController::removalStarted(UUID serverID) { controller_->setRemoving(serverID, true); }

void LibraryRecordingsOfController::removalEnded(UUID serverID, bool deleted) {
    // A deleted recording leaves the server library's list, which reads the account again only later.
    if (deleted)
        if (const std::shared_ptr<ServerLibrary>& library = controller_->library().get()) library->forget(serverID);
    controller_->setRemoving(serverID, false);
}

void LibraryRecordingsOfController::renamedOnAccount(UUID serverID, std::string title) {
    tasks_.spawn(controller_->renamedOnAccount(serverID, std::move(title)));
}

}  // namespace orvan
