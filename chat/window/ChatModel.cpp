/*
 * Holds the state behind one chat view (thread, draft, attached files, running turn, error text)
 * and carries out what the person does with it. A question goes from send into a TurnCheckpoint
 * and on to the turn hub; the hub's events come back through onHubEvent, and syncTurn copies the
 * hub's view of the running turn into this object. Slow work runs as coroutines in tasks_, which
 * take copies of what they need and check after a wait whether the chat is still the same.
 * generation_ serves that check: it changes when another chat takes the place of this one. State
 * changes end in notify, so that views draw again.
 */
#include "chat/window/ChatModel.h"

#include <algorithm>
#include <utility>

#include "base/Error.h"
#include "base/Text.h"
#include "base/async/Attempt.h"
#include "base/async/Offload.h"
#include "base/async/ThreadPool.h"
#include "chat/window/ChatFileReader.h"
#include "chat/window/ChatSessions.h"
#include "chat/window/ChatTurns.h"
#include "core/jobs/CopyTable.h"
#include "core/jobs/Job.h"
#include "core/jobs/ServerJobMapping.h"
#include "core/platform/ChatFiles.h"
#include "core/service/OrvanAPIError.h"
#include "os/defaults/UserDefaults.h"
#include "os/log/Log.h"
#include "ui/qt/ImageCodec.h"

namespace orvan {

namespace {

constexpr std::string_view kUnavailable = "unavailable";
constexpr std::string_view kEffortCapability = "effort";

bool isWhite(char32_t c) { return text::isWhitespace(c); }

// The draft's words joined by single spaces, cut to `limit` user-perceived characters.
std::string titleCandidate(const std::string& draft, std::size_t limit) {
    std::string joined;
    std::string word;
    // A word is flushed when white space follows it, so runs of white space and line breaks shrink
    // to one space and none is left at either end: "  a \n b " becomes "a b". The draft is
    // sanitized first so that the scalars come from valid UTF-8.
    for (char32_t c : text::scalars(text::sanitizeUTF8(draft))) {
        if (isWhite(c)) {
            if (!word.empty()) {
                if (!joined.empty()) joined += ' ';
                joined += word;
                word.clear();
            }
        } else {
            word += text::fromScalar(c);
        }
    }
    // The last word usually has no white space after it, so the loop has not added it yet.
    if (!word.empty()) {
        if (!joined.empty()) joined += ' ';
        joined += word;
    }
    return text::graphemePrefix(joined, limit);
}

bool isBlankText(const std::string& text) { return text::trimWhitespace(text::sanitizeUTF8(text)).empty(); }

}  // namespace

// --- creation and state ---

ChatModel::ChatModel(Services services, bool launcher)
    : services_(std::move(services)), launcher_(launcher), tasks_(services_.main) {
    // Read in the body because freshThread takes the search setting from services_, which must be
    // in place by then.
    thread_ = freshThread();
    ++messagesVersion_;
    effort_ = storedEffort();
    services_.turns.hub().observe(alive_, [this](const ChatTurnHub::Event& event) { onHubEvent(event); });
    // A change in the list may bring the title of a chat that had none, so the title is taken
    // before views are told.
    watching_.push_back(services_.sessions.changes().observe([this] {
        takeListedTitle();
        notify();
    }));
    watching_.push_back(services_.sessions.sessionChanges().observe(
        [this] { sessionChanged(services_.sessions.lastChangedSession()); }));
    watching_.push_back(services_.choices.pickerChanged().observe([this] { notify(); }));
}

ChatModel::~ChatModel() = default;

// Search is on until the person has stored a choice.
bool ChatModel::storedSearchDefault() const { return services_.defaults.boolValue(searchDefaultKey).value_or(true); }

std::string ChatModel::storedEffort() const { return services_.defaults.string(effortKey).value_or(""); }

// A thread without a session ID is a chat the platform does not know yet; the first send adds the
// request for a new session.
ChatThread ChatModel::freshThread() const {
    ChatThread thread;
    thread.search = storedSearchDefault();
    return thread;
}

void ChatModel::setDraft(std::string draft) {
    draft_ = std::move(draft);
    notify();
}
void ChatModel::setResearch(std::optional<std::string> processor) {
    research_ = std::move(processor);
    notify();
}
void ChatModel::setModelID(std::string modelID) {
    modelID_ = std::move(modelID);
    notify();
}
void ChatModel::setEffort(std::string effort) {
    effort_ = std::move(effort);
    notify();
}
void ChatModel::setPickerOpen(bool open) {
    pickerOpen_ = open;
    notify();
}
void ChatModel::setShareWhenLoaded(bool share) {
    shareWhenLoaded_ = share;
    notify();
}
void ChatModel::dismissError() { setError(std::nullopt); }

// Also notifies. Code that writes error_ directly does so where a notify follows anyway.
void ChatModel::setError(std::optional<std::string> text) {
    error_ = std::move(text);
    notify();
}

// --- lifecycle ---

void ChatModel::connect() {
    // Signed out, nothing of the previous account's chat may stay on view.
    if (!services_.account.session()) {
        reset();
        return;
    }
    services_.turns.begin();
    services_.sessions.refresh();
    // A failure the picker does not show is dropped: a stray exception must not end the scope's work.
    tasks_.spawn(failureDropped(services_.choices.loadPicker(false)));
    // Must come before the check below, which reads the turn_ it sets. Messages are fetched when a
    // saved chat is open with none shown, no turn is running and no load is under way.
    syncTurn();
    if (thread_.sessionID && thread_.messages.empty() && !turn_ && !loading_) spawnLoadMessages();
}

// Empties everything that belongs to the chat and the account's history selection. The chosen
// model and effort stay as they are.
void ChatModel::reset() {
    selectedHistoryID_.reset();
    thread_ = freshThread();
    untitled_ = false;
    ++messagesVersion_;
    draft_.clear();
    files_.clear();
    research_.reset();
    draftTurn_.reset();
    turn_.reset();
    pending_.reset();
    researching_.reset();
    error_.reset();
    // Cleared here because readFiles, once it sees the new generation, returns without touching
    // the flag. Left set, it would block sending, attaching and opening another chat.
    readingFiles_ = false;
    loading_ = false;
    // Loads and file reads still running compare this value with the one they started with and
    // drop their results.
    generation_ = UUID::random();
    notify();
}

// Refused while files are being read: a new generation would make readFiles return without
// clearing readingFiles_. The effort returns to the stored one, while a chosen model is kept.
void ChatModel::newChat() {
    if (readingFiles_) return;
    generation_ = UUID::random();
    thread_ = freshThread();
    untitled_ = false;
    ++messagesVersion_;
    draft_.clear();
    files_.clear();
    research_.reset();
    error_.reset();
    draftTurn_.reset();
    effort_ = storedEffort();
    // A new chat has nothing to load: a load still running for the chat left behind must not keep it busy.
    loading_ = false;
    // With neither a session ID nor a draft turn, hubChat names no chat and this clears the turn
    // shown. The turn of the chat left behind is not stopped and goes on in the hub.
    syncTurn();
    notify();
}

// On a chat that is already blank there is nothing to start over, so the same command opens the
// chat window and hides the panel.
void ChatModel::launcherNewChat() {
    if (readingFiles_) return;
    if (isBlank()) {
        services_.launcher.openChatWindow();
        services_.launcher.hidePanel();
        return;
    }
    newChat();
    keepHistorySelection();
    tasks_.spawn(refreshSessions());
}

// A session in the list opens at once; one that is not listed is fetched first, and the current
// chat stays on view until the answer arrives.
void ChatModel::open(std::string sessionID) {
    if (auto found = services_.sessions.find(sessionID)) {
        openSession(*found);
        return;
    }
    tasks_.spawn(openFetched(std::move(sessionID)));
}

// A failed fetch is shown in general words whatever its cause, and leaves the current chat
// untouched.
Task<void> ChatModel::openFetched(std::string sessionID) {
    auto chat = services_.account.makePlatformChat();
    if (!chat) {
        setError(words("state.failed.generic"));
        co_return;
    }
    const std::optional<ChatSessionInfo> session = (co_await attemptUnlessCancelled(chat->session(sessionID))).value;
    if (!session) {
        setError(words("state.failed.generic"));
        co_return;
    }
    openSession(*session);
}

// Replaces the chat and empties the composer. The thread starts with no messages, so loadMessages
// marks the chat as loading and sending waits for the history.
void ChatModel::openSession(const ChatSessionInfo& session) {
    if (readingFiles_) return;
    generation_ = UUID::random();
    thread_ =
        ChatThread{session.id, session.revision, session.title.value_or("Chat"), {}, session.search, session.lastModel};
    // "Chat" merely stands in for a missing title; this flag lets takeListedTitle replace it once
    // the list has the real one.
    untitled_ = !session.title;
    ++messagesVersion_;
    draft_.clear();
    files_.clear();
    research_.reset();
    error_.reset();
    draftTurn_.reset();
    syncTurn();
    notify();
    spawnLoadMessages();
}

void ChatModel::show(std::string sessionID) {
    const auto found = services_.sessions.find(sessionID);
    ChatThread thread;
    thread.sessionID = std::move(sessionID);
    thread.revision = found ? found->revision : 0;
    thread.title = found && found->title ? *found->title : "Chat";
    untitled_ = !(found && found->title);
    thread.search = found ? found->search : storedSearchDefault();
    thread.model = found ? found->lastModel : std::nullopt;
    thread_ = std::move(thread);
    ++messagesVersion_;
    syncTurn();
    notify();
    spawnLoadMessages();
}

void ChatModel::spawnLoadMessages() { tasks_.spawn(loadMessages()); }

// Fetches the messages of the open session, either to fill an empty thread or to refresh one
// already shown.
Task<void> ChatModel::loadMessages() {
    auto chat = services_.account.makePlatformChat();
    if (!chat || !thread_.sessionID) co_return;
    // Both are copied before the wait, since the person may open another chat while the request
    // runs.
    const std::string sessionID = *thread_.sessionID;
    const UUID generation = generation_;
    // Marked busy only when there is nothing to show yet. Refreshing a visible chat must not block
    // canSend.
    loading_ = thread_.messages.empty();
    notify();
    // A long chat's pages are megabytes of JSON: read off the main loop.
    Attempt<PlatformChat::Messages> readAttempt = co_await attemptUnlessCancelled(
        chat->messages(sessionID, services_.decoder ? services_.decoder : &threadPool()));
    std::optional<PlatformChat::Messages>& read = readAttempt.value;
    const std::exception_ptr failure = readAttempt.failure;
    // Another chat has taken over; loading_ is left alone because it now describes that chat.
    if (generation != generation_) co_return;
    // show() swaps the thread without changing the generation, so the session ID has to be
    // compared as well.
    if (read && thread_.sessionID == sessionID) {
        thread_.messages = std::move(read->messages);
        ++messagesVersion_;
        thread_.revision = read->revision;
        // The fresh list may already hold the running answer or the pending question; syncTurn
        // takes out the one and hides the other.
        syncTurn();
    } else if (failure) {
        bool gone = false;
        try {
            std::rethrow_exception(failure);
        } catch (const OrvanAPIError& error) {
            gone = error.status() == 404;
        } catch (...) {}
        // Status 404 means that the session no longer exists, so an empty chat replaces it instead
        // of an error. loading_ is cleared beforehand because newChat returns early while files
        // are being read.
        if (gone) {
            loading_ = false;
            newChat();
            co_return;
        }
        error_ = errorText(failure);
    }
    loading_ = false;
    notify();
}

// A failed reload is shown only when the list is empty; otherwise the sessions already listed
// remain usable and the failure goes unmentioned.
Task<void> ChatModel::refreshSessions() {
    const std::exception_ptr failure = (co_await attemptUnlessCancelled(services_.sessions.reload())).failure;
    if (failure && services_.sessions.sessions().empty()) setError(errorText(failure));
    keepHistorySelection();
}

// Keeps the selection while its session is among the recent ones, otherwise moves it to the first,
// or to none when the list is empty.
void ChatModel::keepHistorySelection() {
    const auto recent = services_.sessions.recent();
    for (const auto& session : recent) {
        if (selectedHistoryID_ == session.id) return;
    }
    selectedHistoryID_ = recent.empty() ? std::nullopt : std::optional<std::string>(recent.front().id);
    notify();
}

void ChatModel::selectHistory(std::optional<std::string> sessionID) {
    if (selectedHistoryID_ == sessionID) return;
    selectedHistoryID_ = std::move(sessionID);
    notify();
}

void ChatModel::moveHistorySelection(int offset) {
    const auto recent = services_.sessions.recent();
    if (recent.empty()) {
        selectedHistoryID_.reset();
        notify();
        return;
    }
    const auto count = static_cast<std::int64_t>(recent.size());
    std::int64_t target = 0;
    auto found = std::find_if(recent.begin(), recent.end(),
                              [&](const ChatSessionInfo& session) { return selectedHistoryID_ == session.id; });
    if (found != recent.end()) {
        target = (found - recent.begin()) + offset;
    } else {
        // Without a selection, moving down enters at the top and moving up at the bottom. With
        // five sessions, offset 1 gives index 0 and offset -1 gives index 4.
        target = offset < 1 ? count + offset : offset - 1;
    }
    // The ends stop the movement and do not wrap: with five sessions, index 4 plus 1 gives 5,
    // which is brought back to 4.
    target = std::clamp<std::int64_t>(target, 0, count - 1);
    selectedHistoryID_ = recent[static_cast<std::size_t>(target)].id;
    notify();
}

void ChatModel::attachCurrentSelection() { services_.launcher.attachCurrentSelection(*this); }

// --- queries ---

bool ChatModel::canSend() const {
    // One turn at a time, and none while the files or the history are incomplete. Files alone are
    // enough to send; a draft of white space is not.
    if (turn_ || readingFiles_ || loading_) return false;
    return !isBlankText(draft_) || !files_.empty();
}

// The hub knows a chat by its session ID or, before the platform has created the session, by the
// ID of its first turn. The session wins when both are present; a chat with neither has no turns.
std::optional<ChatTurnHub::Chat> ChatModel::hubChat() const {
    if (thread_.sessionID) return ChatTurnHub::Chat::ofSession(*thread_.sessionID);
    if (draftTurn_) return ChatTurnHub::Chat::ofDraft(*draftTurn_);
    return std::nullopt;
}

// Documents travel inside the text of the person's messages, so earlier ones are counted by
// decoding that text. send passes the sum to the check on the number of files.
std::int64_t ChatModel::sessionFileCount() const {
    std::int64_t count = 0;
    for (const auto& message : thread_.messages) {
        if (message.role == "user")
            count += static_cast<std::int64_t>(ChatDocuments::decode(message.text()).documents.size());
    }
    return count;
}

// Without a copy table the key itself is returned, so callers get some text in any case.
std::string ChatModel::words(std::string_view key, const std::map<std::string, CopyValue>& params) {
    const CopyTable* table = services_.copy ? services_.copy() : nullptr;
    if (!table) return std::string(key);
    return table->words(key, params);
}

// Turns an exception into text for the person. Rethrowing is the way to reach its type, so the
// pointer must not be null.
std::string ChatModel::errorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const OrvanAPIError& failure) {
        const std::string& code = failure.code();
        // Sign-in codes come first and keep their exact description, because problem() finds them
        // again by comparing that text.
        if (PlatformError::teamSignInCodes().contains(code)) {
            return PlatformError(code).errorDescription();
        }
        // Borrows the rules for refused jobs to sort the failure: a final one gives its own words,
        // and one that may pass by itself is described as waiting for the network.
        const JobState state =
            JobMapping::createRefused(code, failure.retryable(), std::nullopt, std::nullopt, true, 0);
        if (state.phase == JobPhase::failed || state.phase == JobPhase::needsAttention) {
            return words(state.copyKey().value_or("state.failed.generic"), {{"reason", CopyValue::text(code)}});
        }
        return words("state.waiting.network");
    } catch (const std::exception& failure) {
        // Covers errors whose what() is already text for the person, such as ChatFileError with
        // "a.docx: Broken."
        return failure.what();
    } catch (...) {
        return words("state.failed.generic");
    }
}

// --- sending ---

std::optional<std::vector<std::string>> ChatModel::toolGroups() const {
    if (!services_.account.session()) return std::nullopt;
    return std::vector<std::string>{std::string(ChatToolGroup::files)};
}

// For "ultra" the label starts with 5–25 min, for other processors with 2–10 min. The price
// follows when prices are loaded and include this processor.
std::string ChatModel::researchEstimate(const std::string& processor) const {
    std::string label = processor == "ultra" ? "5\u201325 min" : "2\u201310 min";
    if (const auto& prices = services_.sessions.prices()) {
        if (auto price = prices->researchPrice(processor)) label += " \u00b7 " + eurosAmount(price->toString());
    }
    return label;
}

std::optional<ToolPrices> ChatModel::toolPrices() const { return services_.sessions.prices(); }

std::string ChatModel::refusalText(const ChatDocuments::Refusal& refusal) {
    if (std::holds_alternative<ChatDocuments::Refusal::TooMuch>(refusal.reason)) return std::string(tooMuchText);
    if (const auto* files = std::get_if<ChatDocuments::Refusal::Files>(&refusal.reason)) {
        return words("chat.refused.files", {{"file", CopyValue::text(files->fourth.value_or("this file"))}});
    }
    // The last kind is taken without a test, and std::get throws on any other; a new kind of
    // refusal needs its branch above this line.
    const auto& images = std::get<ChatDocuments::Refusal::Images>(refusal.reason);
    return words("chat.refused.images", {{"n", CopyValue::number(images.over)}});
}

// Shared by send and regenerate: joins the signed-in identity, the thread's settings and the
// question into what the hub needs to run a turn.
std::optional<TurnCheckpoint> ChatModel::buildCheckpoint(const CachedSession& session, const LLMModel& chosen,
                                                         std::string text, std::vector<ChatImage> images,
                                                         std::optional<std::string> research, UUID turnID) {
    // The stand-in is asked for only when needed: it may have to be read from the keychain.
    const std::string deviceID = session.deviceID ? *session.deviceID : services_.account.deviceIdentity();
    TurnCheckpoint::Body body;
    body.text = std::move(text);
    // The model is named only when it differs from the one the session used last.
    if (!(thread_.model && *thread_.model == chosen.id)) body.model = chosen.id;
    body.search = thread_.search;
    // An effort may be set while a model without that capability is chosen; it is then left out of
    // the request.
    if (chosen.hasCapability(kEffortCapability) && !effort_.empty()) body.effort = effort_;
    body.research = std::move(research);
    body.images = std::move(images);
    body.tools = toolGroups();
    // show() gives a session that is not listed revision 0, so the value is raised to at least 1:
    // 0 is sent as 1, and 7 stays 7.
    return TurnCheckpoint::make(turnID, session.issuer, session.subject, deviceID, thread_.sessionID, std::nullopt,
                                std::move(body), std::max<std::int64_t>(thread_.revision, 1),
                                services_.clock.wallNow());
}

// Builds the whole question before changing anything: a missing sign-in, a missing model or a
// refused attachment returns early with draft and files intact.
void ChatModel::send() {
    if (!canSend()) return;
    if (!services_.launcher.requireSignIn()) return;
    const auto session = services_.account.session();
    if (!session) return;
    const auto chosen = chosenModel();
    if (!chosen) {
        setError(std::string(noModelText));
        return;
    }
    std::vector<ChatDocument> documents;
    std::vector<ChatImage> images;
    // Text and picture are tested separately, so an attachment can add a document, an image or
    // both.
    for (const auto& file : files_) {
        if (file.text) {
            ChatDocument document;
            document.name = file.name;
            // chatMediaType compares exactly, so "MD" would count as plain text without
            // lowercasing.
            document.mediaType = chatMediaType(text::lowercased(extensionOf(file.name), ""));
            // The size is that of the file itself. Attached selections have no file behind them,
            // and for those the length of the text is used.
            document.bytes = file.original.empty() ? static_cast<std::int64_t>(file.text->size())
                                                   : static_cast<std::int64_t>(file.original.size());
            document.text = *file.text;
            documents.push_back(std::move(document));
        }
        if (auto info = imageInfo(file)) images.push_back(ChatImage{info->mime, info->width, info->height, info->data});
    }
    if (auto refusal = ChatDocuments::check(documents, draft_, sessionFileCount(),
                                            static_cast<std::int64_t>(images.size()), false)) {
        setError(refusalText(*refusal));
        return;
    }
    std::string text = ChatDocuments::encode(documents, draft_);
    const UUID turnID = UUID::random();
    std::string title = titleCandidate(draft_, titleCharacters);
    // The title comes from the draft; when that is blank it is the first document's name, and with
    // pictures alone "New chat".
    if (title.empty()) title = documents.empty() ? "New chat" : documents.front().name;
    auto checkpoint = buildCheckpoint(*session, *chosen, text, std::move(images), research_, turnID);
    // Just for a chat without a session: the turn then also asks for one, with the model, title
    // and search setting it starts with. The random part makes the key new for each attempt.
    if (!thread_.sessionID) {
        checkpoint->newSession =
            TurnCheckpoint::NewSession{chosen->id, std::string(ChatDocuments::systemPrompt), title, thread_.search,
                                       "orvan:chat:session:" + UUID::random().lowercase()};
    }
    // Worked out now because the checkpoint is moved away in the call to start.
    const std::string kind(checkpoint->body.research ? JobKind::research : JobKind::chatTurn);

    // The composer is emptied only once the hub has taken the turn: a refused start keeps the question and
    // its files, so nothing the person wrote is lost.
    const std::string previousTitle = thread_.title;
    const std::optional<UUID> previousDraftTurn = draftTurn_;
    // From here hubChat names this turn, so onHubEvent recognises its events even if one arrives
    // during start. Both values are put back if the hub refuses.
    if (!thread_.sessionID) {
        thread_.title = title;
        draftTurn_ = turnID;
    }
    auto started = services_.turns.hub().start(std::move(*checkpoint), kind, text);
    if (!started) {
        thread_.title = previousTitle;
        draftTurn_ = previousDraftTurn;
        error_ = words("state.failed.generic");
    } else {
        draft_.clear();
        files_.clear();
        research_.reset();
        error_.reset();
    }
    syncTurn();
    notify();
}

// Hands a finished checkpoint to the hub. Unlike send, it leaves the draft and the files alone.
void ChatModel::startTurn(TurnCheckpoint checkpoint, std::string kind, std::optional<std::string> pending) {
    if (!services_.turns.hub().start(std::move(checkpoint), std::move(kind), std::move(pending))) {
        error_ = words("state.failed.generic");
    }
    syncTurn();
    notify();
}

// --- results, regenerate, stop, search, copy, insert ---

void ChatModel::finishTurn(const TurnResult& result) {
    // The platform's session replaces the local values: it brings the ID of a chat just created
    // and perhaps its title. A missing title keeps the current one.
    if (result.session) {
        thread_.sessionID = result.session->id;
        if (result.session->title) {
            thread_.title = *result.session->title;
            untitled_ = false;
        }
        thread_.model = result.session->lastModel;
        thread_.search = result.session->search;
    }
    // An empty list means that the result carries no messages, not that the chat is empty, so what
    // is shown stays.
    if (!result.messages.empty()) {
        thread_.messages = result.messages;
        ++messagesVersion_;
    }
    // The next turn and setSearch send this revision; an outdated one can be refused as a
    // conflict.
    thread_.revision = result.revision;
    const JobState& state = result.state;
    if (state.phase == JobPhase::stopped) {
        // a stopped turn shows no error
    } else if (state.phase == JobPhase::finished) {
        if (state.note) error_ = words(*state.note);
    } else {
        const std::string code = state.code.value_or("");
        std::optional<std::string> text;
        // As in errorText, a sign-in code keeps its exact description so that problem() can
        // recognise it.
        if (PlatformError::teamSignInCodes().contains(code)) text = PlatformError(code).errorDescription();
        if (!text) text = words(state.copyKey().value_or("state.failed.generic"), {{"reason", CopyValue::text(code)}});
        error_ = std::move(text);
    }
    notify();
}

// The thread must end in a question followed by its answer, since regenerate replaces exactly that
// last answer.
bool ChatModel::canRegenerate() const {
    if (turn_ || readingFiles_ || !thread_.sessionID) return false;
    const auto& messages = thread_.messages;
    if (messages.size() < 2) return false;
    return messages.back().role == "assistant" && messages[messages.size() - 2].role == "user";
}

void ChatModel::regenerate() {
    if (!canRegenerate()) return;
    if (!services_.launcher.requireSignIn()) return;
    const auto session = services_.account.session();
    if (!session || !thread_.sessionID) return;
    // A reference into the message list. Its ID is copied into the checkpoint before start, since
    // the list can change from there on.
    const ChatMessageInfo& question = thread_.messages[thread_.messages.size() - 2];
    const auto chosen = chosenModel();
    if (!chosen) {
        setError(std::string(noModelText));
        return;
    }
    // Text and images stay empty because the question is already in the session; its ID alone says
    // what to answer again.
    auto checkpoint = buildCheckpoint(*session, *chosen, "", {}, std::nullopt, UUID::random());
    checkpoint->regenerate = question.id;
    // The answer being replaced goes only once the hub has taken the new turn.
    if (!services_.turns.hub().start(std::move(*checkpoint), std::string(JobKind::chatTurn), std::nullopt)) {
        error_ = words("state.failed.generic");
    } else {
        thread_.messages.pop_back();
        ++messagesVersion_;
        error_.reset();
    }
    syncTurn();
    notify();
}

// Stops the first turn of this chat, the same one that syncTurn shows. The view changes later,
// when the hub reports the end.
void ChatModel::stop() {
    const auto chat = hubChat();
    if (!chat) return;
    const auto turns = services_.turns.hub().turns(*chat);
    if (!turns.empty()) services_.turns.hub().stop(turns.front().id);
}

// The switch moves at once. A chat without a session sends nothing here, because its first turn
// carries the setting along.
void ChatModel::setSearch(bool on) {
    thread_.search = on;
    notify();
    if (!thread_.sessionID) return;
    if (!services_.account.makePlatformChat()) return;
    tasks_.spawn(updateSearch(*thread_.sessionID, thread_.revision, on));
}

Task<void> ChatModel::updateSearch(std::string sessionID, std::int64_t revision, bool on) {
    auto chat = services_.account.makePlatformChat();
    if (!chat) co_return;
    // The expected revision is part of the key, so a second try on a newer revision counts as a
    // request of its own: revision 7 with search on ends in ":7:true".
    auto keyFor = [&](std::int64_t expected) {
        return "orvan:chat:search:" + sessionID + ":" + std::to_string(expected) + ":" + (on ? "true" : "false");
    };
    std::optional<ChatSessionInfo> updated;
    std::exception_ptr failure;
    bool conflict = false;
    try {  // a catch of its own: a revision conflict is told apart by the error's type and code
        updated = co_await chat->update(sessionID, revision, std::nullopt, std::nullopt, on, keyFor(revision));
    } catch (const CancellationError&) {
        throw;
    } catch (const OrvanAPIError& error) {
        conflict = error.code() == "session_revision_conflict";
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    // Someone else changed the session in the meantime. The setting does not depend on that
    // change, so it is tried once more on the current revision; a second failure is shown to the
    // person.
    if (conflict) {
        failure = nullptr;
        try {  // two awaits that fail as one: the session read again, then the update on its revision
            const ChatSessionInfo current = co_await chat->session(sessionID);
            updated = co_await chat->update(sessionID, current.revision, std::nullopt, std::nullopt, on,
                                            keyFor(current.revision));
        } catch (const CancellationError&) {
            throw;
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (updated) {
        // The person may have opened another chat during the request, and its revision must not be
        // overwritten.
        if (thread_.sessionID == sessionID) {
            thread_.revision = updated->revision;
            notify();
        }
    } else if (failure) {
        setError(errorText(failure));
    }
}

// Searches from the end and passes over answers without text, so an empty last answer yields the
// one before it.
std::optional<std::string> ChatModel::lastAnswer() const {
    for (auto it = thread_.messages.rbegin(); it != thread_.messages.rend(); ++it) {
        if (it->role != "assistant") continue;
        std::string text = it->text();
        if (!text.empty()) return text;
    }
    return std::nullopt;
}

void ChatModel::copyLastAnswer() {
    if (auto answer = lastAnswer()) services_.desktop.copyText(*answer);
    insertFailure_.reset();
    notify();
}

void ChatModel::copyAnswerText(const std::string& text) {
    services_.desktop.copyText(text);
    services_.account.recordTimeSaved(TimeSaved::Event::answerUsed());
}

void ChatModel::copyText(const std::string& text) { services_.desktop.copyText(text); }

void ChatModel::noteAnswerUsed(const std::string& feature) {
    services_.account.recordTimeSaved(TimeSaved::Event::answerUsed());
    services_.launcher.noteUse(feature);
}

void ChatModel::insert(std::string text, std::optional<ChatTargetApp> app) {
    services_.launcher.noteUse("insert");
    insertFailure_.reset();
    insertNeedsAccessibility_ = false;
    // Numbers the inserts. A slower, older one compares its number with inserts_ and then leaves
    // the banner to the newest.
    const std::uint64_t attempt = ++inserts_;
    if (!services_.desktop.accessibilityTrusted()) {
        // The last answer may predate a grant: ask again before showing the failure.
        tasks_.spawn(recheckThenInsert(attempt, std::move(text), std::move(app)));
        return;
    }
    startInsert(attempt, std::move(text), std::move(app));
}

Task<void> ChatModel::recheckThenInsert(std::uint64_t attempt, std::string text, std::optional<ChatTargetApp> app) {
    const bool trusted = co_await services_.desktop.recheckAccessibility();
    if (attempt != inserts_) co_return;  // a newer insert took over
    if (!trusted) {
        insertFailure_ = words("insert.failed.accessibility");
        insertNeedsAccessibility_ = true;
        notify();
        co_return;
    }
    startInsert(attempt, std::move(text), std::move(app));
}

void ChatModel::startInsert(std::uint64_t attempt, std::string text, std::optional<ChatTargetApp> app) {
    const std::string name = app && app->name && !app->name->empty() ? *app->name : "the app";
    // There must be a target app that is still running; otherwise the banner names it, or says
    // "the app" when its name is unknown.
    if (!app || app->terminated) {
        insertFailure_ = words("insert.failed.app_closed", {{"app", CopyValue::text(name)}});
        notify();
        return;
    }
    notify();
    if (launcher_) services_.launcher.hidePanel();
    tasks_.spawn(
        runInsert(attempt, UUID::random(), services_.account.jobs(), std::move(text), *app, name, thread_.sessionID));
}

// Registers a job, claims a place in the insert budget, pastes, then closes the job. Failures in
// the bookkeeping do not keep the text from being inserted.
Task<void> ChatModel::runInsert(std::uint64_t attempt, UUID jobID, std::shared_ptr<JobManager> jobs, std::string text,
                                ChatTargetApp app, std::string appName, std::optional<std::string> sessionID) {
    std::int64_t epoch = 0;
    if (jobs) {
        try {  // two awaits that fail as one: without its epoch the job is not registered
            epoch = co_await jobs->epoch();
            std::optional<ItemRef> item;
            if (sessionID) item = ItemRef::chat(*sessionID);
            co_await jobs->registerJob(std::string(JobKind::insert), item, JobExecutor::device, JobState::running(),
                                       JobRemote{}, jobID);
        } catch (const CancellationError&) {
            throw;
        } catch (...) {}
        co_await failureDropped(jobs->claim(BudgetKey::insert(), jobID, epoch));
    }
    const bool inserted =
        (co_await attemptUnlessCancelled(services_.launcher.insert(std::move(text), std::move(app), launcher_)))
            .succeeded();
    // Time saved counts for a success even if a newer insert has started; the failure banner is
    // written only for the newest.
    if (inserted) {
        services_.account.recordTimeSaved(TimeSaved::Event::answerUsed());
    } else if (attempt == inserts_) {
        // The text did not reach the app: the banner says so and offers to copy it instead.
        insertFailure_ = words("insert.failed.paste", {{"app", CopyValue::text(appName)}});
        notify();
    }
    if (jobs) {
        // A failed paste still ends its job, so that the insert budget's place is given back.
        co_await failureDropped(
            jobs->update(jobID, epoch, inserted ? JobState::finished() : JobState::failed("insert_failed")));
    }
}

// Finds the sign-in problem behind the text on view by comparing it with the description of each
// sign-in code. The text must therefore be stored unchanged.
std::optional<PlatformError> ChatModel::problem() const {
    if (!error_) return std::nullopt;
    for (const auto& code : PlatformError::teamSignInCodes()) {
        PlatformError candidate(code);
        if (candidate.errorDescription() == *error_) return candidate;
    }
    return std::nullopt;
}

// Continues the other model's chat in this one, for instance when moving from one view to another.
// Refused while files are being read, as newChat and openSession would be.
void ChatModel::takeOver(ChatModel& other) {
    if (&other == this || readingFiles_) return;
    if (!other.thread_.sessionID) {
        // newChat clears draftTurn_ and the title, so both are copied afterwards. With the same
        // draft turn, both models follow the same running question.
        newChat();
        draftTurn_ = other.draftTurn_;
        thread_.title = other.thread_.title;
        syncTurn();
    } else if (thread_.sessionID != other.thread_.sessionID) {
        open(*other.thread_.sessionID);
    }
    // Moved after the steps above, since newChat empties the composer. The exchange leaves the
    // other side empty, so the same draft cannot be sent from both.
    if (!other.draft_.empty() || !other.files_.empty()) {
        draft_ = std::exchange(other.draft_, std::string());
        files_ = std::exchange(other.files_, {});
        other.notify();
    }
    notify();
}

// --- attachments ---

void ChatModel::addFiles(std::vector<std::filesystem::path> files, std::function<void(bool added)> completion) {
    // The completion is called on a refusal too, because captureArea relies on it to delete its
    // temporary folder.
    if (turn_ || readingFiles_) {
        if (completion) completion(false);
        return;
    }
    readingFiles_ = true;
    error_.reset();
    notify();
    // The generation is fixed now, so readFiles can tell later whether these files still belong to
    // the chat on view.
    tasks_.spawn(readFiles(std::move(files), generation_, std::move(completion)));
}

Task<void> ChatModel::readFiles(std::vector<std::filesystem::path> files, UUID generation,
                                std::function<void(bool added)> completion) {
    std::vector<ChatAttachment> read;
    // Files are read one after the other. One that fails sets the error and the rest go on; after
    // several failures the last one is shown.
    for (auto& file : files) {
        Attempt<ChatAttachment> attachment = co_await attemptUnlessCancelled(services_.files.read(file));
        if (attachment.value) {
            read.push_back(std::move(*attachment.value));
        } else if (generation == generation_) {
            setError(errorText(attachment.failure));
        }
    }
    // readingFiles_ stays untouched here: reset has already cleared it, and a newer read may have
    // set it again.
    if (generation != generation_) {
        if (completion) completion(false);  // the chat moved on: nothing of them is in it
        co_return;
    }
    // True as soon as one file was read, even if others failed.
    const bool added = !read.empty();
    for (auto& attachment : read) files_.push_back(std::move(attachment));
    readingFiles_ = false;
    notify();
    if (completion) completion(added);
}

void ChatModel::chooseFiles() {
    if (turn_ || readingFiles_) return;
    services_.launcher.raiseModalInteractions();
    // The chooser may answer after this model is gone, so the callback tests this before it
    // touches any member.
    std::weak_ptr<int> alive = alive_;
    services_.desktop.chooseFiles(std::string(chooseFilesMessage),
                                  [this, alive](std::vector<std::filesystem::path> chosen) {
                                      if (alive.expired()) return;
                                      // Lowered on an empty choice as well, to match the raise
                                      // above.
                                      services_.launcher.lowerModalInteractions();
                                      if (!chosen.empty()) addFiles(std::move(chosen));
                                  });
}

void ChatModel::attachSelection(std::string text, std::string name) {
    if (turn_ || text.empty()) return;
    // The name stands in for a file name, so slashes become dashes: "a/b" gives "a-b". Invalid
    // UTF-8 is repaired before the cut, which counts user-perceived characters.
    std::replace(name.begin(), name.end(), '/', '-');
    name = text::graphemePrefix(text::sanitizeUTF8(name), attachmentNameCharacters);
    files_.push_back(ChatAttachment(std::move(name), Bytes(), std::move(text), std::nullopt, std::nullopt));
    notify();
}

void ChatModel::appendFile(ChatAttachment attachment) {
    if (turn_) return;
    files_.push_back(std::move(attachment));
    notify();
}

void ChatModel::removeFile(const UUID& id) {
    std::erase_if(files_, [&](const ChatAttachment& file) { return file.id == id; });
    notify();
}

void ChatModel::captureScreenArea() {
    if (turn_ || readingFiles_) return;
    tasks_.spawn(captureArea());
}

Task<void> ChatModel::captureArea() {
    // A failed capture and one that produced no picture both end as an empty value, and both are
    // dropped without a message.
    const std::optional<std::filesystem::path> picture =
        (co_await attemptUnlessCancelled(services_.desktop.captureScreenArea())).value.value_or(std::nullopt);
    if (!picture) co_return;
    // The whole folder is deleted later, so the picture must lie in a folder of its own, as
    // keepScreenArea arranges.
    const std::filesystem::path folder = picture->parent_path();
    auto removeFolder = [folder] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    };
    // Checked again because a turn or a file read may have begun while the person was selecting
    // the area. The picture is then discarded.
    if (turn_ || readingFiles_) {
        co_await offload(removeFolder);
        co_return;
    }
    TaskScope* scope = &tasks_;
    // The folder goes in the completion, after the picture has been read; deleting it right after
    // this call would take the file away from the reader.
    addFiles({*picture}, [scope, removeFolder](bool) { scope->spawn(offload(removeFolder)); });
}

// Without a media type or a readable pixel size there is no result, and send then leaves the
// picture out.
std::optional<ChatModel::ImageInfo> ChatModel::imageInfo(const ChatAttachment& attachment) {
    if (!attachment.image || !attachment.mime) return std::nullopt;
    const auto size = ImageCodec::pixelSize(*attachment.image);
    if (!size) return std::nullopt;
    return ImageInfo{*attachment.mime, size->width, size->height, *attachment.image};
}

// --- model and effort ---

bool ChatModel::hasPictures() const {
    return std::any_of(files_.begin(), files_.end(), [](const ChatAttachment& file) { return file.image.has_value(); });
}

std::vector<LLMModel> ChatModel::chatModels() const {
    std::vector<LLMModel> out;
    for (auto& model : services_.launcher.models()) {
        if (model.kind == "chat" && model.callable && !model.hidden) out.push_back(std::move(model));
    }
    return out;
}

// Looks for a model in a fixed order: the one picked for this chat, the account's setting, the
// launcher's preference, then the first that fits. Attached pictures switch to the vision setting
// and rule out models without vision in the last two steps.
std::optional<LLMModel> ChatModel::chosenModel() const {
    const auto models = chatModels();
    auto byID = [&](const std::string& id) -> std::optional<LLMModel> {
        for (const auto& model : models) {
            if (model.id == id) return model;
        }
        return std::nullopt;
    };
    // A model picked by hand that is no longer offered gives no model at all, so the person is
    // told instead of getting a different one.
    if (!modelID_.empty()) return byID(modelID_);
    const bool pictures = hasPictures();
    if (auto choice = services_.choices.accountChoice(pictures ? "chat_vision" : "chat")) {
        // The account's setting says that no model may be used, so the later steps must not find
        // one.
        if (choice->reason == kUnavailable) return std::nullopt;
        if (choice->resolved) {
            // A resolved model missing from the offered list is not final; the search goes on with
            // the preference.
            if (auto model = byID(*choice->resolved)) return model;
        }
    }
    if (auto preferred = services_.launcher.preferredModel(pictures)) {
        if (auto model = byID(*preferred); model && (!pictures || model->supportsVision())) return model;
    }
    for (const auto& model : models) {
        if (!pictures || model.supportsVision()) return model;
    }
    return std::nullopt;
}

ModelPickerChoice ChatModel::pickerChoice() const {
    ModelPickerChoice choice;
    choice.entries = services_.choices.pickerEntries();
    choice.pictures = hasPictures();
    if (!modelID_.empty()) choice.selected = modelID_;
    if (!effort_.empty()) choice.effort = effort_;
    // The automatic entry matters only when nothing was picked by hand, so the work below is
    // skipped otherwise.
    if (!modelID_.empty()) return choice;
    auto entryFor = [&](const std::string& id) -> std::optional<ModelPicker::Entry> {
        for (const auto& entry : choice.entries) {
            if (entry.id == id) return entry;
        }
        return std::nullopt;
    };
    const auto chosen = chosenModel();
    const auto setting = services_.choices.accountChoice(choice.pictures ? "chat_vision" : "chat");
    // The account's resolved model comes before the locally chosen one and is shown even when
    // chosenModel settled on another.
    if (setting && setting->resolved) {
        choice.automatic = entryFor(*setting->resolved);
    } else if (chosen) {
        choice.automatic = entryFor(chosen->id);
    }
    // The chosen model can be missing from the picker's own entries. An entry is then made from
    // the model itself, with efforts only if it supports them.
    if (!choice.automatic && chosen) {
        std::vector<std::string> efforts;
        if (chosen->hasCapability(kEffortCapability)) {
            efforts.assign(ModelPicker::efforts().begin(), ModelPicker::efforts().end());
        }
        choice.automatic = ModelPicker::Entry{chosen->id, chosen->display_name, std::move(efforts), true, false, false};
    }
    return choice;
}

// Steps to the next effort that the current entry allows. The change is not stored, so newChat
// goes back to the stored effort.
void ChatModel::cycleEffort() {
    const auto choice = pickerChoice();
    const auto chosen = chosenModel();
    if (!chosen || !chosen->hasCapability(kEffortCapability)) return;
    const std::optional<std::string> current = effort_.empty() ? std::nullopt : std::optional<std::string>(effort_);
    auto entry = choice.selectedEntry();
    if (!entry) entry = choice.automatic;
    if (auto next = ModelPicker::nextEffort(current, entry)) {
        effort_ = *next;
        notify();
    }
}

Task<void> ChatModel::addToPicker(std::string modelID) { return services_.choices.setShown(std::move(modelID), true); }

void ChatModel::addAndChoose(std::string modelID) {
    // The task is a parameter, not a capture: parameters live in the coroutine's frame, while
    // captures would be gone with this temporary lambda once it first waits.
    tasks_.spawn([](Task<void> adding) -> Task<void> {
        const Attempt<void> added = co_await attemptUnlessCancelled(std::move(adding));
        if (!added.succeeded())
            log::category("chat").error("Adding a model to the picker failed: %{public}s",
                                        failureText(added.failure).c_str());
    }(addToPicker(modelID)));
    // Chosen at once without waiting for the picker; if adding fails, the model stays chosen and
    // the failure is only logged.
    setModelID(std::move(modelID));
}

void ChatModel::manageModels() {
    pickerOpen_ = false;
    notify();
    services_.launcher.hidePanel();
    services_.choices.openModelSettings();
}

// --- from the hub ---

void ChatModel::onHubEvent(const ChatTurnHub::Event& event) {
    const auto mine = hubChat();
    auto concerns = [&](const std::optional<ChatTurnHub::Chat>& chat) { return chat == mine; };
    if (const auto* changed = std::get_if<ChatTurnHub::Event::Changed>(&event.value)) {
        if (concerns(changed->turn.chat)) syncTurn();
    } else if (const auto* adopted = std::get_if<ChatTurnHub::Event::Adopted>(&event.value)) {
        // The platform has created the session for this chat's first turn. From here hubChat uses
        // the session ID, and later events are matched by it.
        if (mine && *mine == ChatTurnHub::Chat::ofDraft(adopted->draft)) {
            draftTurn_.reset();
            thread_.sessionID = adopted->session;
            syncTurn();
            notify();
        }
    } else if (const auto* ended = std::get_if<ChatTurnHub::Event::Ended>(&event.value)) {
        if (concerns(ended->turn.chat)) {
            // The result goes in first, so that the final messages are in place when syncTurn
            // takes the running turn off the view.
            finishTurn(ended->result);
            syncTurn();
        }
    } else if (const auto* failed = std::get_if<ChatTurnHub::Event::Failed>(&event.value)) {
        if (concerns(failed->turn.chat)) {
            if (failed->code) {
                // A code is wrapped in an API error so that it takes the same path to text as a
                // failed request; without one, the hub's own message is shown.
                error_ = errorText(std::make_exception_ptr(OrvanAPIError(0, *failed->code, false)));
            } else {
                error_ = failed->message;
            }
            syncTurn();
            notify();
            // The turn ended without a result, so the messages are read again to show what the
            // platform has kept.
            spawnLoadMessages();
        }
    }
}

// Makes the turn, the pending question and the research shown here match the hub. It can be called
// at any time, and clears all three when the chat has no turn.
void ChatModel::syncTurn() {
    const auto chat = hubChat();
    std::vector<ChatTurnHub::Turn> turns;
    if (chat) turns = services_.turns.hub().turns(*chat);
    if (turns.empty()) {
        turn_.reset();
        pending_.reset();
        researching_.reset();
    } else {
        const auto& turn = turns.front();
        turn_ = turn.progress;
        // The session lists the turn's answer as far as the platform has it (a chat opened, or Orvan started
        // again, while the turn runs): the running answer stands in its place until the turn ends.
        if (const auto& answer = turn.progress.messageID) {
            if (std::erase_if(thread_.messages, [&](const ChatMessageInfo& m) { return m.id == *answer; }) > 0)
                ++messagesVersion_;
        }
        // Once the question is in the list it must not also be shown as pending, or it would
        // appear twice. The running answer has to be removed first, as above, because it would
        // otherwise be the last message and hide the question from this test.
        const bool arrived = !thread_.messages.empty() && thread_.messages.back().role == "user" && turn.pending &&
                             thread_.messages.back().text() == *turn.pending;
        pending_ = arrived ? std::nullopt : turn.pending;
        if (turn.research) {
            researching_ = RunningResearch{turn.research->processor, turn.research->started};
        } else {
            researching_.reset();
        }
    }
    notify();
}

// Fills in a title that was missing when the chat was opened; a chat that has one is left alone.
// It does not notify, since the observer that calls it does so next.
void ChatModel::takeListedTitle() {
    if (!untitled_ || !thread_.sessionID) return;
    const auto found = services_.sessions.find(*thread_.sessionID);
    if (!found || !found->title) return;
    thread_.title = *found->title;
    untitled_ = false;
}

// Reloads when the changed session is the one on view. While a turn runs nothing is fetched, as
// its end brings the messages.
void ChatModel::sessionChanged(const std::optional<std::string>& sessionID) {
    if (!sessionID || sessionID != thread_.sessionID || turn_) return;
    spawnLoadMessages();
}

}  // namespace orvan
