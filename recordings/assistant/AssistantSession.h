#pragma once

// The assistant of one recording, for a companion client: the current access (grant, token and journal), the
// account's view of the assistant (models, provider keys, features), the recording's chats, action templates
// and results, the open chat with its composer text, the run being followed, the one pending request that
// must reach the service exactly once, and one error text for the person.
//
// Main thread only (the loop of Options): every operation starts there and resumes there after each await;
// observers are told there. Operations may overlap; consistency comes from the guards: every asynchronous
// step captures `generation` (and for chat work `threadGeneration`) and drops what it received when
// isCurrent() fails for it afterwards (another generation, a grant outside its window on the injected clock,
// no token).
//
// The pending request (an AssistantOperation with its exact body) is written to the journal before it is
// sent and kept until the service's answer is known; an open outcome is looked up by its id
// ("assistant-operations/<ID>") and resent byte for byte only when the service never accepted it.
//
// Made by create() and held in a shared_ptr: its tasks hold the session; draft saves call back through a
// weak_ptr, so a session let go is not kept alive by a pending save.

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "base/UUID.h"
#include "base/async/Clock.h"
#include "base/async/Executor.h"
#include "base/async/Spawn.h"
#include "base/async/Task.h"
#include "recordings/assistant/AssistantAccountRecords.h"
#include "recordings/assistant/AssistantChatRecords.h"
#include "recordings/assistant/AssistantJournal.h"
#include "recordings/assistant/AssistantTemplateRecords.h"
#include "recordings/assistant/ModelPreference.h"
#include "recordings/service/ServiceClient.h"
#include "recordings/store/Identity.h"

namespace orvan {

class AssistantSession;

// A published field of the session: views read and observe it; only the session sets it.
template <class T>
class SessionValue {
public:
    const T& get() const { return value_.get(); }
    [[nodiscard]] Observable::Subscription observe(std::function<void()> callback) {
        return value_.observe(std::move(callback));
    }

private:
    friend class AssistantSession;
    void set(T value) { value_.set(std::move(value)); }
    ObservableValue<T> value_;
};

class AssistantSession : public std::enable_shared_from_this<AssistantSession> {
public:
    // The follower's delay at the start, after an accepted record and at most, in nanoseconds.
    static constexpr std::uint64_t kInitialPollDelay = 2'000'000'000;
    static constexpr std::uint64_t kRecordPollDelay = 250'000'000;
    static constexpr std::uint64_t kMaxPollDelay = 30'000'000'000;
    // The longest message and draft, in user-perceived characters.
    static constexpr std::size_t kMaxDraft = 16'000;

    struct Options {
        std::reference_wrapper<Clock> clock;  // "now" of the grant's validity window
        ExecutorRef loop;                     // the main loop, where draft saves report back
        std::function<UUID()> makeID = {};    // generations, operation ids and chat ids (UUID::random)
    };

    static std::shared_ptr<AssistantSession> create(ServiceClient client, Options options);
    AssistantSession(const AssistantSession&) = delete;
    AssistantSession& operator=(const AssistantSession&) = delete;

    // ---- state that is not published ----
    const ServiceClient& client() const { return client_; }
    const std::optional<AccessGrant>& grant() const { return grant_; }
    const std::optional<std::string>& token() const { return token_; }
    const UUID& generation() const { return generation_; }
    const UUID& threadGeneration() const { return threadGeneration_; }
    std::uint64_t pollDelay() const { return pollDelay_; }
    const UUID& createID() const { return createID_; }
    const std::map<UUID, std::string>& drafts() const { return drafts_; }
    const std::optional<AssistantOperation>& operation() const { return operation_; }
    const std::optional<AssistantJournal>& journal() const { return journal_; }
    const std::optional<AssistantLocalState>& localState() const { return localState_; }
    bool restoring() const { return restoring_; }
    const std::string& preferencePurpose() const { return preferencePurpose_; }
    const UUID& choiceVersion() const { return choiceVersion_; }

    // ---- published ----
    SessionValue<bool>& reconciled() { return reconciled_; }
    SessionValue<bool>& draftSaving() { return draftSaving_; }
    SessionValue<bool>& storageReady() { return storageReady_; }
    SessionValue<std::optional<AssistantAccount>>& account() { return account_; }
    SessionValue<std::optional<UUID>>& recordingID() { return recordingID_; }
    SessionValue<std::vector<AssistantThread>>& threads() { return threads_; }
    SessionValue<std::vector<AssistantTemplate>>& templates() { return templates_; }
    SessionValue<std::vector<AssistantResult>>& results() { return results_; }
    SessionValue<std::vector<AssistantCredential>>& credentials() { return credentials_; }
    SessionValue<std::vector<AssistantModel>>& models() { return models_; }
    SessionValue<bool>& hosted() { return hosted_; }
    SessionValue<std::optional<AssistantChat>>& chat() { return chat_; }
    SessionValue<std::optional<AssistantThread>>& selectedThread() { return selectedThread_; }
    SessionValue<std::optional<AssistantRun>>& run() { return run_; }
    SessionValue<std::string>& draft() { return draft_; }
    SessionValue<bool>& attachTranscript() { return attachTranscript_; }
    SessionValue<bool>& preferenceSaving() { return preferenceSaving_; }
    SessionValue<std::optional<std::string>>& preferenceNotice() { return preferenceNotice_; }
    SessionValue<std::optional<UUID>>& credentialID() { return credentialID_; }
    SessionValue<std::string>& model() { return model_; }
    SessionValue<std::optional<std::string>>& error() { return error_; }
    SessionValue<bool>& busy() { return busy_; }
    SessionValue<bool>& uncertain() { return uncertain_; }

    // The four fields a view sets: the composer text (saved on this computer for a chat the user owns),
    // whether the next message carries the transcript, and the model choice (which renews choiceVersion).
    void setDraft(std::string text);
    void setAttachTranscript(bool attach);
    void setCredentialID(std::optional<UUID> id);
    void setModel(std::string model);
    // Run after the session cleared itself because the service revoked access.
    void setOnAccessRevoked(std::function<void()> callback) { onAccessRevoked_ = std::move(callback); }

    // ---- access ----
    // The same identity and token only replace the grant (the open recording survives); anything else
    // clears first. Starts nothing.
    void activate(AccessGrant grant, std::string token, std::optional<AssistantJournal> journal);
    // Throws the shown state away and renews every guard; saves nothing.
    void clear();
    bool isCurrent(const UUID& generation) const;

    // ---- derived ----
    bool ownsChat() const;
    bool writable() const;
    bool canGenerate() const;
    bool canManageTemplates() const { return writable(); }
    std::vector<AssistantModel> availableModels() const;
    bool selectionValid() const;
    // "model" (when chosen) and "credential_id" (upper case, when a key is chosen and not hosted).
    std::map<std::string, std::string> selectionFields() const;
    // The chat's latest run when it failed and no new run is in progress.
    std::optional<AssistantRun> failedChatRun() const;
    // The saved request's fate is open, or the chat's last answer failed with "outcome_unknown".
    bool chatOutcomeUnknown() const;
    bool isSelectable(const ModelPreference::Selection& selection) const;

    // ---- failures ----
    // Every operation's failure ends here: a revoked access clears and calls back; a recording or chat
    // reported gone is recorded as deleted; anything else sets `error` from the code table.
    void handleFailure(std::exception_ptr error, const UUID& generation);

    // ---- local state ----
    std::optional<AssistantLocalState> stampLocalState();
    // Saves the stamped state and waits; throws the journal's error.
    Task<void> flushLocalState();
    Task<void> reconcileOperation();
    // `recording`: the recording is gone; otherwise the selected chat is. Saved in the background.
    void recordDeletion(bool recording);

    // ---- operations (none throws; outcomes are published) ----
    Task<void> open(UUID recording);
    Task<void> loadThreads(bool more);
    Task<void> loadActions(bool more);
    Task<void> select(AssistantThread thread);
    Task<void> readChat(bool replaceDraft);
    Task<void> openChat(bool attach);
    Task<void> createChat(bool attach);
    // POST "chats/<ID>/attach" for the selected chat (the flag attachTranscript() only marks the next message).
    Task<void> attachTranscriptToChat();
    Task<void> saveDraft();
    Task<void> loadPreference(std::string purpose);
    Task<void> rememberSelection();
    Task<void> send();
    Task<void> sendOperation();
    Task<void> runAction(AssistantTemplate value, std::optional<std::string> model);
    Task<void> checkChatStatus();
    Task<void> retryOperation();
    Task<void> retryFailedChatAnswer();
    Task<void> poll();
    Task<void> stopRun();
    Task<void> editChat(std::optional<std::string> title, bool deleting);
    Task<void> saveTemplate(UUID id, std::string name, std::string prompt, std::int64_t version);

private:
    AssistantSession(ServiceClient client, Options options);
    using Self = std::shared_ptr<AssistantSession>;

    UUID newID() const { return options_.makeID(); }
    void revoke();
    void restoreDraft(std::string text);
    void draftChanged(const std::string& text);
    void clearChoice();
    bool runPending() const;
    bool journalCurrent() const;
    // The path of a recording's (or a chat's) route, ids in upper case as one segment each.
    static std::string segment(const UUID& id);

    static Task<void> flushIn(Self self);
    static Task<void> reconcileIn(Self self);
    static Task<void> openIn(Self self, UUID recording);
    // A reply asked for before its turn: opening a recording sends together the requests that need nothing of
    // one another's answers, and each step takes its reply where it would have asked. One never taken is cancelled.
    template <class T>
    class Asked {
    public:
        Asked() = default;
        explicit Asked(TaskHandle<T> handle) : handle_(std::move(handle)) {}
        Asked(Asked&& other) noexcept : handle_(std::exchange(other.handle_, std::nullopt)) {}
        Asked& operator=(Asked&& other) noexcept {
            drop();
            handle_ = std::exchange(other.handle_, std::nullopt);
            return *this;
        }
        ~Asked() { drop(); }
        explicit operator bool() const { return handle_.has_value(); }
        // The reply, or its failure (only when asked).
        Task<T> take() const { return handle_->value(); }

    private:
        void drop() {
            if (handle_) handle_->cancel();
            handle_.reset();
        }
        std::optional<TaskHandle<T>> handle_;
    };
    // Sends `request` now, on the session's loop.
    template <class T>
    Asked<T> ask(Task<T> request) const {
        return Asked<T>(spawn(options_.loop, std::move(request)));
    }

    static Task<void> loadThreadsIn(Self self, bool more, Asked<std::vector<AssistantThread>> asked = {});
    static Task<void> loadActionsIn(Self self, bool more, Asked<std::vector<AssistantTemplate>> asked = {});
    static Task<void> selectIn(Self self, AssistantThread thread);
    static Task<void> readChatIn(Self self, bool replaceDraft);
    static Task<void> openChatIn(Self self, bool attach);
    static Task<void> createChatIn(Self self, bool attach);
    static Task<void> attachIn(Self self);
    static Task<void> saveDraftIn(Self self);
    static Task<void> loadPreferenceIn(Self self, std::string purpose, Asked<ModelPreference> asked = {});
    static Task<void> rememberIn(Self self);
    static Task<void> sendIn(Self self);
    static Task<void> sendOperationIn(Self self);
    static Task<void> runActionIn(Self self, AssistantTemplate value, std::optional<std::string> model);
    static Task<void> checkChatStatusIn(Self self);
    static Task<void> retryOperationIn(Self self);
    static Task<void> retryFailedChatAnswerIn(Self self);
    static Task<void> pollIn(Self self);
    static Task<void> stopRunIn(Self self);
    static Task<void> editChatIn(Self self, std::optional<std::string> title, bool deleting);
    static Task<void> saveTemplateIn(Self self, UUID id, std::string name, std::string prompt, std::int64_t version);

    ServiceClient client_;
    Options options_;
    std::optional<AccessGrant> grant_;
    std::optional<std::string> token_;
    UUID generation_;
    UUID threadGeneration_;
    std::uint64_t pollDelay_ = kInitialPollDelay;
    UUID createID_;
    std::map<UUID, std::string> drafts_;
    std::optional<AssistantOperation> operation_;
    std::optional<AssistantJournal> journal_;
    std::optional<AssistantLocalState> localState_;
    // The state the journal is known to hold (the last flushed or loaded one): a flush that would write the same
    // content again writes nothing.
    std::optional<AssistantLocalState> journalHolds_;
    bool restoring_ = false;
    SessionValue<bool> reconciled_;
    SessionValue<bool> draftSaving_;
    SessionValue<bool> storageReady_;
    SessionValue<std::optional<AssistantAccount>> account_;
    SessionValue<std::optional<UUID>> recordingID_;
    SessionValue<std::vector<AssistantThread>> threads_;
    SessionValue<std::vector<AssistantTemplate>> templates_;
    SessionValue<std::vector<AssistantResult>> results_;
    SessionValue<std::vector<AssistantCredential>> credentials_;
    SessionValue<std::vector<AssistantModel>> models_;
    SessionValue<bool> hosted_;
    SessionValue<std::optional<AssistantChat>> chat_;
    SessionValue<std::optional<AssistantThread>> selectedThread_;
    SessionValue<std::optional<AssistantRun>> run_;
    SessionValue<std::string> draft_;
    SessionValue<bool> attachTranscript_;
    std::string preferencePurpose_ = "action";
    UUID choiceVersion_;
    SessionValue<bool> preferenceSaving_;
    SessionValue<std::optional<std::string>> preferenceNotice_;
    SessionValue<std::optional<UUID>> credentialID_;
    SessionValue<std::string> model_;
    SessionValue<std::optional<std::string>> error_;
    SessionValue<bool> busy_;
    SessionValue<bool> uncertain_;
    std::function<void()> onAccessRevoked_;
    // One further-page load per list at a time; a first-page load supersedes a further page in flight.
    struct ListLoads {
        bool loading = false;
        std::uint64_t epoch = 0;
    };
    ListLoads threadLoads_;
    ListLoads actionLoads_;
};

}  // namespace orvan
