#pragma once

// What the chat window's model and stores need of the rest of the app, as small interfaces that the app's
// composition root plugs in (the launcher panel, the settings, the model picker and the desktop are built
// elsewhere). Tests plug in fakes. Everything here is called on the main thread.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/session/CachedSession.h"
#include "base/Observable.h"
#include "base/async/Task.h"
#include "chat/turns/ChatTurnRunner.h"
#include "core/jobs/JobManager.h"
#include "core/platform/ModelPicker.h"
#include "core/platform/PlatformChat.h"
#include "core/service/AccountSettings.h"
#include "core/service/TimeSaved.h"
#include "launcher/gateway/LLMRequest.h"
#include "windows/scene/FrontApp.h"

namespace orvan {

class ChatModel;

// The signed-in account as the chat sees it.
class ChatAccount {
public:
    virtual ~ChatAccount() = default;
    // The cached session of the signed-in account; none while signed out.
    virtual std::optional<CachedSession> session() const = 0;
    // This computer's device identity as a lower-case UUID text (stands in when the session has no device id).
    virtual std::string deviceIdentity() const = 0;
    // The account's job manager.
    virtual std::shared_ptr<JobManager> jobs() const = 0;
    // The platform's chat client for the signed-in account; none while signed out.
    virtual std::optional<PlatformChat> makePlatformChat() const = 0;
    // A fresh turn runner for the signed-in account; none while signed out or when none can be made.
    virtual std::optional<ChatTurnRunner> makeRunner() const = 0;
    // Records a time-saved event in the account's ledger.
    virtual void recordTimeSaved(TimeSaved::Event event) = 0;
};

// An application other than this one, as an insert targets it.
struct ChatTargetApp {
    std::string id;  // the desktop's own handle of the window or process
    std::optional<std::string> name;
    bool terminated = false;

    bool operator==(const ChatTargetApp&) const = default;

    // The target for an app as the desktop reports it: the id is its window's number (what the insert
    // activates and matches the last other app by).
    static ChatTargetApp of(const RunningApplication& app, bool terminated) {
        return ChatTargetApp{std::to_string(app.window),
                             app.name.empty() ? std::nullopt : std::optional<std::string>(app.name), terminated};
    }
};

// The launcher: its panel, sign-in state, model list and preferences, and the link opener.
class ChatLauncher {
public:
    virtual ~ChatLauncher() = default;
    virtual bool signedIn() const = 0;
    // True when signed in; otherwise switches the launcher to its sign-in mode and gives false.
    virtual bool requireSignIn() = 0;
    virtual void showPanel() = 0;
    virtual void hidePanel() = 0;
    virtual void showMessage(std::string message) = 0;
    // Raised by one around a modal panel of the chat, lowered after.
    virtual void raiseModalInteractions() = 0;
    virtual void lowerModalInteractions() = 0;
    // Inserts the text into the app through the pasteboard and a synthetic paste. One that could not paste fails;
    // asked in the launcher's chat (which the launcher hides for it), the launcher says so too.
    virtual Task<void> insert(std::string text, ChatTargetApp app, bool askedInLauncher) = 0;
    // The account's model library in the launcher's order.
    virtual std::vector<LLMModel> models() const = 0;
    // The launcher's preferred model for text (`vision` false) or pictures.
    virtual std::optional<std::string> preferredModel(bool vision) const = 0;
    // Picks or creates the main window for a chat with no particular place, shows its chat section with no
    // overlay and brings it forward.
    virtual void openChatWindow() = 0;
    // Refreshes the context offers for the last other application and attaches its selection offer to the
    // chat, when there is one.
    virtual void attachCurrentSelection(ChatModel& chat) = 0;
    // The app's link opener (it starts a new chat in the launcher's chat for "orvan://chat/new").
    virtual void openLink(std::string link) = 0;
    // Notes that a feature of a tip was used ("insert", "services", "share-answer").
    virtual void noteUse(std::string feature) = 0;
};

// The account's model choices and the model picker store.
class ChatModelChoices {
public:
    virtual ~ChatModelChoices() = default;
    // The account settings' model choice for a feature ("chat", "chat_vision"); none without settings or
    // without a choice for it.
    virtual std::optional<OrvanBackend::Settings::ModelChoice> accountChoice(const std::string& feature) const = 0;
    virtual std::vector<ModelPicker::Entry> pickerEntries() const = 0;
    // Loads the picker entries unless they were loaded within the last 60 seconds (or `force`).
    virtual Task<void> loadPicker(bool force) = 0;
    // Stores on the platform that the model is shown in the picker and reloads the entries.
    virtual Task<void> setShown(std::string modelID, bool shown) = 0;
    // Notified when the picker entries change.
    virtual const Observable& pickerChanged() const = 0;
    // Shows the models pane of the settings window (clearing any action being edited).
    virtual void openModelSettings() = 0;
};

// The desktop around the chat.
class ChatDesktop {
public:
    virtual ~ChatDesktop() = default;
    // Clears the clipboard and puts the text on it.
    virtual void copyText(std::string text) = 0;
    // Whether this app may read and drive other apps (the insert's paste needs it), as last checked: the check
    // itself may wait on the display server, so this never runs it on the main loop.
    virtual bool accessibilityTrusted() const = 0;
    // Runs the check again off the main loop (after a "no": the person may have granted access since) and
    // answers with what it found, which is then the last answer.
    virtual Task<bool> recheckAccessibility() = 0;
    // Opens the desktop's accessibility settings.
    virtual void openAccessibilitySettings() = 0;
    // Shows the file chooser (several files, no folders) with the message; calls `done` with the chosen files,
    // or with none when the person cancels. Never blocks.
    virtual void chooseFiles(std::string message, std::function<void(std::vector<std::filesystem::path>)> done) = 0;
    // Lets the person select a screen area; the picture's file (in a private folder of its own that the caller
    // removes), or none when there is no capture facility or the person cancelled.
    virtual Task<std::optional<std::filesystem::path>> captureScreenArea() = 0;
};

}  // namespace orvan
