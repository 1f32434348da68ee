#pragma once

// ChatSessions: the app-wide list of the signed-in account's recent chat sessions on the platform, with a cache
// of list previews, the platform's tool prices and a notice of changed sessions that open chat models follow.
// The person event stream reports changed sessions to it (ChatSessionEvents).
//
// Main thread only. A reload, price load or preview that is still in flight when the list is cleared (sign-out,
// another account) is dropped when it lands: each captures the store's generation and applies its result only
// while it is unchanged, so no late answer refills the list with the previous account's chats.
//
// refresh() asks for the list and the prices of the account as it stands: a signed-in start asks it at sign-in
// and again as each chat binds to the account, often several in one turn of the loop. A load of the same account
// still under way serves it, since its answer is as fresh as a new one; once that load has answered, the next
// refresh asks again. reload() always asks the platform: its callers know that something changed (a session
// reported changed, a turn that ended, a person's refresh).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/streams/StreamNeighbours.h"
#include "base/Observable.h"
#include "base/Time.h"
#include "base/async/Executor.h"
#include "base/async/Task.h"
#include "base/async/TaskScope.h"
#include "core/platform/ChatSessionInfo.h"
#include "core/platform/TurnRecords.h"

namespace orvan {

class ChatAccount;

class ChatSessions : public ChatSessionEvents {
public:
    // A session's line in the list of recent chats.
    struct Preview {
        std::string excerpt;  // the first 700 characters of the last answer; empty without one
        std::optional<TimePoint> at;
        std::int64_t files = 0;       // documents of the user's messages that are not pasted selections
        std::int64_t selections = 0;  // documents whose name begins with "Selection from"

        bool operator==(const Preview&) const = default;
    };

    static constexpr std::int64_t pageLimit = 50;
    static constexpr std::size_t recentCount = 7;
    static constexpr std::size_t excerptCharacters = 700;

    ChatSessions(ChatAccount& account, Executor& main);
    ~ChatSessions() override;
    ChatSessions(const ChatSessions&) = delete;
    ChatSessions& operator=(const ChatSessions&) = delete;

    const std::vector<ChatSessionInfo>& sessions() const noexcept { return sessions_; }
    const std::optional<ToolPrices>& prices() const noexcept { return prices_; }
    // The sessions offered as recent chats: all of them when fewer than 8, else the first 7.
    std::vector<ChatSessionInfo> recent() const;
    // The session with the id, first in list order.
    std::optional<ChatSessionInfo> find(const std::string& id) const;
    const std::map<std::string, Preview>& previews() const noexcept { return previews_; }

    // Notified when `sessions` or `prices` change.
    const Observable& changes() const noexcept { return changed_; }
    // Notified with each changed session (read lastChangedSession() in the callback).
    const Observable& sessionChanges() const noexcept { return sessionChanged_; }
    const std::optional<std::string>& lastChangedSession() const noexcept { return lastChanged_; }

    // Starts a reload and a price load as two tasks, each unless one of the account is under way; failures are
    // dropped.
    void refresh();
    // Empties the list, the prices and the previews (sign-out, another account).
    void clear();
    // Replaces the list with the first page (50) of the account's chat sessions of the "chat" feature. Nothing
    // while signed out; fails with the platform's error, leaving the list as it was.
    Task<void> reload() override;
    // Replaces the prices with the platform's tool prices; failures are dropped.
    Task<void> loadPrices();
    // The cached preview, else one built from the session's messages (none while signed out or on failure).
    Task<std::optional<Preview>> preview(std::string sessionID);

    // Forgets the session's preview, starts a reload and announces the id.
    void changed(std::optional<std::string> sessionID);

    // ChatSessionEvents.
    void sessionChanged(std::optional<std::string> sessionID) override { changed(std::move(sessionID)); }
    void publishChange(std::optional<std::string> sessionID) override;

    // Builds the preview of a session from its messages.
    static Preview makePreview(const std::vector<ChatMessageInfo>& messages);

private:
    // How many loads of one kind (the list, the prices) of the current account are under way. A new count is
    // made for each account (clear()), so a load of the account before serves no refresh of the next.
    struct Loads {
        int underWay = 0;
    };
    // Counts a load under way from its call on, so that a refresh() in the same turn of the loop already sees it.
    class UnderWay {
    public:
        explicit UnderWay(std::shared_ptr<Loads> loads);
        UnderWay(UnderWay&& other) noexcept = default;
        UnderWay& operator=(UnderWay&&) = delete;
        ~UnderWay();

    private:
        std::shared_ptr<Loads> loads_;
    };

    Task<void> readList(UnderWay underWay);
    Task<void> readPrices(UnderWay underWay);

    ChatAccount& account_;
    std::vector<ChatSessionInfo> sessions_;
    std::optional<ToolPrices> prices_;
    std::map<std::string, Preview> previews_;
    std::optional<std::string> lastChanged_;
    std::uint64_t generation_ = 0;
    std::shared_ptr<Loads> listing_ = std::make_shared<Loads>();
    std::shared_ptr<Loads> pricing_ = std::make_shared<Loads>();
    Observable changed_;
    Observable sessionChanged_;
    TaskScope tasks_;  // last member: its tasks use the store and end before it
};

}  // namespace orvan
