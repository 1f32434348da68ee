#pragma once

// The chats of the running app: the account's recent chat sessions (which the person stream reports changes
// to), the listener of the one turn hub, and a chat model per main window with its view. The launcher's own
// chat is another module; what the window's chat needs of the launcher (its model list, the panel, inserting
// into the last other app) comes through the functions it is given, each with a fallback while the launcher
// is not plugged in. Main thread only.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "base/async/Task.h"
#include "core/service/AccountSettings.h"
#include "core/service/TimeSaved.h"
#include "launcher/gateway/LLMRequest.h"
#include "windows/scene/MainNavigation.h"

class QWidget;

namespace orvan {

class AccountShell;
class ChatModel;
class ChatSessions;
class ChatTurnsModule;
class Clock;
class PermissionsProbe;
class RunLoop;
class ServiceGaps;
class SidebarChats;
class UserDefaults;
class WindowChat;
class WindowScene;
struct ChatTargetApp;

class ChatShell {
public:
    struct Options {
        AccountShell& account;
        ChatTurnsModule& turns;
        RunLoop& loop;
        Clock& clock;
        UserDefaults& defaults;
        ServiceGaps& gaps;
        std::shared_ptr<PermissionsProbe> permissions;  // inserting needs synthetic input
        std::filesystem::path temporaryRoot;            // screen areas are kept under it
        // The account settings' model choice for a feature; none without settings.
        std::function<std::optional<OrvanBackend::Settings::ModelChoice>(const std::string& feature)> accountChoice;
        std::function<void(TimeSaved::Event)> recordTimeSaved;
        std::function<void(const std::optional<std::string>& pane)> showSettings;
        std::function<void(const std::string& link)> openLink;
        std::function<void()> openAccessibilitySettings;  // the desktop's settings page
        // Brings the default main window forward with its chat section.
        std::function<void()> openChatWindow;
        // The sign-in gate comes forward (a signed-out chat asks for it).
        std::function<void()> showSignIn;
        // The launcher's model library in its order, and its preferred model for text or pictures; the
        // platform's cached list and no preference while absent.
        std::function<std::vector<LLMModel>()> models;
        std::function<std::optional<std::string>(bool vision)> preferredModel;
        // The last other application, for inserting answers.
        std::function<std::optional<ChatTargetApp>()> lastApp;
        // Inserts the text into the app; absent: an insert fails with the launcher's gap named.
        std::function<Task<void>(std::string text, ChatTargetApp app)> insert;
    };

    explicit ChatShell(Options options);
    ~ChatShell();
    ChatShell(const ChatShell&) = delete;
    ChatShell& operator=(const ChatShell&) = delete;

    ChatSessions& sessions();
    // What the sidebar asks of the window's chat and the chat list.
    SidebarChats& sidebar();

    // A main window's chat: a chat model that the scene owns.
    std::unique_ptr<WindowChat> makeWindowChat();
    // The chat model of the scene's window (made by makeWindowChat).
    ChatModel& model(WindowScene& scene);
    // The view of the chat section of the scene's window.
    QWidget* makeView(WindowScene& scene, QWidget* parent);
    // The launcher's one chat model, over the same chat list and turns.
    std::unique_ptr<ChatModel> makeLauncherModel();
    // Binds the scene's chat model to the account (the main layout came into view).
    void connect(WindowScene& scene);

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace orvan
