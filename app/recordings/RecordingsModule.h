#pragma once

// The recordings of the running app: the one recordings controller, the recording indicator and the local
// player, made once for the life of the app. The controller follows the account: each signed-in account with a
// device token is taken up (its token and this device's id), a sign-out ends its access. Serves the app's
// interfaces to the recordings, one to each module that reads them (quit, the settings and sign-out, updates,
// links, the tray menu, the main windows, the library, the activity list; through scripts() the Shortcuts
// actions), and registers the main windows' recordings section. What a recording's page reaches of modules
// made after this one comes through sockets each of them plugs into when it is made (the clipboard, the account
// library, the main windows, the launcher's insert, the chats' share destinations and recent chats, the
// settings); until then the socket's default names the service in the log (app/launch/ServiceGaps.h).

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/launch/LaunchServices.h"
#include "app/launch/ServiceGaps.h"
#include "app/launch/Socket.h"
#include "app/launch/WindowSections.h"
#include "app/recordings/ActivityRecordings.h"
#include "app/recordings/FrontAppInsert.h"
#include "app/recordings/MainWindowRecordings.h"
#include "app/recordings/RecordingsChats.h"
#include "app/recordings/RecordingsLibrary.h"
#include "app/recordings/RecordingsSettingsLinks.h"
#include "app/recordings/RecordingsSignIn.h"
#include "app/recordings/RecordingsWindows.h"
#include "base/Observable.h"
#include "base/async/TaskScope.h"
#include "launcher/actions/ShortcutsActions.h"
#include "recordings/controller/RecordingIndicator.h"

class QObject;
class QWidget;

namespace orvan {

class ShareServices;

class ActivityRecordingsOfController;
class LibraryRecordings;
class LibraryRecordingsOfController;

class AccountModule;
class AppPaths;
class AudioServer;
class WindowCopyConfirmation;
class Pasteboard;
class Clock;
class FreeSpace;
class LocalPlayer;
class NetworkPathMonitor;
class OrvanKeychain;
class RecordingsModel;
struct RecordingsScreens;
class RunLoop;
class StorageReading;
class SidebarRecordings;
class URL;
class WindowScene;
class SleepWakeSource;
class UserDefaults;

class RecordingsModule final : public SettingsRecordings,
                               public UpdateRecordings,
                               public LinkRecordings,
                               public MenuRecordings,
                               public MainWindowRecordings {
public:
    struct Options {
        Clock& clock;
        RunLoop& loop;
        UserDefaults& defaults;
        AppPaths& paths;
        std::shared_ptr<AudioServer> audio;  // the sound server; none: nothing can be captured or played
        NetworkPathMonitor& networkPath;     // shared with the other followers of the path
        SleepWakeSource& sleepWake;          // shared with the launch sequence
        FreeSpace& freeSpace;
        // The keychain holding the recordings' key, made off the main loop on first use; the system's when
        // absent.
        std::function<std::shared_ptr<OrvanKeychain>()> keychain;
        std::function<bool()> appIsActive;
        std::function<bool(const URL&)> openURL;  // the data folder, from the recordings' storage banner
        // The desktop's sound settings; unset where it has none (a stopped recording then offers no way there).
        std::function<void()> openSoundSettings;
        ServiceGaps& gaps;         // names a later module's service reached before that module is made
        WindowSections& sections;  // where the recordings section of the main windows is registered
        // The ICU locale of the person, in which the recording screens write their dates and times.
        std::string locale;
    };

    RecordingsModule(AccountModule& account, Options options);
    ~RecordingsModule() override;
    RecordingsModule(const RecordingsModule&) = delete;
    RecordingsModule& operator=(const RecordingsModule&) = delete;

    RecordingsModel& controller() { return *model_; }
    RecordingIndicator& indicator() { return indicator_; }
    LocalPlayer& player() { return *player_; }
    ShortcutsRecordings& scripts() { return scripts_; }
    // The recordings' work as the activity list reads it.
    ActivityRecordings& activity();
    // This computer's recordings as the library reaches them.
    LibraryRecordings& libraryRecordings();
    // This computer's recordings as the main windows' sidebars show them.
    SidebarRecordings& sidebar() override { return *sidebar_; }

    // Where the later modules plug in what the recording pages and dialogs reach of them: the desktop
    // clipboard (copies), the account library, the main windows, the insert into the app in front, the share
    // destinations beside copying and inserting, the recent chats, and the settings.
    Socket<Pasteboard>& pasteboard() { return pasteboard_; }
    Socket<RecordingsLibrary>& library() { return library_; }
    Socket<RecordingsWindows>& windows() { return windows_; }
    Socket<FrontAppInsert>& frontAppInsert() { return frontAppInsert_; }
    Socket<ShareServices>& shareServices() { return shareServices_; }
    Socket<RecordingsChats>& chats() { return chats_; }
    Socket<RecordingsSettingsLinks>& settingsLinks() { return settingsLinks_; }
    // The launcher state's sign-in, which the recorder's "Sign in again" goes through.
    Socket<RecordingsSignIn>& signIn() { return signIn_; }
    // The title of the first of this computer's recordings whose id or server id is the UUID.
    std::optional<std::string> titleOf(const UUID& id) const override;
    std::optional<std::string> signInNote() const override;
    // Told at each change of this computer's recordings.
    [[nodiscard]] Observable::Subscription observeRecordings(std::function<void()> callback) override;

    // RunningRecordings, SettingsRecordings, UpdateRecordings, LinkRecordings, MenuRecordings
    std::optional<std::string> activeRecordingId() const override;
    std::vector<RecordingFacts> recordings() const override;
    std::optional<std::string> sendingRecordingId() const override;
    std::optional<std::string> recordingTitle(const std::string& id) const override;
    void finishRecording() override;
    bool finishedRecordingSettled() const override;
    std::optional<std::string> localRecording(const std::string& id) const override;
    void openRecording(const std::string& id) override;
    void record(bool recording) override;
    void record() override;
    QWidget* makeSettingsPane(const RecordingsPaneServices& links) override;
    const Observable& changes() const override { return changes_; }

    // The controller stops following the account, its tasks end and a running capture is finished.
    void windDown();

private:
    struct Scripts final : ShortcutsRecordings {
        explicit Scripts(RecordingsModule& m) : module(m) {}
        bool startingRecording() const override;
        bool hasActiveRecording() const override;
        std::optional<std::string> notice() const override;
        std::optional<bool> takeRecordOfflineOffer() override;
        Task<void> startRecording() override;
        void openRecorder() override;
        bool finishRecording() override;
        std::optional<std::string> token() const override;
        std::optional<std::string> userID() const override;
        std::vector<Recording> recordings() const override;
        Task<std::vector<nlohmann::json>> actionResults(std::string recordingID,
                                                        std::optional<std::string> after) override;
        std::optional<std::string> minutesText(const std::vector<nlohmann::json>& results,
                                               const std::string& userID) override;
        RecordingsModule& module;
    };

    struct Unplugged;

    void makeDialogs();
    void makeDetail();
    // The recordings section of a main window.
    QWidget* makeSection(WindowScene& scene, QWidget* parent);
    // The copy confirmation over the window in front.
    void confirmCopy(const std::string& words, bool failed);
    void followAccount();
    void showRecorder(bool recording);
    static Task<void> takeUp(RecordingsModule* self, std::shared_ptr<bool> alive);
    static Task<void> finishOn(std::shared_ptr<RecordingsModel> model, std::shared_ptr<int> finishing);

    Options options_;
    AccountModule& account_;
    std::unique_ptr<Unplugged> unplugged_;  // the sockets' defaults, outliving them
    Socket<Pasteboard> pasteboard_;
    Socket<RecordingsLibrary> library_;
    Socket<RecordingsWindows> windows_;
    Socket<FrontAppInsert> frontAppInsert_;
    Socket<ShareServices> shareServices_;
    Socket<RecordingsChats> chats_;
    Socket<RecordingsSettingsLinks> settingsLinks_;
    Socket<RecordingsSignIn> signIn_;
    RecordingIndicator indicator_;
    std::shared_ptr<RecordingsModel> model_;
    std::unique_ptr<LocalPlayer> player_;
    std::unique_ptr<StorageReading> storage_;
    std::unique_ptr<RecordingsScreens> screens_;
    std::unique_ptr<SidebarRecordings> sidebar_;
    std::unique_ptr<LibraryRecordingsOfController> libraryRecordings_;
    std::unique_ptr<ActivityRecordingsOfController> activity_;
    std::optional<std::filesystem::path> dropped_;          // the one slot of a file dropped on a recordings section
    std::unique_ptr<WindowCopyConfirmation> confirmation_;  // made with the first
    Scripts scripts_{*this};
    Observable changes_;
    Observable titles_;  // the recordings here or the account's list changed: a title may have
    std::vector<Observable::Subscription> following_;
    bool signedIn_ = false;
    std::optional<std::pair<std::string, std::optional<std::string>>> taken_;  // token and device taken up
    std::shared_ptr<int> finishing_ = std::make_shared<int>(0);
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::unique_ptr<QObject> activeWatch_;  // follows the app becoming active
    Plug section_;                          // the main windows' recordings section, until wound down
    TaskScope tasks_;                       // last
};

}  // namespace orvan
