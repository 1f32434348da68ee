#pragma once

// LauncherChatTabModel: the launcher's chat tab apart from its widgets. It holds the tab's own little state (the
// preview of the highlighted recent chat, requests to focus the composer) and its steps over the launcher's
// one shared chat model: what happens when the tab is first shown and each time the launcher comes up again,
// sending (or opening the highlighted recent chat), stopping through the turn hub, inserting, copying and
// sharing answers, the deep-research and search toggles, starting a chat with an offer, and moving the
// conversation into a main window. It also serves the launcher panel's keys (LauncherChatTab). The view
// (LauncherChatView) draws from it and calls its steps. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "base/async/Clock.h"
#include "base/async/Executor.h"
#include "base/async/Task.h"
#include "base/async/TaskScope.h"
#include "chat/window/ChatSessions.h"
#include "launcher/chat/ContextOffers.h"
#include "launcher/chat/LauncherChatContext.h"
#include "launcher/chat/LauncherChatPickup.h"
#include "launcher/chat/LauncherChatTexts.h"
#include "launcher/panel/CaptureSnapshot.h"
#include "launcher/panel/LauncherNeighbours.h"
#include "ui/design/KeyedRows.h"
#include "windows/roster/AnswerAnnouncer.h"

namespace orvan {

class ChatModel;
class ChatTurnHub;
class MadeFiles;
class ThreadRowsModel;
class CopyTable;
class SpokenAnnouncer;
class OrvanKeyMap;
class UserDefaults;

// An application as the context offers name it (its class name stands for its identifier).
std::optional<OfferApp> offerAppOf(const std::optional<RunningApplication>& app);

// What the tab needs of the launcher around it (the launcher state and its panel).
class LauncherChatHost {
public:
    virtual ~LauncherChatHost() = default;
    // The launcher's capture of the app it was called over.
    virtual CaptureSnapshot snapshot() const = 0;
    // The launcher shows its chat tab.
    virtual bool inChatMode() const = 0;
    virtual void unpin() = 0;
    // Reloads the launcher's model list.
    virtual Task<void> loadModels() = 0;
    // The launcher's Quick tab (the new-chat screen's back button).
    virtual void openQuickTab() = 0;
    // The app an answer is inserted into, if any.
    virtual std::optional<RunningApplication> targetApplication() const = 0;
    // Whether that app has quit (or its window closed) since.
    virtual bool hasQuit(const RunningApplication& app) const = 0;
    // The last app other than this one that was active, unless it has quit since.
    virtual std::optional<RunningApplication> lastExternalApplication() const = 0;
    virtual void hidePanel() = 0;
    // Called each time the panel is shown or opens one of its tools or tabs.
    [[nodiscard]] virtual Observable::Subscription observeSessionTick(std::function<void()> ticked) = 0;
    // Called each time windows of other apps closed (the target or the captured app may be gone).
    [[nodiscard]] virtual Observable::Subscription observeApplicationsClosed(std::function<void()> closed) = 0;
};

// The main windows, for "Open in Chat app".
class LauncherChatWindows {
public:
    virtual ~LauncherChatWindows() = default;
    // The chat model of the main window to use: the one that shows, one to reuse, or a new one.
    virtual ChatModel& chatWindow() = 0;
    // Shows that window's chat section with no dialog open and brings it forward.
    virtual void showChat(ChatModel& chat) = 0;
};

class LauncherChatTabModel final : public LauncherChatTab {
public:
    static constexpr std::string_view researchDefaultKey = "orvan.chat.researchDefault";
    static constexpr double previewDelaySeconds = 0.15;

    struct Services {
        ChatModel& chat;  // the launcher's one chat model
        ChatSessions& sessions;
        ChatTurnHub& hub;
        ContextOffers& offers;
        std::shared_ptr<LauncherChatPickup> pickup;
        LauncherChatHost& host;
        LauncherChatWindows* windows = nullptr;  // none: "Open in Chat app" does nothing
        OrvanKeyMap& keys;
        UserDefaults& defaults;
        Executor& main;
        Clock& clock;
        std::string locale;
        // Whether the account's library marks the chat as pinned (none: nothing is pinned).
        std::function<bool(const std::string& chatID)> pinned;
        // Shares a text with the desktop's share facility; none where there is no such facility.
        std::function<void(std::string markdown)> share;
        // The signed-in person's name for the avatar ("you" when none).
        std::function<std::optional<std::string>()> userName;
        // The chat's status-text table (nullptr while it cannot be had).
        std::function<const CopyTable*()> copy;
        // Where streamed answers are spoken for a screen reader (none: not spoken).
        SpokenAnnouncer* announcer = nullptr;
        // The files answers made (none: the thread shows no files).
        MadeFiles* madeFiles = nullptr;
    };

    // One recent chat as its row shows it.
    struct ChatRow {
        std::string id;
        std::string symbol;
        std::string title;
        std::optional<std::string> subtitle;
        std::optional<std::string> time;
        bool selected = false;
        bool operator==(const ChatRow&) const = default;
    };
    // The preview pane of the highlighted chat.
    struct PreviewPane {
        std::string title;
        std::string summary;
        std::optional<std::string> excerpt;
        std::string context;
        std::string model;
        bool operator==(const PreviewPane&) const = default;
    };
    // The context item of the new-chat bar: the picked-up chip, or the selection offer as a button.
    struct ContextItem {
        enum class Kind { chip, offer };
        Kind kind = Kind::chip;
        std::string symbol;
        std::string title;
        std::optional<std::string> trailing;  // the chip's app or the offer's detail
        bool attached = true;                 // goes with the message
        std::string help;                     // "Goes with the message" / "Add to the message"
        std::shared_ptr<const PickupThumbnail> thumbnail;
        bool operator==(const ContextItem&) const = default;
    };

    explicit LauncherChatTabModel(Services services);
    ~LauncherChatTabModel() override;
    LauncherChatTabModel(const LauncherChatTabModel&) = delete;
    LauncherChatTabModel& operator=(const LauncherChatTabModel&) = delete;

    ChatModel& chat() const { return services_.chat; }
    const std::shared_ptr<LauncherChatContext>& context() const { return context_; }
    const Services& services() const { return services_; }
    // Notified after the tab's own state changed (preview, focus request).
    const Observable& changes() const { return changed_; }

    // --- the tab's life ---
    // The tab is shown for the first time (later calls do nothing).
    void shown();
    // The launcher came up again or opened one of its tabs.
    void sessionTicked();
    // Windows of other apps closed.
    void applicationsClosed();

    // --- the tab's state ---
    const std::optional<ChatSessions::Preview>& preview() const { return preview_; }
    // Counts the requests to give the composer the keyboard focus.
    std::uint64_t focusRequests() const { return focusRequests_; }

    // --- steps ---
    void send();
    // The follow-up composer's send button: the chat model's own send.
    void sendFollowUp();
    void stopTurn();
    void insertAnswer();
    void shareAnswer();
    void startNewChat();
    // Keeps the conversation as it is (a share filled it) when the launcher is shown again while it still shows,
    // until a message goes, another chat starts or the panel hides.
    void keepChat();
    void focusComposer();
    void openInChatApp(std::optional<std::string> sessionID);
    void openHighlightedInChatApp();
    // The copy control of one answer.
    void copyAnswer(const std::string& text);
    void toggleSearch();
    void toggleResearch();
    void togglePicker();
    // A row of recent chats was clicked / the pointer rests on it.
    void openRecent(const std::string& id);
    void highlight(const std::string& id);
    // A "Start with" row.
    void startWith(ContextOffers::Kind kind);
    // The selection offer's button of the new-chat bar (attaches it unless it goes with the message already).
    void attachSelectionOffer();
    // The chip's remove control.
    void dismissChip();
    // The problem line's dismiss and the insert-failed banner's copy.
    void dismissError();
    void copyFromBanner();
    void openAccessibilitySettings();
    void backToQuick();
    // Loads the preview of the chat after a short rest on it, unless the highlight moved on.
    Task<void> loadPreview(std::string id);

    // --- what the views show ---
    // The recent chats keyed by id, as of the last change of the chats, the highlight or the preview.
    const ui::KeyedRows<ChatRow>& recentRows() const { return recent_; }
    // The conversation's rows: prompts with the person's avatar, answers with their copy control and files, and
    // the running turn with the tab's status line.
    ThreadRowsModel& threadRows() const { return *threadRows_; }
    // A "Start with" row: the offer it starts with (its key) and what the row shows.
    struct StartChoice {
        ContextOffers::Kind kind;
        launcherchat::StartRow row;
        bool operator==(const StartChoice&) const = default;
    };
    // The "Start with" rows, keyed by the offer's kind, as of the offers' last change.
    const ui::KeyedRows<StartChoice>& startRows() const { return starts_; }
    std::vector<ContextOffers::Kind> startKinds() const;
    // None when no recent chat is highlighted (the pane shows its hint).
    std::optional<PreviewPane> previewPane() const;
    std::optional<ContextItem> contextItem() const;
    std::string statusText() const;
    std::optional<std::string> targetName() const;
    std::vector<launcherchat::KeyHint> conversationHints() const;
    std::vector<launcherchat::KeyHint> newChatHints() const;
    bool canInsert() const;
    bool canShare() const;
    bool canStop() const;
    std::string userName() const;

    // --- LauncherChatTab: the launcher panel's keys ---
    bool isBlank() const override;
    bool isRunning() const override;
    std::string draft() const override;
    std::optional<std::string> lastAnswer() const override;
    void copyLastAnswer() override;
    // The launcher's fresh chat at each showing; a chat kept for a share stays while nothing was sent in it and
    // the panel did not hide.
    void newChat() override;
    void panelHidden() override { kept_.reset(); }
    void showHistory() override { startNewChat(); }
    void moveInRecentChats(int step) override;

private:
    void chatChanged();
    // The tab's own state changed: the recent and start rows follow, then the observers are told.
    void tabChanged();
    void refreshRecent();
    void refreshStarts();
    void announce();
    void previewStep(const std::optional<std::string>& id);
    void refreshContext();
    bool isPinned(const std::string& id) const;
    std::optional<ChatSessionInfo> highlighted() const;

    Services services_;
    std::shared_ptr<LauncherChatContext> context_;
    std::optional<ChatSessions::Preview> preview_;
    std::uint64_t focusRequests_ = 0;
    bool shown_ = false;
    bool wasBlank_ = true;
    std::optional<UUID> kept_;  // the generation of the chat kept for a share
    std::optional<std::string> lastHighlight_;
    ui::KeyedRows<ChatRow> recent_{[](const ChatRow& row) { return row.id; }};
    ui::KeyedRows<StartChoice> starts_{
        [](const StartChoice& start) { return "start:" + std::to_string(static_cast<int>(start.kind)); }};
    AnswerAnnouncer answerAnnouncer_;
    std::optional<UUID> speaking_;  // the chat (generation) whose running answer is being spoken
    std::string spokenText_;
    Observable changed_;
    std::vector<Observable::Subscription> watching_;
    std::unique_ptr<ThreadRowsModel> threadRows_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // deferred focus requests hold it weakly
    TaskScope tasks_;                                        // last member: its tasks use the model
};

}  // namespace orvan
