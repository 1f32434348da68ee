#pragma once

// ChatTurns: the app's side of the one chat turn hub. It owns the process's ChatTurnHub (or shares the app's),
// binds it to the signed-in account with a factory of turn runners (begin), and listens to its events: every
// ended or failed turn reloads the recent chats, and a finished one counts one time-saved chat event.
//
// Main thread only; made once by the app and kept for the life of the process.

#include <memory>

#include "base/async/Clock.h"
#include "base/async/Executor.h"
#include "base/async/TaskScope.h"
#include "chat/turns/ChatTurnHub.h"

namespace orvan {

class ChatAccount;
class ChatSessions;

class ChatTurns {
public:
    // `files`: where the hub's file work runs (nullptr: the blocking executor).
    ChatTurns(ChatAccount& account, ChatSessions& sessions, Executor& main, Clock& clock = systemClock(),
              Executor* files = nullptr);
    // Listens to a hub the app holds elsewhere (it outlives this object) instead of owning one.
    ChatTurns(ChatTurnHub& hub, ChatAccount& account, ChatSessions& sessions, Executor& main);
    ~ChatTurns();
    ChatTurns(const ChatTurns&) = delete;
    ChatTurns& operator=(const ChatTurns&) = delete;

    ChatTurnHub& hub() noexcept { return hub_; }

    // Binds the hub to the signed-in account (issuer, subject, job manager, runner factory); nothing while
    // signed out. The hub itself ignores a repeated call for the same account.
    void begin();

    // The listener's reaction to one hub event.
    void handle(const ChatTurnHub::Event& event);

private:
    ChatAccount& account_;
    ChatSessions& sessions_;
    std::unique_ptr<ChatTurnHub> owned_;  // none when the hub is the app's
    ChatTurnHub& hub_;
    std::shared_ptr<int> listener_ = std::make_shared<int>(0);
    TaskScope tasks_;  // last member
};

}  // namespace orvan
