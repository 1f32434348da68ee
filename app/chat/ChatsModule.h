#pragma once

// The chats of the running app: the account's recent chat sessions (which the person stream reports changes
// to), the listener of the one turn hub, a chat model per main window with its view, and the chat and models
// settings panes over the account's model settings. The launcher's own chat is another module; what the
// window's chat needs of the launcher (its model list, the panel, inserting into the last other app, the
// context offers) comes through the functions it is given, each with a fallback while the launcher is not
// plugged in. Main thread only.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "base/async/Task.h"
#include "core/platform/PlatformAccountAPI.h"
#include "core/service/AccountSettings.h"
#include "core/service/TimeSaved.h"
#include "launcher/gateway/LLMRequest.h"
#include "launcher/gateway/ModelSpeedTable.h"
#include "windows/scene/MainNavigation.h"

class QWidget;

namespace orvan {

class AccountShell;
class ChatModel;
class ChatSessions;
class ChatTips;
class ChatTurnsModule;
class Clock;
class InsertRoad;
class ContextOffers;
class ModelSettings;
class RunLoop;
class MadeFiles;
class ServiceGaps;
class SidebarChats;
class UserDefaults;
class WindowChat;
class WindowScene;
struct ChatTargetApp;
struct RunningApplication;

class ChatShell {
public:
    struct Options {
        AccountShell& account;
        ChatTurnsModule& turns;
        RunLoop& loop;
        Clock& clock;
        UserDefaults& defaults;
        ServiceGaps& gaps;
        // The last answer of the accessibility probe, read without blocking (the chat pane's row and the
        // inserts' check); none: false. And asking the probe again off the main loop.
        std::function<bool()> accessibilityTrusted;
        std::function<Task<bool>()> recheckAccessibilityTrust;
        std::filesystem::path temporaryRoot;  // screen areas are kept under it
        // Where copies of the files answers make are kept ("Chat files" in the app's caches folder).
        std::filesystem::path madeFilesFolder;
        // The launcher panel's count of modal interactions (a save dialog raises it while open), and hiding it.
        std::function<void(int delta)> modalInteractions;
        std::function<void()> hideLauncherPanel;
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
        // The platform's person-level calls for the signed-in session (the settings panes' model library).
        std::function<std::optional<PlatformAccountAPI>()> platformAccount;
        // The launcher's model speed table, none until loaded, and what tells of its changes (may be null).
        std::function<std::optional<PlatformModelSpeed>()> speeds;
        Observable* launcherChanged = nullptr;
        // The launcher's model library in its order (the launcher state loads it for the account), and its
        // preferred model for text or pictures; no models and no preference while absent.
        std::function<std::vector<LLMModel>()> models;
        std::function<std::optional<std::string>(bool vision)> preferredModel;
        // The last other application, for inserting answers.
        std::function<std::optional<ChatTargetApp>()> lastApp;
        // The tips catalogue: the windows' first-use tips and the uses the chats note; none: no tips.
        ChatTips* tips = nullptr;
        std::function<void(const std::string& feature)> noteUse;
        // Inserts the text into the app; absent: an insert fails with the launcher's gap named.
        std::function<Task<void>(std::string text, ChatTargetApp app)> insert;
    };

    explicit ChatShell(Options options);
    ~ChatShell();
    ChatShell(const ChatShell&) = delete;
    ChatShell& operator=(const ChatShell&) = delete;

    ChatSessions& sessions();
    // The files that answers made: their local copies, viewer windows, saving and copying. Reset at sign-out.
    MadeFiles& madeFiles();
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

    // The account's model choices and library as the settings panes change them.
    ModelSettings& modelSettings();
    // The settings panes (the account window hosts them until the settings window exists).
    QWidget* makeChatPane();
    QWidget* makeModelsPane();
    // The launcher's context offers that the windows' composers show (none: no offers, "Context" opens an
    // empty popover). The offers outlive every window's view or are unplugged first.
    void setContextOffers(ContextOffers* offers);

    // Options::insert over the launcher's insert road: the text is pasted into the target window (the last
    // other app when it is that window). Without a road an insert fails.
    static std::function<Task<void>(std::string text, ChatTargetApp app)> insertThrough(
        std::shared_ptr<InsertRoad> road, std::function<std::optional<RunningApplication>()> lastApp);

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace orvan
