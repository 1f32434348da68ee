#pragma once

// ThreadRowsModel: a chat thread's rows, kept in line with a chat model and published as keyed rows (the
// messages by id, then "pending", "running" and "bottom"), so that a thread view is told which rows were
// inserted, removed, moved or changed. A change of the running turn (a streamed delta), of the draft or of the
// last answer's actions reads and replaces only the rows it can touch (the last message, the pending prompt, the
// running turn): nothing of it grows with the number of messages. A change of the messages, of the files' states
// or of the prices makes the message rows again, sharing the texts and sources of the messages that stayed.
// Main thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/Observable.h"
#include "chat/answers/ThreadRow.h"
#include "core/platform/TurnRecords.h"
#include "ui/design/KeyedRows.h"

namespace orvan {

class ChatModel;
class CopyTable;
class MadeFiles;
struct TurnProgress;

class ThreadRowsModel {
public:
    struct Options {
        // The last other application's name ("" when it has none), or none when no such app is known.
        std::function<std::optional<std::string>()> frontApp;
        // The chat is in Recently deleted (read only).
        std::function<bool()> deleted;
        // Answers offer share; the last answer regenerate, insert (with `insert`) and the insert-failure banner.
        bool share = true;
        bool lastAnswerActions = true;
        bool insert = false;
        // The files answers made (none: no files shown).
        MadeFiles* madeFiles = nullptr;
        // The status-text table (none while it cannot be had).
        std::function<const CopyTable*()> copy;
        // The locale of prices and times (the person's when empty).
        std::string locale;
        // The person's name beside each prompt, where the thread shows an avatar (none: no avatar).
        std::function<std::string()> avatar;
        // The running turn's status line in place of the status texts' (the launcher's names its model too).
        std::function<std::string()> status;
    };

    ThreadRowsModel(ChatModel& chat, Options options);
    ~ThreadRowsModel();
    ThreadRowsModel(const ThreadRowsModel&) = delete;
    ThreadRowsModel& operator=(const ThreadRowsModel&) = delete;

    // The rows tell their observers after they changed; an observer reads rows().lastDiff().
    const ui::KeyedRows<ThreadRow>& rows() const { return rows_; }
    // Reads the front app and the deleted flag again (a window of the app gained the focus).
    void refresh() { update(); }

    // The message of a message row's key, if it is still in the thread.
    const ChatMessageInfo* message(const std::string& key) const;

private:
    void update();
    // The row of the message at `index`, and the message's text; `kept` and `keptText` are the row and text last
    // made for it, whose parts are shared when they did not change.
    std::pair<ThreadRow, SharedText> messageRow(std::size_t index, const ThreadRow* kept,
                                                const SharedText* keptText) const;
    // Brings an answer's actions up to where it stands (the last answer's differ).
    void lastAnswer(ThreadRow& row, std::size_t index) const;
    ThreadRow pendingRow() const;
    ThreadRow runningRow() const;
    std::string locale() const;

    ChatModel& chat_;
    Options options_;
    ui::KeyedRows<ThreadRow> rows_;
    // What the message rows were made from: when any of it changes they are made again.
    struct Basis {
        std::uint64_t messages = 0;
        std::optional<std::string> session;
        std::optional<ToolPrices> prices;
        std::size_t count = 0;
        bool operator==(const Basis&) const = default;
    };
    std::optional<Basis> basis_;
    std::vector<SharedText> texts_;  // the text of each message row as made
    bool filesChanged_ = false;
    bool pending_ = false;
    bool running_ = false;
    std::vector<Observable::Subscription> watching_;
};

}  // namespace orvan
