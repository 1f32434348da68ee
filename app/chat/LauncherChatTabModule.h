#pragma once

// The launcher's chat tab in the running app: the launcher's one chat model (over the same chat list and turn
// hub as the windows' chats), the context offers and the pickup of what was selected or copied, and the tab's
// model and view that the panel hosts. It answers the app's links into the launcher chat, and hands a chat
// over to a main window through the window registry. Main thread only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/launch/LaunchServices.h"

class QWidget;

namespace orvan {

class AppState;
class ChatShell;
class ChatTurnHub;
class ClipboardHistoryModel;
class Clock;
class ContextOffers;
class LauncherChatTab;
class MainWindowsShell;
class RunLoop;
class UserDefaults;

class LauncherChatShell final : public LauncherChat {
public:
    struct Options {
        ChatShell& chats;
        ChatTurnHub& hub;
        AppState& state;
        MainWindowsShell& windows;
        ClipboardHistoryModel* history = nullptr;  // the newest clip offered as context; none: no clip offered
        RunLoop& loop;
        Clock& clock;
        UserDefaults& defaults;
        std::function<void()> openAccount;  // the account's settings
        // The title of a process's focused window as the readers of the app in front last read it; none: no
        // title is offered.
        std::function<std::optional<std::string>(std::int64_t pid)> windowTitle = {};
    };

    explicit LauncherChatShell(Options options);
    ~LauncherChatShell() override;
    LauncherChatShell(const LauncherChatShell&) = delete;
    LauncherChatShell& operator=(const LauncherChatShell&) = delete;

    // The tab the panel's keys drive, and its view.
    LauncherChatTab& tab();
    QWidget* makeView(QWidget* parent);
    // The context offers of the last other app (the windows' composers show them too).
    ContextOffers& offers();

    // LauncherChat (the app's links).
    void openChat(const std::string& sessionId) override;
    void newChat() override;
    void setChatDraft(const std::string& text) override;
    void attachCurrentSelection() override;
    void addChatFiles(std::vector<std::filesystem::path> files, std::function<void()> done) override;
    // The turns stop with the app's turn hub (ChatTurnsModule); nothing of the tab's own runs.
    void cancelChatTurns() override {}

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace orvan
