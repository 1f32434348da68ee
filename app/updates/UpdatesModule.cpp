/*
 * Joins the update controller to the work that can hold updates back: the module passes itself to
 * the controller and answers its questions from the recordings and the folder work, asking them
 * afresh on each call and keeping no copy.
 */
#include "app/updates/UpdatesModule.h"

#include <memory>

#include "app/folderwork/FolderWorkModule.h"

namespace orvan {

// driver_ is declared before controller_, so it is already built when the controller takes it. A
// production app that is not installed gets isProduction true but quietAllowed false.
UpdatesModule::UpdatesModule(UpdateRecordings& recordings, FolderWorkModule& folderWork, Options options)
    : recordings_(recordings),
      folderWork_(folderWork),
      controller_(
          options.loop, *this, driver_,
          [](UpdateUserDriver&, UpdateDelegate&) { return std::make_unique<FeedlessUpdateFramework>(); },
          UpdaterController::Options{.isProduction = options.production,
                                     .quietAllowed = options.production && options.installed,
                                     .showAlert = std::move(options.showAlert)}) {}

std::optional<std::string> UpdatesModule::activeRecordingId() const { return recordings_.activeRecordingId(); }

std::optional<std::string> UpdatesModule::sendingRecordingId() const { return recordings_.sendingRecordingId(); }

std::optional<std::string> UpdatesModule::recordingTitle(const std::string& id) const {
    return recordings_.recordingTitle(id);
}

bool UpdatesModule::folderWorkRunning() const { return folderWork_.folderWorkRunning(); }

}  // namespace orvan
