#include "launcher/chat/LauncherChatTabModel.h"

#include <algorithm>

#include "base/Text.h"
#include "base/async/Attempt.h"
#include "base/async/Cancellation.h"
#include "base/async/Sleep.h"
#include "chat/turns/ChatTurnHub.h"
#include "chat/window/ChatModel.h"
#include "chat/window/ChatText.h"
#include "chat/window/ThreadRowsModel.h"
#include "os/accessibility/SpokenAnnouncer.h"
#include "os/defaults/UserDefaults.h"

namespace orvan {

std::optional<OfferApp> offerAppOf(const std::optional<RunningApplication>& app) {
    if (!app) return std::nullopt;
    OfferApp out;
    if (!app->name.empty()) {
        out.bundleID = app->name;
        out.name = app->name;
    }
    out.pid = app->processID;
    return out;
}

LauncherChatTabModel::LauncherChatTabModel(Services services)
    : services_(std::move(services)),
      context_(std::make_shared<LauncherChatContext>(services_.chat)),
      wasBlank_(services_.chat.isBlank()),
      lastHighlight_(services_.chat.selectedHistoryID()),
      tasks_(services_.main) {
    watching_.push_back(services_.chat.changes().observe([this] { chatChanged(); }));
    watching_.push_back(services_.sessions.changes().observe([this] {
        services_.chat.keepHistorySelection();
        refreshRecent();
    }));
    watching_.push_back(services_.host.observeSessionTick([this] { sessionTicked(); }));
    watching_.push_back(services_.host.observeApplicationsClosed([this] { applicationsClosed(); }));
    watching_.push_back(services_.offers.observe([this] { tabChanged(); }));
    if (services_.pickup) watching_.push_back(services_.pickup->observe([this] { tabChanged(); }));
    ThreadRowsModel::Options rows;
    rows.share = false;
    rows.lastAnswerActions = false;
    rows.madeFiles = services_.madeFiles;
    rows.copy = services_.copy;
    rows.locale = services_.locale;
    rows.avatar = [this] { return userName(); };
    rows.status = [this] { return statusText(); };
    threadRows_ = std::make_unique<ThreadRowsModel>(services_.chat, std::move(rows));
    refreshRecent();
    refreshStarts();
}

LauncherChatTabModel::~LauncherChatTabModel() = default;

// --- the tab's life ---

void LauncherChatTabModel::shown() {
    if (shown_) return;
    shown_ = true;
    services_.chat.connect();
    tasks_.spawn(failureDropped(services_.host.loadModels()));  // the model list shows its own failure
    refreshContext();
    const auto before = lastHighlight_;
    services_.chat.keepHistorySelection();
    // A highlight that moved has started its preview already.
    if (services_.chat.selectedHistoryID() == before) previewStep(services_.chat.selectedHistoryID());
    focusComposer();
}

void LauncherChatTabModel::sessionTicked() {
    if (!shown_) return;
    refreshContext();
    focusComposer();
}

// The app the offers, the pickup and the insert hint name may have gone: they are worked out again, the focus
// stays where it is.
void LauncherChatTabModel::applicationsClosed() {
    if (!shown_) return;
    refreshContext();
    changed_.notify();
}

void LauncherChatTabModel::refreshContext() {
    services_.offers.refresh(offerAppOf(services_.host.lastExternalApplication()));
    if (services_.pickup) services_.pickup->refresh(services_.host.snapshot(), context_);
}

void LauncherChatTabModel::chatChanged() {
    announce();
    const bool blank = services_.chat.isBlank();
    if (blank != wasBlank_) {
        wasBlank_ = blank;
        focusComposer();
        if (blank) services_.host.unpin();
    }
    if (services_.chat.selectedHistoryID() != lastHighlight_) previewStep(services_.chat.selectedHistoryID());
    refreshRecent();
}

void LauncherChatTabModel::tabChanged() {
    refreshRecent();
    refreshStarts();
    changed_.notify();
}

// Streamed answers are spoken in whole paragraphs as they come, and the rest when the turn ends, as in a chat
// window; an answer of a chat left meanwhile is not finished aloud.
void LauncherChatTabModel::announce() {
    SpokenAnnouncer* announcer = services_.announcer;
    const ChatModel& chat = services_.chat;
    if (const auto& turn = chat.turn()) {
        if (speaking_ != chat.generation()) {
            answerAnnouncer_ = {};
            speaking_ = chat.generation();
        }
        spokenText_ = turn->text;
        if (!announcer || !announcer->screenReaderRunning()) return;
        if (auto speech = answerAnnouncer_.feed(turn->text, services_.clock.wallNow())) announcer->announce(*speech);
        return;
    }
    if (!speaking_) return;
    const bool same = speaking_ == chat.generation();
    speaking_.reset();
    const std::string final = same ? chat.lastAnswer().value_or(spokenText_) : std::string();
    auto rest = answerAnnouncer_.finish(final);
    answerAnnouncer_ = {};
    std::string().swap(spokenText_);  // the ended answer's text is the thread's to keep, not this copy's
    if (same && rest && announcer && announcer->screenReaderRunning()) announcer->announce(*rest);
}

void LauncherChatTabModel::previewStep(const std::optional<std::string>& id) {
    lastHighlight_ = id;
    preview_.reset();
    tabChanged();
    if (id) tasks_.spawn(loadPreview(*id));
}

Task<void> LauncherChatTabModel::loadPreview(std::string id) {
    co_await sleepFor(services_.clock, seconds(previewDelaySeconds));
    if (services_.chat.selectedHistoryID() != id) co_return;
    // a preview that cannot be loaded arrives as none
    std::optional<ChatSessions::Preview> loaded =
        (co_await attemptUnlessCancelled(services_.sessions.preview(id))).value.value_or(std::nullopt);
    if (services_.chat.selectedHistoryID() != id) co_return;
    preview_ = std::move(loaded);
    tabChanged();
}

// --- steps ---

void LauncherChatTabModel::send() {
    ChatModel& chat = services_.chat;
    const auto chip = services_.pickup ? services_.pickup->chip(*context_) : std::nullopt;
    const bool otherContext = std::any_of(chat.files().begin(), chat.files().end(), [&](const ChatAttachment& file) {
        return !chip || file.id != chip->attachment.id;
    });
    if (otherContext || !text::trimWhitespace(chat.draft()).empty()) {
        chat.send();
        if (services_.pickup) services_.pickup->noteSent(*context_);
        return;
    }
    if (!chat.isBlank()) return;
    for (const auto& session : services_.sessions.recent()) {
        if (chat.selectedHistoryID() == session.id) {
            chat.openSession(session);
            return;
        }
    }
}

void LauncherChatTabModel::sendFollowUp() { services_.chat.send(); }

void LauncherChatTabModel::stopTurn() {
    const auto key = services_.chat.hubChat();
    if (!key) return;
    const auto turns = services_.hub.turns(*key);
    if (!turns.empty()) services_.hub.stop(turns.front().id);
}

void LauncherChatTabModel::insertAnswer() {
    const auto target = services_.host.targetApplication();
    const auto answer = services_.chat.lastAnswer();
    if (!answer) return;
    std::optional<ChatTargetApp> app;
    if (target) app = ChatTargetApp::of(*target, services_.host.hasQuit(*target));
    services_.chat.insert(*answer, std::move(app));
}

void LauncherChatTabModel::shareAnswer() {
    if (!services_.share) return;
    services_.share(chatMarkdown(services_.chat.thread()));
}

void LauncherChatTabModel::startNewChat() {
    services_.chat.newChat();
    focusComposer();
}

void LauncherChatTabModel::keepChat() { kept_ = services_.chat.generation(); }

void LauncherChatTabModel::newChat() {
    const ChatModel& chat = services_.chat;
    if (kept_ && *kept_ == chat.generation() && chat.isBlank()) return;
    kept_.reset();
    startNewChat();
}

void LauncherChatTabModel::focusComposer() {
    std::weak_ptr<int> alive = alive_;
    services_.main.post([this, alive] {
        if (alive.expired() || !services_.host.inChatMode()) return;
        ++focusRequests_;
        tabChanged();
    });
}

void LauncherChatTabModel::openInChatApp(std::optional<std::string> sessionID) {
    if (!services_.windows) return;
    ChatModel& window = services_.windows->chatWindow();
    ChatModel& launcher = services_.chat;
    if (sessionID && launcher.thread().sessionID != sessionID) {
        if (window.thread().sessionID != sessionID) window.open(*sessionID);
    } else {
        window.takeOver(launcher);
    }
    services_.windows->showChat(window);
    services_.host.hidePanel();
}

void LauncherChatTabModel::openHighlightedInChatApp() {
    if (const auto session = highlighted()) openInChatApp(session->id);
}

void LauncherChatTabModel::copyAnswer(const std::string& text) { services_.chat.copyAnswerText(text); }

void LauncherChatTabModel::toggleSearch() { services_.chat.setSearch(!services_.chat.thread().search); }

void LauncherChatTabModel::toggleResearch() {
    if (services_.chat.research()) {
        services_.chat.setResearch(std::nullopt);
        return;
    }
    services_.chat.setResearch(services_.defaults.string(researchDefaultKey).value_or("pro"));
}

void LauncherChatTabModel::togglePicker() { services_.chat.setPickerOpen(!services_.chat.pickerOpen()); }

void LauncherChatTabModel::openRecent(const std::string& id) {
    if (const auto session = services_.sessions.find(id)) services_.chat.openSession(*session);
}

void LauncherChatTabModel::highlight(const std::string& id) { services_.chat.selectHistory(id); }

void LauncherChatTabModel::startWith(ContextOffers::Kind kind) {
    services_.chat.newChat();
    services_.offers.attach(kind, context_);
    focusComposer();
}

void LauncherChatTabModel::attachSelectionOffer() {
    const auto item = contextItem();
    if (!item || item->kind != ContextItem::Kind::offer || item->attached) return;
    services_.offers.attach(ContextOffers::Kind::selection, context_);
}

void LauncherChatTabModel::dismissChip() {
    if (services_.pickup) services_.pickup->dismiss(*context_);
}

void LauncherChatTabModel::dismissError() { services_.chat.dismissError(); }

void LauncherChatTabModel::copyFromBanner() { services_.chat.copyLastAnswer(); }

void LauncherChatTabModel::openAccessibilitySettings() { services_.chat.openAccessibilitySettings(); }

void LauncherChatTabModel::backToQuick() { services_.host.openQuickTab(); }

// --- what the views show ---

bool LauncherChatTabModel::isPinned(const std::string& id) const { return services_.pinned && services_.pinned(id); }

std::optional<ChatSessionInfo> LauncherChatTabModel::highlighted() const {
    const auto& id = services_.chat.selectedHistoryID();
    if (!id) return std::nullopt;
    for (const auto& session : services_.sessions.recent()) {
        if (session.id == *id) return session;
    }
    return std::nullopt;
}

void LauncherChatTabModel::refreshRecent() {
    std::vector<ChatRow> rows;
    const TimePoint now = services_.clock.wallNow();
    for (const auto& session : services_.sessions.recent()) {
        ChatRow row;
        row.id = session.id;
        row.symbol = isPinned(session.id) ? "pin" : "bubble.left";
        row.title = session.title.value_or("Chat");
        row.selected = services_.chat.selectedHistoryID() == session.id;
        if (row.selected && preview_) {
            row.subtitle = launcherchat::excerptLine(preview_->excerpt);
        } else {
            row.subtitle = launcherchat::count(session.messageCount, "message");
        }
        row.time = launcherchat::timeText(session.lastTurnAt.value_or(session.updatedAt), now, services_.locale);
        rows.push_back(std::move(row));
    }
    recent_.set(std::move(rows));
}

std::vector<ContextOffers::Kind> LauncherChatTabModel::startKinds() const {
    std::vector<ContextOffers::Kind> kinds;
    for (const StartChoice& start : starts_.rows()) kinds.push_back(start.kind);
    return kinds;
}

void LauncherChatTabModel::refreshStarts() {
    std::vector<StartChoice> rows;
    for (const auto& offer : services_.offers.offers()) {
        if (auto row = launcherchat::startRow(offer)) rows.push_back({offer.kind, std::move(*row)});
    }
    starts_.set(std::move(rows));
}

std::optional<LauncherChatTabModel::PreviewPane> LauncherChatTabModel::previewPane() const {
    const auto session = highlighted();
    if (!session) return std::nullopt;
    PreviewPane pane;
    pane.title = session->title.value_or("Chat");
    std::optional<TimePoint> lastAnswer = session->lastTurnAt;
    if (preview_ && preview_->at) lastAnswer = preview_->at;
    pane.summary =
        launcherchat::previewSummary(isPinned(session->id), session->messageCount, lastAnswer, services_.locale);
    if (preview_ && !preview_->excerpt.empty()) pane.excerpt = preview_->excerpt;
    pane.context = launcherchat::contextText(preview_);
    pane.model = launcherchat::modelName(services_.chat.chatModels(), session->lastModel);
    return pane;
}

std::optional<LauncherChatTabModel::ContextItem> LauncherChatTabModel::contextItem() const {
    if (services_.pickup) {
        if (const auto chip = services_.pickup->chip(*context_)) {
            return ContextItem{ContextItem::Kind::chip,
                               launcherchat::chipSymbol(chip->kind),
                               chip->title,
                               chip->app,
                               true,
                               "Goes with the message",
                               chip->thumbnail};
        }
    }
    for (const auto& offer : services_.offers.offers()) {
        if (offer.kind != ContextOffers::Kind::selection) continue;
        const auto& files = services_.chat.files();
        const bool attached = std::any_of(files.begin(), files.end(), [](const ChatAttachment& file) {
            return file.name.starts_with("Selection from");
        });
        return ContextItem{ContextItem::Kind::offer,
                           "character.cursor.ibeam",
                           offer.title,
                           offer.detail,
                           attached,
                           attached ? "Goes with the message" : "Add to the message",
                           nullptr};
    }
    return std::nullopt;
}

std::string LauncherChatTabModel::statusText() const {
    const auto& turn = services_.chat.turn();
    if (!turn) return {};
    const std::string model =
        launcherchat::modelName(services_.chat.chatModels(), std::optional<std::string>(services_.chat.modelID()));
    return launcherchat::statusText(*turn, model, services_.copy ? services_.copy() : nullptr);
}

std::optional<std::string> LauncherChatTabModel::targetName() const {
    const auto target = services_.host.targetApplication();
    if (!target || target->name.empty()) return std::nullopt;
    return target->name;
}

std::vector<launcherchat::KeyHint> LauncherChatTabModel::conversationHints() const {
    return launcherchat::conversationHints(services_.keys, targetName(), static_cast<bool>(services_.share));
}

std::vector<launcherchat::KeyHint> LauncherChatTabModel::newChatHints() const {
    return launcherchat::newChatHints(services_.keys);
}

bool LauncherChatTabModel::canInsert() const { return services_.chat.lastAnswer() && !services_.chat.isRunning(); }

bool LauncherChatTabModel::canShare() const { return services_.share && !services_.chat.thread().messages.empty(); }

bool LauncherChatTabModel::canStop() const { return services_.chat.isRunning(); }

std::string LauncherChatTabModel::userName() const {
    auto name = services_.userName ? services_.userName() : std::nullopt;
    return name && !name->empty() ? *name : "you";
}

// --- LauncherChatTab ---

bool LauncherChatTabModel::isBlank() const { return services_.chat.isBlank(); }
bool LauncherChatTabModel::isRunning() const { return services_.chat.isRunning(); }
std::string LauncherChatTabModel::draft() const { return services_.chat.draft(); }
std::optional<std::string> LauncherChatTabModel::lastAnswer() const { return services_.chat.lastAnswer(); }
void LauncherChatTabModel::copyLastAnswer() { services_.chat.copyLastAnswer(); }
void LauncherChatTabModel::moveInRecentChats(int step) { services_.chat.moveHistorySelection(step); }

}  // namespace orvan
