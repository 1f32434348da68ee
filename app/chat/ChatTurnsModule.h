#pragma once

// The chat turns as the running app holds them: one hub for the process that follows the signed-in account
// (its turns begin with the account's platform session and end at sign-out) and stops its turns at quit, so
// that their checkpoints are taken up again at the next start. The windows' chats and the launcher's chat tab
// run their turns on it.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Observable.h"

namespace orvan {

class AccountModule;
class ChatTurnHub;
class ChatTurnRunner;
class PlatformChat;
class Clock;
class HTTPTransport;
class RunLoop;
class StreamTransport;

class ChatTurnsModule {
public:
    struct Options {
        RunLoop& loop;
        Clock& clock;
        std::filesystem::path checkpoints;         // the folder of the turns' checkpoints
        std::shared_ptr<HTTPTransport> platform;   // the platform's requests; the app's transport when absent
        std::shared_ptr<StreamTransport> streams;  // the operations' event streams; likewise
    };

    ChatTurnsModule(AccountModule& account, Options options);
    ~ChatTurnsModule();
    ChatTurnsModule(const ChatTurnsModule&) = delete;
    ChatTurnsModule& operator=(const ChatTurnsModule&) = delete;

    ChatTurnHub& hub() { return *hub_; }
    // The platform's chat client and a fresh turn runner for the signed-in account's platform session; none
    // while signed out.
    std::optional<PlatformChat> makePlatformChat() const;
    std::optional<ChatTurnRunner> makeRunner() const;
    // The key ("issuer|subject") of the account the hub runs turns for, if any.
    const std::optional<std::string>& account() const { return current_; }

    // The app quits: running turns stop where they are; their checkpoints stay for the next start.
    void cancelChatTurns();

    // The hub stops following the account; unless the app quit (and its turns wait for the next start), the
    // account's turns end.
    void windDown();

private:
    // Begins the hub for the signed-in account's platform session, or ends it once nobody is signed in.
    void follow();

    AccountModule& account_;
    Clock& clock_;
    std::filesystem::path checkpoints_;
    std::shared_ptr<HTTPTransport> platform_;
    std::shared_ptr<StreamTransport> streams_;
    std::unique_ptr<ChatTurnHub> hub_;
    std::optional<std::string> current_;
    bool quitting_ = false;
    Observable::Subscription subscription_;
};

}  // namespace orvan
