#pragma once

// The activity list of the running app: the one activity model over this computer's work (the recordings
// controller's capture, uploads and import, the folder work host's folders and the clipboard sync outbox),
// the job manager's registry, the chat turns and the account's jobs on the service. Sign-in starts it (it
// follows the registry, recounts every 2 s and loads the service's list), sign-out empties it. It serves the
// account stream's "job.changed" events and the wake refresh, the tray's running count, the quit decision's
// and sign-out's running folder questions, and the page of the main windows' activity section (which it
// registers).

#include <memory>

#include "app/account/AccountModule.h"
#include "app/folderwork/FolderWorkModule.h"
#include "app/launch/WindowSections.h"
#include "app/windows/WindowsModule.h"
#include "base/Observable.h"

namespace orvan {

class ActivityModel;
class ActivityRecordings;
class ActivitySources;
class ChatTurnsModule;
class ChatsModule;
class ClipboardModule;
class Clock;
class LauncherModule;
class LibraryModule;
class RunLoop;

class ActivityModule final : public AccountActivity, public LocalFolderQuestions {
public:
    struct Options {
        WindowSections& sections;  // where the main windows' activity section is registered
        RunLoop& loop;
        Clock& clock;
    };

    ActivityModule(AccountModule& account, ActivityRecordings& recordings, FolderWorkModule& folderWork,
                   ClipboardModule& clipboard, LauncherModule& launcher, WindowsModule& windows, ChatTurnsModule& turns,
                   ChatsModule& chats, LibraryModule& library, Options options);
    ~ActivityModule() override;
    ActivityModule(const ActivityModule&) = delete;
    ActivityModule& operator=(const ActivityModule&) = delete;

    ActivityModel& model() { return *model_; }
    // The tray's count of running rows, and a notice each time it changes.
    int runningActivities() const;
    const Observable& runningChanges() const { return runningChanged_; }

    // AccountActivity
    void apply(const nlohmann::json& event) override;
    Task<void> refresh() override;
    // LocalFolderQuestions
    int localRunning() const override;

    // The model stops ticking and following; its loads end.
    void windDown();

private:
    struct Sources;
    void followAccount();
    // The page of a window's activity section.
    QWidget* makeView(WindowScene& scene, QWidget* parent);

    AccountModule& account_;
    Options options_;
    std::unique_ptr<Sources> sources_;
    std::unique_ptr<ActivityModel> model_;
    Observable redraw_;  // the recordings or the cloud clipboard changed
    Observable runningChanged_;
    int running_ = 0;
    bool signedIn_ = false;
    std::vector<Observable::Subscription> following_;
    Plug events_;
    Plug questions_;
    Plug section_;
};

}  // namespace orvan
