#pragma once

// The chat turns as the running app holds them: one hub for the process that follows the signed-in account
// (its turns begin with the account's platform session and end at sign-out) and stops its turns at quit, so
// that their checkpoints are taken up again at the next start. The launcher's chat itself is not built yet:
// its calls go on to the stand-in it is given.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/launch/LaunchServices.h"
#include "base/Observable.h"

namespace orvan {

class AccountShell;
class ChatTurnHub;
class ChatTurnRunner;
class PlatformChat;
class Clock;
class HTTPTransport;
class RunLoop;
class StreamTransport;

class ChatTurnsModule final : public LauncherChat {
public:
    struct Options {
        AccountShell& account;
        LauncherChat& launcherChat;  // the launcher's chat tab
        RunLoop& loop;
        Clock& clock;
        std::filesystem::path checkpoints;         // the folder of the turns' checkpoints
        std::shared_ptr<HTTPTransport> platform;   // the platform's requests; the app's transport when absent
        std::shared_ptr<StreamTransport> streams;  // the operations' event streams; likewise
    };

    explicit ChatTurnsModule(Options options);
    ~ChatTurnsModule() override;
    ChatTurnsModule(const ChatTurnsModule&) = delete;
    ChatTurnsModule& operator=(const ChatTurnsModule&) = delete;

    ChatTurnHub& hub() { return *hub_; }
    // The platform's chat client and a fresh turn runner for the signed-in account's platform session; none
    // while signed out.
    std::optional<PlatformChat> makePlatformChat() const;
    std::optional<ChatTurnRunner> makeRunner() const;
    // The key ("issuer|subject") of the account the hub runs turns for, if any.
    const std::optional<std::string>& account() const { return current_; }

    void openChat(const std::string& sessionId) override { launcherChat_.openChat(sessionId); }
    void newChat() override { launcherChat_.newChat(); }
    void setChatDraft(const std::string& text) override { launcherChat_.setChatDraft(text); }
    void attachCurrentSelection() override { launcherChat_.attachCurrentSelection(); }
    void addChatFiles(std::vector<std::filesystem::path> files, std::function<void()> done) override {
        launcherChat_.addChatFiles(std::move(files), std::move(done));
    }
    // The app quits: running turns stop where they are; their checkpoints stay for the next start.
    void cancelChatTurns() override;

private:
    // Begins the hub for the signed-in account's platform session, or ends it once nobody is signed in.
    void follow();

    AccountShell& accountShell_;
    LauncherChat& launcherChat_;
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
