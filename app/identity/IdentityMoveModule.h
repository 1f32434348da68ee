#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "app/identity/IdentityMoveFollowUp.h"
#include "app/identity/OlderCopiesPanel.h"
#include "app/launch/LaunchServices.h"
#include "base/async/Clock.h"
#include "base/async/Task.h"
#include "launcher/foundation/OrvanEnvironment.h"

class QObject;
class QWidget;

namespace orvan {

class LoginItemService;
class PermissionsProbe;
class PermissionsWindow;
class RunLoop;
class ShortcutsModule;
class UserDefaults;

// The identity move's follow-up over its real collaborators: the login item, the launch-at-login switch of
// the launcher configuration, the older copies in the application folders with their panel, and the
// permissions window. The launch sequence runs a pass 1.5 s after launch. Main thread only.
class IdentityMoveModule final : public IdentityMoveStep {
public:
    // Where and as whom the app runs.
    struct Placement {
        OrvanEnvironment build;
        std::filesystem::path bundle;
        std::vector<std::filesystem::path> applicationFolders;
        std::uint32_t user = 0;

        // This process: its build, the main bundle's folder, the system's application folders, the real user.
        static Placement current();
        bool installed() const;
    };

    struct Options {
        Placement placement;
        UserDefaults& defaults;
        std::shared_ptr<LoginItemService> loginItem;
        std::shared_ptr<PermissionsProbe> probe;
        Clock& clock;
        RunLoop& loop;
        std::function<bool()> appIsActive;
        // The window switcher is on with previews (then screen capture is one of the permissions).
        std::function<bool()> switcherWantsPreviews;
        // Asks programs running from the copies to quit; moves the copies to the Trash.
        std::function<void(const std::vector<std::filesystem::path>&)> askRunningToQuit;
        std::function<Task<OlderCopiesPanel::TrashResult>(std::vector<std::filesystem::path>)> moveToTrash;
    };

    // The permissions window opens the desktop's settings pages (the shortcuts').
    IdentityMoveModule(ShortcutsModule& shortcuts, Options options);
    ~IdentityMoveModule() override;
    IdentityMoveModule(const IdentityMoveModule&) = delete;
    IdentityMoveModule& operator=(const IdentityMoveModule&) = delete;

    // Carries the former identity's settings (its own user defaults suite) into `into`, once per process,
    // before the launch sequence (before the main loop runs: it reads the former suite's file). The move is
    // stamped with the clock's wall time.
    static void carryOver(const Placement& placement, UserDefaults& into, Clock& clock = systemClock());

    // One pass of the follow-up.
    void run() override;
    // The app is quitting: its windows may close, and closing them is no answer. Called when the app's event
    // loop is asked to end.
    void setTerminating();

    // The launch-at-login switch of the launcher configuration.
    bool launchAtLogin() const;
    void setLaunchAtLogin(bool on);
    // The older copies that may go to the Trash.
    std::vector<std::filesystem::path> findOlderCopies() const;
    // Every permission of both sections of the permissions window, read off the main thread.
    Task<bool> allPermissionsGranted();

    // The open windows, or nullptr.
    QWidget* olderCopiesWindow() const { return copiesWindow_; }
    QWidget* permissionsWindow() const;

    // Its windows close without an answer.
    void windDown();

private:
    void presentCopies(std::optional<std::vector<std::filesystem::path>> copies);

    ShortcutsModule& shortcuts_;
    Options options_;
    std::unique_ptr<QObject> context_;  // the app's quitting is followed while it lives
    QWidget* copiesWindow_ = nullptr;
    std::unique_ptr<PermissionsWindow> permissions_;
    OlderCopiesPanel copies_;
    IdentityMoveFollowUp followUp_;
};

}  // namespace orvan
