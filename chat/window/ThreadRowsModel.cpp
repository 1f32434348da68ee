/*
 * Builds a thread's rows from the chat's messages and turn and publishes what changed. A change of
 * the chat or of the made files, or a refresh(), ends in update(), which takes one of three paths:
 * make the message rows again, keep them and rebuild the rows after them, or replace a few rows in
 * place. basis_, pending_, running_ and filesChanged_ hold what the shown rows were made from and
 * decide the path. In the shown rows the messages come first and in order, so row i and texts_[i]
 * belong to the same message, and the index arithmetic rests on that.
 */
#include "chat/window/ThreadRowsModel.h"

#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>

#include "chat/answers/MadeFileCards.h"
#include "chat/answers/MadeFiles.h"
#include "chat/window/ChatModel.h"
#include "chat/window/ChatText.h"
#include "chat/window/ResearchRows.h"
#include "chat/window/ThreadRows.h"
#include "launcher/foundation/BuildStamp.h"

namespace orvan {

namespace {

// The message's text parts, joined, equal `text`: compared in place, without joining them.
bool sameText(const ChatMessageInfo& message, std::string_view text) {
    // Eats `text` from the front, one part at a time: "B, revised" against the parts "B, " and
    // "revised" ends empty and is equal. A part that does not fit ends it at once, and words left
    // over at the end mean the message became shorter.
    for (const auto& part : message.content) {
        const auto* piece = std::get_if<ChatMessageInfo::Part::Text>(&part.value);
        if (piece == nullptr) continue;
        if (!text.starts_with(piece->text)) return false;
        text.remove_prefix(piece->text.size());
    }
    return text.empty();
}

// The files as their card shows them: none without the store, without a session (the file operations need it) or
// with nothing to show.
std::optional<ThreadFiles> filesOf(const MadeFiles* store, std::vector<ChatFile> files,
                                   const std::optional<std::string>& session, std::optional<std::string> making,
                                   std::vector<std::string> hosts) {
    if (!store || !session || (files.empty() && !making)) return std::nullopt;
    ThreadFiles out;
    // The facts are read from `files` before the next line moves it away.
    out.facts = fileFacts(store, files, *session);
    out.files = std::move(files);
    out.session = *session;
    out.making = std::move(making);
    out.hosts = std::move(hosts);
    return out;
}

}  // namespace

ThreadRowsModel::ThreadRowsModel(ChatModel& chat, Options options)
    : chat_(chat), options_(std::move(options)), rows_([](const ThreadRow& row) { return row.key; }) {
    // The callbacks hold `this`, which is why the model cannot be copied. watching_ is the last
    // member, so on destruction the subscriptions go before the rows and flags that the callbacks
    // use.
    watching_.push_back(chat_.changes().observe([this] { update(); }));
    // A file card follows its files' downloads.
    if (options_.madeFiles) {
        watching_.push_back(options_.madeFiles->changes().observe([this] {
            // The basis knows nothing of download states, so without this flag update() would see
            // unchanged messages and leave the file cards as they were.
            filesChanged_ = true;
            update();
        }));
    }
    update();
}

ThreadRowsModel::~ThreadRowsModel() = default;

std::string ThreadRowsModel::locale() const {
    return options_.locale.empty() ? currentLocaleIdentifier() : options_.locale;
}

const ChatMessageInfo* ThreadRowsModel::message(const std::string& key) const {
    // The pointer reaches into the thread's own messages, so it is for use at once, not for
    // keeping across a change of them. The keys "pending", "running" and "bottom" belong to no
    // message and normally give null.
    for (const auto& message : chat_.thread().messages) {
        if (message.id == key) return &message;
    }
    return nullptr;
}

void ThreadRowsModel::update() {
    const auto& messages = chat_.thread().messages;
    const Basis basis{chat_.messagesVersion(), chat_.thread().sessionID, chat_.toolPrices(), messages.size()};
    // A pending prompt counts only beside a turn, so a pending row is followed by a running row.
    const bool withPending = chat_.pending() && !chat_.pending()->empty() && chat_.turn();
    const bool withRunning = chat_.turn().has_value();
    const bool remake = !basis_ || basis != *basis_ || filesChanged_;
    const std::vector<ThreadRow>& shown = rows_.rows();
    if (remake || withPending != pending_ || withRunning != running_) {
        std::vector<ThreadRow> rows;
        rows.reserve(messages.size() + 3);
        if (remake) {
            // The views and the pointers made from this map look into `shown` and texts_. Both
            // therefore have to stay untouched until the loop is done: texts_ is replaced after it
            // and the rows are set last.
            std::unordered_map<std::string_view, std::size_t> was;
            was.reserve(texts_.size());
            for (std::size_t i = 0; i < texts_.size(); ++i) was.emplace(shown[i].key, i);
            std::vector<SharedText> texts;
            texts.reserve(messages.size());
            for (std::size_t i = 0; i < messages.size(); ++i) {
                // Looked up by id and not by position, so a message that moved, say from row 2 to
                // row 3 after an insertion, still finds its old text and sources.
                const auto found = was.find(messages[i].id);
                const bool kept = found != was.end();
                auto [row, text] =
                    messageRow(i, kept ? &shown[found->second] : nullptr, kept ? &texts_[found->second] : nullptr);
                rows.push_back(std::move(row));
                texts.push_back(std::move(text));
            }
            texts_ = std::move(texts);
        } else {
            // Only the turn or the pending prompt came or went. The message rows are copied with
            // their shared texts, and the last one gets its actions again, because an answer loses
            // them while a turn runs.
            rows.assign(shown.begin(), shown.begin() + static_cast<std::ptrdiff_t>(messages.size()));
            if (!messages.empty()) lastAnswer(rows.back(), messages.size() - 1);
        }
        if (withPending) rows.push_back(pendingRow());
        if (withRunning) rows.push_back(runningRow());
        rows.push_back({"bottom", ThreadRow::End{}});
        // The record is brought up to date before set() publishes, so an observer that calls
        // refresh() is compared with the new state.
        basis_ = basis;
        filesChanged_ = false;
        pending_ = withPending;
        running_ = withRunning;
        rows_.set(std::move(rows));
        return;
    }
    // The messages stayed: only the last one's actions, the pending prompt and the running turn can have changed.
    std::vector<std::pair<std::size_t, ThreadRow>> changes;
    // A prompt or a report at the end has no actions to bring up to date.
    if (!messages.empty() && std::holds_alternative<ThreadRow::Answer>(shown[messages.size() - 1].value)) {
        ThreadRow last = shown[messages.size() - 1];
        lastAnswer(last, messages.size() - 1);
        changes.emplace_back(messages.size() - 1, std::move(last));
    }
    // The rows after the messages have fixed places: with 4 messages the pending prompt is row 4
    // and the running turn row 5, or row 4 when nothing is pending.
    std::size_t next = messages.size();
    if (pending_) changes.emplace_back(next++, pendingRow());
    if (running_) changes.emplace_back(next, runningRow());
    rows_.update(std::move(changes));
}

std::pair<ThreadRow, SharedText> ThreadRowsModel::messageRow(std::size_t index, const ThreadRow* kept,
                                                             const SharedText* keptText) const {
    const auto& messages = chat_.thread().messages;
    const ChatMessageInfo& message = messages[index];
    // `kept` and `keptText` are both set or both null; a new message has neither and makes its own
    // text.
    const bool sameAsKept = keptText != nullptr && sameText(message, **keptText);
    SharedText text = sameAsKept ? *keptText : SharedText(message.text());
    if (message.role == "user") {
        ThreadRow::User user;
        // The row's kind is checked too, since the same id may come back with another role. A
        // match saves decoding the documents block again.
        if (sameAsKept && std::holds_alternative<ThreadRow::User>(kept->value)) {
            user = std::get<ThreadRow::User>(kept->value);
        } else {
            user = ThreadRows::userBubble(*text);
        }
        if (options_.avatar) user.avatar = options_.avatar();
        return {{message.id, std::move(user)}, std::move(text)};
    }
    const ChatMessageInfo* previous = index > 0 ? &messages[index - 1] : nullptr;
    if (message.isResearch()) {
        const std::string here = locale();
        return {{message.id, ThreadRow::Report{ResearchRows::researchLine(message, previous, here), text,
                                               ResearchRows::reportLine(message, chat_.toolPrices(), here)}},
                std::move(text)};
    }
    ThreadRow::Answer answer;
    answer.text = text;
    const auto* keptAnswer = kept != nullptr ? std::get_if<ThreadRow::Answer>(&kept->value) : nullptr;
    // Sources are compared apart from the text, so an answer whose words were revised can still
    // share its old list.
    answer.sources = keptAnswer != nullptr && *keptAnswer->sources == message.sources
                         ? keptAnswer->sources
                         : Shared<std::vector<ChatSource>>(message.sources);
    answer.line = ThreadRows::answerLine(message, previous);
    answer.share = options_.share;
    answer.files =
        filesOf(options_.madeFiles, message.files(), chat_.thread().sessionID, std::nullopt, message.readHosts());
    ThreadRow row{message.id, std::move(answer)};
    lastAnswer(row, index);
    return {std::move(row), std::move(text)};
}

void ThreadRowsModel::lastAnswer(ThreadRow& row, std::size_t index) const {
    auto* answer = std::get_if<ThreadRow::Answer>(&row.value);
    if (answer == nullptr) return;
    const auto actions = ThreadRows::answerActions(chat_, index, options_.frontApp ? options_.frontApp() : std::nullopt,
                                                   options_.deleted && options_.deleted());
    answer->last = actions.isLastAnswer;
    answer->regenerate = options_.lastAnswerActions && actions.regenerate;
    answer->insertTitle = options_.lastAnswerActions && options_.insert ? actions.insertTitle : std::nullopt;
    // The row can be a copy of the shown one, so a banner from before has to be cleared when the
    // insert failure is gone.
    answer->banner.reset();
    if (options_.lastAnswerActions && actions.banner)
        answer->banner =
            ThreadRow::Answer::Banner{chat_.insertFailure().value_or(""), chat_.insertNeedsAccessibility()};
}

ThreadRow ThreadRowsModel::pendingRow() const {
    ThreadRow::User user = ThreadRows::userBubble(chat_.pending().value_or(""));
    if (options_.avatar) user.avatar = options_.avatar();
    return {"pending", std::move(user)};
}

ThreadRow ThreadRowsModel::runningRow() const {
    const TurnProgress& turn = *chat_.turn();
    const CopyTable* copy = options_.copy ? options_.copy() : nullptr;
    ThreadRow::Running running;
    running.state = ThreadRows::stateWord(turn);
    if (turn.researchTruncated) running.cutNote = ResearchRows::cutNote;
    if (const auto& research = chat_.researching())
        running.research =
            ResearchRows::card(research->processor, research->started, turn, chat_.toolPrices(), copy, locale());
    // A research card stands in for the steps, the text, the sources and the status text; the
    // state word and the files stay.
    const bool researching = running.research.has_value();
    if (!researching && turn.text.empty()) running.steps = ThreadRows::stepLines(turn.steps);
    if (!researching) {
        running.text = turn.text;
        running.sources = turn.sources;
    }
    if (options_.status) {
        // When this hook is set, its answer is final: an empty string leaves the row without a
        // status line and does not fall back on the status texts.
        if (std::string status = options_.status(); !status.empty()) running.status = std::move(status);
    } else if (!researching && !turn.making) {
        running.status = statusText(turn, copy);
        // A status line that says what the header's state word says already would read twice ("Writing").
        if (running.status == running.state) running.status.reset();
    }
    // The turn's own session comes first, as the thread may not have one yet. The label of a file
    // in the making is enough for a card, even while `turn.files` is empty.
    running.files =
        filesOf(options_.madeFiles, turn.files, turn.sessionID ? turn.sessionID : chat_.thread().sessionID,
                turn.making ? std::optional<std::string>(turn.making->label) : std::nullopt, turn.readHosts());
    return {"running", std::move(running)};
}

}  // namespace orvan
