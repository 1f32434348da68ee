#pragma once

// ChatModel: one chat conversation as the chat views see it: the shown session and its messages, the
// composer's draft and attachments, the chosen model, effort and deep-research option, the progress of a
// running turn (copied from the app-wide ChatTurnHub) and the chat's current problem text. It never runs a
// turn itself: sending builds a TurnCheckpoint and hands it to the hub, whose events bring progress and the end.
//
// One per main window, one more for the launcher (made by the app with `launcher` set). Main thread only;
// tasks it starts run on the main executor and are cancelled with the model. Work that belongs to one
// conversation captures `generation` when it starts and applies its result only while it is unchanged.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "base/Time.h"
#include "base/UUID.h"
#include "base/async/Clock.h"
#include "base/async/Executor.h"
#include "base/async/TaskScope.h"
#include "chat/answers/ModelPickerChoice.h"
#include "chat/turns/ChatTurnHub.h"
#include "chat/turns/TurnCheckpoint.h"
#include "chat/turns/TurnProgress.h"
#include "chat/window/ChatServices.h"
#include "core/jobs/CopyRef.h"
#include "core/platform/ChatDocuments.h"
#include "core/platform/ChatMessageInfo.h"
#include "core/platform/ChatSessionInfo.h"
#include "core/platform/ModelPicker.h"
#include "launcher/gateway/LauncherChats.h"
#include "launcher/gateway/PlatformError.h"

namespace orvan {

class ChatSessions;
class ChatTurns;
class CopyTable;
class UserDefaults;

// The conversation a chat model shows.
struct ChatThread {
    std::optional<std::string> sessionID;
    std::int64_t revision = 0;
    std::string title = "New chat";
    std::vector<ChatMessageInfo> messages;
    bool search = true;
    std::optional<std::string> model;

    bool operator==(const ChatThread&) const = default;
};

// Where reading attachments goes; made by the app (see ChatFileReader.h), a fake in tests.
class ChatFileSource {
public:
    virtual ~ChatFileSource() = default;
    // Reads one file into an attachment (document preparation for Office files and PDFs with empty pages,
    // the chat file reader otherwise). Throws ChatFailure, ChatFileError, CancellationError or the file
    // system's error; every error's what() is its user text.
    virtual Task<ChatAttachment> read(std::filesystem::path file) = 0;
};

class ChatModel {
public:
    struct RunningResearch {
        std::string processor;
        TimePoint started{};
        bool operator==(const RunningResearch&) const = default;
    };

    // What a chat model works with; everything outlives the model.
    struct Services {
        ChatTurns& turns;
        ChatSessions& sessions;
        ChatAccount& account;
        ChatLauncher& launcher;
        ChatModelChoices& choices;
        ChatDesktop& desktop;
        ChatFileSource& files;
        UserDefaults& defaults;
        Executor& main;
        Clock& clock;
        // The status-text table; nullptr while it cannot be had (asked again next time).
        std::function<const CopyTable*()> copy;
        // Where a chat's message pages are parsed and decoded (the thread pool when null).
        Executor* decoder = nullptr;
    };

    static constexpr std::string_view searchDefaultKey = "orvan.chat.searchDefault";
    static constexpr std::string_view effortKey = "orvan.chat.effort";
    static constexpr std::string_view noModelText = "Select an available model in this chat.";
    static constexpr std::string_view tooMuchText = "Too much for one message: remove a file or start a new chat";
    static constexpr std::string_view chooseFilesMessage =
        "Add files: up to 3 per chat, and up to 4 images per message.";
    static constexpr std::size_t titleCharacters = 60;
    static constexpr std::size_t attachmentNameCharacters = 80;

    // `launcher`: this is the launcher's one chat model.
    ChatModel(Services services, bool launcher = false);
    ~ChatModel();
    ChatModel(const ChatModel&) = delete;
    ChatModel& operator=(const ChatModel&) = delete;

    // Notified after every change of an observable field.
    const Observable& changes() const noexcept { return changed_; }

    // --- state ---
    const ChatThread& thread() const noexcept { return thread_; }
    const std::string& draft() const noexcept { return draft_; }
    const std::vector<ChatAttachment>& files() const noexcept { return files_; }
    const std::optional<std::string>& research() const noexcept { return research_; }
    const std::string& modelID() const noexcept { return modelID_; }
    const std::string& effort() const noexcept { return effort_; }
    const std::optional<TurnProgress>& turn() const noexcept { return turn_; }
    const std::optional<std::string>& selectedHistoryID() const noexcept { return selectedHistoryID_; }
    bool readingFiles() const noexcept { return readingFiles_; }
    const std::optional<std::string>& error() const noexcept { return error_; }
    bool loading() const noexcept { return loading_; }
    const UUID& generation() const noexcept { return generation_; }
    const std::optional<UUID>& draftTurn() const noexcept { return draftTurn_; }
    bool pickerOpen() const noexcept { return pickerOpen_; }
    bool shareWhenLoaded() const noexcept { return shareWhenLoaded_; }
    const std::optional<RunningResearch>& researching() const noexcept { return researching_; }
    const std::optional<std::string>& pending() const noexcept { return pending_; }
    const std::optional<std::string>& insertFailure() const noexcept { return insertFailure_; }
    bool insertNeedsAccessibility() const noexcept { return insertNeedsAccessibility_; }
    bool isLauncher() const noexcept { return launcher_; }
    // Counts the changes of the thread's messages: equal counts, the same messages (read without comparing them).
    std::uint64_t messagesVersion() const noexcept { return messagesVersion_; }

    // What the views write.
    void setDraft(std::string draft);
    void setResearch(std::optional<std::string> processor);
    void setModelID(std::string modelID);
    void setEffort(std::string effort);
    void setPickerOpen(bool open);
    void setShareWhenLoaded(bool share);
    void dismissError();

    // --- lifecycle ---
    void connect();
    void reset();
    void newChat();
    void launcherNewChat();
    void open(std::string sessionID);
    void show(std::string sessionID);
    void openSession(const ChatSessionInfo& session);
    Task<void> loadMessages();
    Task<void> refreshSessions();
    void keepHistorySelection();
    void moveHistorySelection(int offset);
    // Highlights a recent chat (the pointer rests on its row).
    void selectHistory(std::optional<std::string> sessionID);
    void attachCurrentSelection();

    // --- queries ---
    bool isRunning() const noexcept { return turn_.has_value(); }
    bool isBlank() const noexcept { return thread_.messages.empty() && !turn_ && !pending_; }
    bool canSend() const;
    std::optional<ChatTurnHub::Chat> hubChat() const;
    std::int64_t sessionFileCount() const;
    std::string errorText(const std::exception_ptr& error);
    std::string words(std::string_view key, const std::map<std::string, CopyValue>& params = {});

    // --- sending (Part of sending turns) ---
    void send();
    void startTurn(TurnCheckpoint checkpoint, std::string kind, std::optional<std::string> pending);
    std::string refusalText(const ChatDocuments::Refusal& refusal);
    std::optional<std::vector<std::string>> toolGroups() const;
    // "5–25 min" for "ultra", "2–10 min" otherwise, then " · " and the price in euros when known.
    std::string researchEstimate(const std::string& processor) const;
    // The platform's tool prices as the recent chats last loaded them.
    std::optional<ToolPrices> toolPrices() const;

    // --- results, regenerate, stop, search, copy, insert ---
    void finishTurn(const TurnResult& result);
    bool canRegenerate() const;
    void regenerate();
    void stop();
    void setSearch(bool on);
    std::optional<std::string> lastAnswer() const;
    void copyLastAnswer();
    // Copies one answer's text (citation markers and all) and counts the answer as used.
    void copyAnswerText(const std::string& text);
    // Clears the clipboard and puts the text on it (nothing counted).
    void copyText(const std::string& text);
    // Counts an answer as used and notes the use of a tip's feature ("share-answer").
    void noteAnswerUsed(const std::string& feature);
    void insert(std::string text, std::optional<ChatTargetApp> app);
    void openAccessibilitySettings() { services_.desktop.openAccessibilitySettings(); }
    std::optional<PlatformError> problem() const;
    void takeOver(ChatModel& other);

    // --- attachments ---
    // Reads the files and adds them to the chat, then calls `completion` with whether any of them is in the chat
    // now (false at once while a turn runs or an earlier call still reads, and when the chat moved on meanwhile).
    void addFiles(std::vector<std::filesystem::path> files, std::function<void(bool added)> completion = nullptr);
    // A notice in the problem line (what came with a share), dismissed as an error is.
    void showNotice(std::string text) { setError(std::move(text)); }
    void chooseFiles();
    void attachSelection(std::string text, std::string name);
    // Appends a ready attachment (a picked-up picture or text); nothing while a turn runs.
    void appendFile(ChatAttachment attachment);
    // Removes every attachment with the id (a chip's remove button).
    void removeFile(const UUID& id);
    void captureScreenArea();
    // The picture of an image attachment: mime type, pixel size and data; none for other attachments.
    struct ImageInfo {
        std::string mime;
        std::int64_t width = 0;
        std::int64_t height = 0;
        Bytes data;
    };
    static std::optional<ImageInfo> imageInfo(const ChatAttachment& attachment);

    // --- model and effort ---
    std::vector<LLMModel> chatModels() const;
    std::optional<LLMModel> chosenModel() const;
    ModelPickerChoice pickerChoice() const;
    void cycleEffort();
    Task<void> addToPicker(std::string modelID);
    // Puts the model into the person's picker (in the background; a failure leaves the picker as it was) and
    // chooses it for this chat.
    void addAndChoose(std::string modelID);
    void manageModels();

    // --- from the hub ---
    void onHubEvent(const ChatTurnHub::Event& event);
    void syncTurn();

private:
    bool hasPictures() const;
    bool storedSearchDefault() const;
    std::string storedEffort() const;
    ChatThread freshThread() const;
    void sessionChanged(const std::optional<std::string>& sessionID);
    void takeListedTitle();
    void spawnLoadMessages();
    void setError(std::optional<std::string> text);
    void notify() { changed_.notify(); }
    std::optional<TurnCheckpoint> buildCheckpoint(const CachedSession& session, const LLMModel& chosen,
                                                  std::string text, std::vector<ChatImage> images,
                                                  std::optional<std::string> research, UUID turnID);
    Task<void> readFiles(std::vector<std::filesystem::path> files, UUID generation,
                         std::function<void(bool added)> completion);
    Task<void> updateSearch(std::string sessionID, std::int64_t revision, bool on);
    Task<void> recheckThenInsert(std::uint64_t attempt, std::string text, std::optional<ChatTargetApp> app);
    void startInsert(std::uint64_t attempt, std::string text, std::optional<ChatTargetApp> app);
    Task<void> runInsert(std::uint64_t attempt, UUID jobID, std::shared_ptr<JobManager> jobs, std::string text,
                         ChatTargetApp app, std::string appName, std::optional<std::string> sessionID);
    Task<void> openFetched(std::string sessionID);
    Task<void> captureArea();

    Services services_;
    bool launcher_;
    ChatThread thread_;
    std::uint64_t messagesVersion_ = 0;
    std::string draft_;
    std::vector<ChatAttachment> files_;
    std::optional<std::string> research_;
    std::string modelID_;
    std::string effort_;
    std::optional<TurnProgress> turn_;
    std::optional<std::string> selectedHistoryID_;
    bool readingFiles_ = false;
    std::optional<std::string> error_;
    bool loading_ = false;
    UUID generation_ = UUID::random();
    std::optional<UUID> draftTurn_;
    bool pickerOpen_ = false;
    bool untitled_ = false;  // the thread's session had no title when shown: the chat list's fills it in
    bool shareWhenLoaded_ = false;
    std::optional<RunningResearch> researching_;
    std::optional<std::string> pending_;
    std::optional<std::string> insertFailure_;
    bool insertNeedsAccessibility_ = false;
    std::uint64_t inserts_ = 0;  // the latest insert's number: an earlier one's outcome is not shown

    Observable changed_;
    std::vector<Observable::Subscription> watching_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // the hub holds its observer through this
    TaskScope tasks_;                                        // last member: its tasks use the model
};

}  // namespace orvan
