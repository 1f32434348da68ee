/*
 * Loads the session list, the tool prices and the previews through a chat client made for each
 * load, and tells observers when the list or prices change. Every load notes the generation before
 * it waits and compares it afterwards, which is how clear() cuts off loads already running.
 * reload() and loadPrices() only create a counting guard and hand it to the coroutine that does
 * the work; refresh() reads those counts to decide whether to start another load.
 */
#include "chat/window/ChatSessions.h"

#include <utility>

#include "base/Text.h"
#include "base/async/Attempt.h"
#include "chat/window/ChatServices.h"
#include "core/platform/ChatDocuments.h"

namespace orvan {

namespace {

constexpr std::string_view kSelectionPrefix = "Selection from";

}  // namespace

ChatSessions::ChatSessions(ChatAccount& account, Executor& main) : account_(account), tasks_(main) {}

ChatSessions::~ChatSessions() = default;

std::vector<ChatSessionInfo> ChatSessions::recent() const {
    if (sessions_.size() <= recentCount) return sessions_;
    return {sessions_.begin(), sessions_.begin() + static_cast<std::ptrdiff_t>(recentCount)};
}

std::optional<ChatSessionInfo> ChatSessions::find(const std::string& id) const {
    for (const auto& session : sessions_) {
        if (session.id == id) return session;
    }
    return std::nullopt;
}

// The guard shares ownership of its count, so a load that outlives clear() lowers the old count
// and not the new one.
ChatSessions::UnderWay::UnderWay(std::shared_ptr<Loads> loads) : loads_(std::move(loads)) { ++loads_->underWay; }

ChatSessions::UnderWay::~UnderWay() {
    // A guard that was moved from holds null, so handing it on to the coroutine does not lower the
    // count twice.
    if (loads_) --loads_->underWay;
}

void ChatSessions::refresh() {
    // Each load counts as under way from its call here, so a second refresh() in this turn of the loop joins it.
    if (listing_->underWay == 0) tasks_.spawn(failureDropped(reload()));
    // Prices are counted apart from the list, so a running list load does not hold back a price
    // load.
    if (pricing_->underWay == 0) tasks_.spawn(loadPrices());
}

void ChatSessions::clear() {
    ++generation_;
    sessions_.clear();
    prices_.reset();
    previews_.clear();
    // Fresh counts are made instead of setting the old ones to zero: a load still running would
    // take a zeroed count to -1, and refresh() starts a load only at exactly 0.
    listing_ = std::make_shared<Loads>();
    pricing_ = std::make_shared<Loads>();
    changed_.notify();
}

// Not a coroutine itself, so the guard is made during the call, whenever the body of readList()
// gets to run.
Task<void> ChatSessions::reload() { return readList(UnderWay(listing_)); }

Task<void> ChatSessions::readList(UnderWay underWay) {
    auto chat = account_.makePlatformChat();
    if (!chat) co_return;
    const std::uint64_t generation = generation_;
    Page<ChatSessionInfo> page = co_await chat->sessions(std::nullopt, false, false, std::nullopt, pageLimit);
    if (generation != generation_) co_return;  // cleared meanwhile: the list belongs to the account before
    std::vector<ChatSessionInfo> kept;
    for (auto& session : page.items) {
        // A session that names no feature is kept as a chat. The filter runs after the page is
        // read, so a page of 50 with 12 sessions of other features leaves 38.
        if (!session.feature || *session.feature == PlatformChat::feature) kept.push_back(std::move(session));
    }
    sessions_ = std::move(kept);
    changed_.notify();
}

Task<void> ChatSessions::loadPrices() { return readPrices(UnderWay(pricing_)); }

Task<void> ChatSessions::readPrices(UnderWay underWay) {
    auto chat = account_.makePlatformChat();
    if (!chat) co_return;
    const std::uint64_t generation = generation_;
    std::optional<ToolPrices> prices = (co_await attemptUnlessCancelled(chat->toolPrices())).value;
    if (!prices || generation != generation_) co_return;
    prices_ = std::move(prices);
    changed_.notify();
}

Task<std::optional<ChatSessions::Preview>> ChatSessions::preview(std::string sessionID) {
    if (auto found = previews_.find(sessionID); found != previews_.end()) co_return found->second;
    auto chat = account_.makePlatformChat();
    if (!chat) co_return std::nullopt;
    const std::uint64_t generation = generation_;
    const std::optional<PlatformChat::Messages> read = (co_await attemptUnlessCancelled(chat->messages(sessionID))).value;
    // A failed read is not cached, so the next call asks again.
    if (!read) co_return std::nullopt;
    Preview made = makePreview(read->messages);
    // After a clear() the caller still gets this preview, but it stays out of the cache.
    if (generation == generation_) previews_[sessionID] = made;
    co_return made;
}

ChatSessions::Preview ChatSessions::makePreview(const std::vector<ChatMessageInfo>& messages) {
    Preview preview;
    for (const auto& message : messages) {
        if (message.role != "user") continue;
        // Only documents in the user's messages count: "Selection from Notes" and "plan.pdf" give
        // one selection and one file.
        for (const auto& document : ChatDocuments::decode(message.text()).documents) {
            if (document.name.starts_with(kSelectionPrefix)) {
                ++preview.selections;
            } else {
                ++preview.files;
            }
        }
    }
    // Searches from the end for the newest answer and stops there, even if its text is empty.
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
        if (it->role != "assistant") continue;
        preview.excerpt = text::graphemePrefix(text::sanitizeUTF8(it->text()), excerptCharacters);
        preview.at = it->createdAt;
        break;
    }
    return preview;
}

void ChatSessions::changed(std::optional<std::string> sessionID) {
    // Dropped before the announcement, so an observer that asks for the preview in its callback
    // does not get the old one. Without an id the cached previews stay.
    if (sessionID) previews_.erase(*sessionID);
    tasks_.spawn(failureDropped(reload()));
    publishChange(std::move(sessionID));
}

// Announces only, without reloading the list; changed() does both.
void ChatSessions::publishChange(std::optional<std::string> sessionID) {
    lastChanged_ = std::move(sessionID);
    sessionChanged_.notify();
}

}  // namespace orvan
