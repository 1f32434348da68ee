/*
 * Carries a hub's turn events to the recent chats and the account: each constructor registers
 * handle as observer, while begin separately gives the hub the account whose runners it uses.
 */
#include "chat/window/ChatTurns.h"

#include "base/async/Attempt.h"
#include "chat/window/ChatServices.h"
#include "chat/window/ChatSessions.h"

namespace orvan {

// hub_ binds to *owned_, so owned_ must stay declared before it: members are initialised in
// declaration order, whatever this list says.
ChatTurns::ChatTurns(ChatAccount& account, ChatSessions& sessions, Executor& main, Clock& clock, Executor* files)
    : account_(account),
      sessions_(sessions),
      owned_(std::make_unique<ChatTurnHub>(main, clock, files)),
      hub_(*owned_),
      tasks_(main) {
    hub_.observe(listener_, [this](const ChatTurnHub::Event& event) { handle(event); });
}

ChatTurns::ChatTurns(ChatTurnHub& hub, ChatAccount& account, ChatSessions& sessions, Executor& main)
    : account_(account), sessions_(sessions), hub_(hub), tasks_(main) {
    hub_.observe(listener_, [this](const ChatTurnHub::Event& event) { handle(event); });
}

ChatTurns::~ChatTurns() = default;

void ChatTurns::begin() {
    const auto session = account_.session();
    if (!session) return;
    ChatAccount* account = &account_;
    // The factory captures the account, not this object, which a shared hub outlives; the account
    // must live as long as the hub may call it.
    hub_.begin({session->issuer, session->subject, account_.jobs(),
                [account]() -> std::optional<ChatTurnRunner> { return account->makeRunner(); }});
}

void ChatTurns::handle(const ChatTurnHub::Event& event) {
    if (const auto* ended = std::get_if<ChatTurnHub::Event::Ended>(&event.value)) {
        tasks_.spawn(failureDropped(sessions_.reload()));
        // A turn that ended in another phase has reloaded the chats too, but records no time
        // saved.
        if (ended->result.state.phase == JobPhase::finished) {
            account_.recordTimeSaved(TimeSaved::Event::chatFinished(false, true));
        }
    } else if (std::holds_alternative<ChatTurnHub::Event::Failed>(event.value)) {
        tasks_.spawn(failureDropped(sessions_.reload()));
    }
}

}  // namespace orvan
