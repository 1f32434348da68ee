#pragma once

// Updates in the running app: the update controller over the update fence, which holds updates back while a
// recording is captured or sent or a folder question runs. Linux has no update framework (the package manager
// updates the app): the controller runs over one that finds no feed.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/launch/LaunchServices.h"
#include "app/updates/UpdateFramework.h"
#include "app/updates/UpdaterController.h"

namespace orvan {

class FolderWorkModule;
class RunLoop;

class UpdatesModule final : public UpdateWork {
public:
    struct Options {
        RunLoop& loop;
        bool production = false;
        bool installed = false;  // in an application folder: quiet updates are allowed (in production)
        // Shows an alert (message, informative text) without waiting for it.
        std::function<void(std::string_view, std::string_view)> showAlert;
    };

    UpdatesModule(UpdateRecordings& recordings, FolderWorkModule& folderWork, Options options);
    UpdatesModule(const UpdatesModule&) = delete;
    UpdatesModule& operator=(const UpdatesModule&) = delete;

    UpdaterController& controller() { return controller_; }

    // UpdateWork
    std::optional<std::string> activeRecordingId() const override;
    std::optional<std::string> sendingRecordingId() const override;
    std::optional<std::string> recordingTitle(const std::string& id) const override;
    bool folderWorkRunning() const override;

    // Nothing to stop: no update is ever found here.
    void windDown() {}

private:
    UpdateRecordings& recordings_;
    FolderWorkModule& folderWork_;
    LoggingUserDriver driver_;
    UpdaterController controller_;
};

}  // namespace orvan
