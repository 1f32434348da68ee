#pragma once

// AskOrvanService: starts a new launcher chat with text the person selected in another app, attached as a
// pasted selection. The desktop here has no Services menu, so nothing calls it yet; an entry point (a desktop
// action, a global shortcut) hands it the selected text and the source app's name.
//
// Main thread only. The request returns at once; its work runs in a task of its own.

#include <optional>
#include <string>

#include "base/async/Executor.h"
#include "base/async/Task.h"
#include "base/async/TaskScope.h"

namespace orvan {

class ChatLauncher;
class ChatModel;
class UserDefaults;

class AskOrvanService {
public:
    static constexpr std::size_t maximumCharacters = 200'000;
    static constexpr std::string_view integrationKey = "orvan.integrations.services";
    static constexpr std::string_view offMessage = "Ask Orvan is off \u00b7 turn it on in Settings \u2192 Integrations";
    static constexpr std::string_view newChatLink = "orvan://chat/new";

    // `chat` is the launcher's chat model.
    AskOrvanService(ChatLauncher& launcher, ChatModel& chat, UserDefaults& defaults, Executor& main);
    ~AskOrvanService();

    // The selected text (none when the request carried no plain text) and the front app's name.
    void askOrvan(std::optional<std::string> selection, std::optional<std::string> appName);

private:
    Task<void> handle(std::string text, std::string appName);

    ChatLauncher& launcher_;
    ChatModel& chat_;
    UserDefaults& defaults_;
    TaskScope tasks_;  // last member
};

}  // namespace orvan
