#pragma once

// The canvas host in the running app: every main window's canvas model and its section, over the account (its
// backend, device token, session and event stream), folder work, the chats' tool prices, the launcher's context
// offers, the library, the recordings' still mode and the appearance settings. Pages end at sign-out; the
// app-wide pushes are wired once at launch (installHooks).

#include <memory>
#include <optional>
#include <string>

#include "app/launch/LaunchServices.h"
#include "app/launch/Socket.h"
#include "app/launch/WindowSections.h"
#include "app/windows/WindowsModule.h"
#include "base/URL.h"

namespace orvan {

class AccountModule;
class ChatsModule;
class FolderWorkModule;
class LauncherChatTabModule;
class LibraryModule;
class RecordingIndicator;
class RunLoop;
class SettingsModule;
class UserDefaults;

class CanvasModule final : public CanvasHost, public WindowCanvases {
public:
    struct Options {
        WindowSections& sections;  // where the main windows' canvas section is registered
        RunLoop& loop;
        UserDefaults& defaults;
        std::function<bool(const URL&)> openURL;  // the person's browser
        // The folder of the page files; none: the resources' "canvas" folder when it holds the page.
        std::optional<std::filesystem::path> pageRoot = std::nullopt;
    };

    CanvasModule(AccountModule& account, RecordingIndicator& indicator, FolderWorkModule& folderWork,
                 SettingsModule& settings, WindowsModule& windows, ChatsModule& chats, LauncherChatTabModule& chatTab,
                 LibraryModule& library, Options options);
    ~CanvasModule() override;
    CanvasModule(const CanvasModule&) = delete;
    CanvasModule& operator=(const CanvasModule&) = delete;

    // CanvasHost: the folder work, appearance, still mode and library pushes, once.
    void installHooks() override;

    // WindowCanvases
    std::unique_ptr<WindowCanvas> makeCanvas(const std::optional<std::string>& route) override;
    // The canvas section of a window.
    QWidget* makeView(WindowScene& scene, QWidget* parent);

    // The pages end and the pushes stop.
    void windDown();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace orvan
