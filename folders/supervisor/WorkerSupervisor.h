#pragma once

// The one owner of folder work in this process. While started it holds the folder-work lock and runs one loop:
// each round checks that the account may run local work (its capabilities, trusted for a minute), then sleeps
// until the next scan (3 s while work runs, 30 s when idle) or until something wakes it. A wake-up that comes
// while the loop is busy is never lost: the next sleep is skipped once.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/UUID.h"
#include "base/async/Clock.h"
#include "base/async/Continuation.h"
#include "base/async/SharedTask.h"
#include "base/async/Spawn.h"
#include "base/async/Strand.h"
#include "base/async/Task.h"
#include "folders/native/NativeClient.h"
#include "folders/registry/FolderIndexStore.h"
#include "folders/registry/FolderRegistry.h"
#include "folders/runs/Outbox.h"
#include "folders/runs/WorkRun.h"
#include "folders/supervisor/FileAbsence.h"
#include "folders/supervisor/FolderState.h"
#include "folders/supervisor/FolderTarget.h"
#include "folders/supervisor/InstanceLock.h"
#include "folders/work/ProgressStore.h"
#include "folders/work/RunPrimitives.h"
#include "folders/work/WorkerCommand.h"
#include "folders/work/WorkerProcess.h"

namespace orvan {

struct SupervisorConfiguration {
    WorkerCommand command;
    std::filesystem::path directory;  // holds "executor.lock" and one folder per account
    std::string origin;               // the backend's base address, part of every secret's account key
    std::function<Task<std::optional<std::string>>()> platformURL;
    std::function<Task<std::string>()> platformToken;
    int workers = 4;  // worker processes at once (questions and index runs)
    int steps = 2;    // step places shared by all questions
    int indexes = 2;  // index runs at once
    Duration idleClaim = std::chrono::seconds(30);
    WorkTiming timing;
};

// What the supervisor uses of the outside world; tests give a ManualClock, their loop and a scripted worker.
struct SupervisorServices {
    std::reference_wrapper<Clock> clock = systemClock();
    Executor* executor = nullptr;  // where the supervisor's strand runs (none: the thread pool)
    Executor* blocking = nullptr;  // file and keychain work (none: the blocking executor)
    std::function<Task<int>(WorkerCommand)> probe;
    WorkerLauncher launch;
    std::string locale;  // the collation of folder labels
};

class WorkerSupervisor : public std::enable_shared_from_this<WorkerSupervisor> {
public:
    struct Account {
        std::uint64_t generation = 0;
        std::string id;
        bool progress = false;  // the service takes run progress ("native_progress" 1)
        ContinuousTime at;
        bool operator==(const Account&) const = default;
    };

    struct Load {
        std::int64_t questions = 0;
        std::int64_t indexes = 0;
        std::int64_t steps = 0;
        std::int64_t mostQuestions = 0;
        std::int64_t mostSteps = 0;
        bool operator==(const Load&) const = default;
    };

    static std::shared_ptr<WorkerSupervisor> create(NativeClient client, std::shared_ptr<SecretStore> secrets,
                                                    SupervisorConfiguration configuration,
                                                    std::shared_ptr<ProgressStore> progress,
                                                    SupervisorServices services = {});

    // Takes the lock and starts the loop; true when the loop runs afterwards (also when it ran already), false
    // when another process holds the folder work.
    Task<bool> start();
    // Stops the loop and everything that runs, and frees the lock.
    Task<void> stop();
    // As stop(), and then waits until the loop and everything that ran have ended: for a program about to end,
    // where a reply or a timer that resumed them later would find the process's objects gone.
    Task<void> end();
    // Asks for a claim round now.
    Task<void> wake();
    // Forgets everything of the previous account session.
    Task<void> sessionChanged();
    Task<Load> load();
    // The account facts of the current session, when checked.
    Task<std::optional<Account>> account();

    // Folder states, sorted by label.
    Task<std::vector<FolderState>> folders();
    // The handler is called at once with the current list, then with every new one (on the supervisor).
    Task<UUID> observeFolders(std::function<void(std::vector<FolderState>)> handler);
    Task<void> stopObservingFolders(UUID id);
    // Reads a folder again (after a running read, when one runs).
    Task<void> reindex(std::string sourceID);
    // Stops a queued or running read.
    Task<void> stopIndex(std::string sourceID);
    // Makes sure these folders have a snapshot, reading the first that has none (and so on); fails with the
    // code of the first read that fails.
    Task<void> ensureIndexed(std::vector<FolderGrant> grants, std::string account, std::uint64_t generation);
    // Records the files an answer cited, in "folders.json" and the folder states.
    Task<void> recordReads(std::vector<JSON> citations);
    // Adds a state for a newly attached folder and queues its read.
    Task<void> addFolder(FolderGrant grant, std::string account);
    // Attaches a folder of this computer to a canvas or one of its nodes: checks the scope and the account with
    // the backend, lets `pick` choose the folder, stores its grant, announces the source (its id and label, never
    // its path) and queues its first read. Returns the backend's reply to the announcement, or nothing when the
    // person cancelled the chooser. Fails with a WorkError or the backend call's NativeFailure.
    Task<std::optional<JSON>> attach(FolderTarget target, FolderPicker pick);

    const std::shared_ptr<ProgressStore>& progress() const noexcept { return progress_; }
    const std::shared_ptr<FolderRegistry>& registry() const noexcept { return registry_; }
    const NativeClient& client() const noexcept { return client_; }

    WorkerSupervisor(NativeClient client, std::shared_ptr<SecretStore> secrets, SupervisorConfiguration configuration,
                     std::shared_ptr<ProgressStore> progress, SupervisorServices services);

private:
    using Self = std::shared_ptr<WorkerSupervisor>;

    struct IndexOutcome {
        std::optional<FolderIndexInfo> info;  // set on success
        std::string code;
        std::optional<std::int64_t> files;
    };
    struct IndexRun {
        std::shared_ptr<WorkerProcess> process;
        TaskHandle<void> task;
    };

    static Task<bool> startOn(Self self);
    static Task<void> stopOn(Self self);
    static Task<void> endOn(Self self);
    static Task<void> wakeOn(Self self);
    static Task<void> sessionChangedOn(Self self);
    static Task<Load> loadOn(Self self);
    static Task<std::optional<Account>> accountOn(Self self);
    static Task<void> runLoop(Self self);
    static Task<void> refreshCapabilities(Self self, std::uint64_t generation);
    static Task<void> restoreFolders(Self self, std::string account, std::uint64_t generation);
    static Task<void> sleep(Self self);

    static Task<std::vector<FolderState>> foldersOn(Self self);
    static Task<UUID> observeFoldersOn(Self self, std::function<void(std::vector<FolderState>)> handler);
    static Task<void> stopObservingFoldersOn(Self self, UUID id);
    static Task<void> reindexOn(Self self, std::string sourceID);
    static Task<void> stopIndexOn(Self self, std::string sourceID);
    static Task<void> ensureIndexedOn(Self self, std::vector<FolderGrant> grants, std::string account,
                                      std::uint64_t generation);
    static Task<void> recordReadsOn(Self self, std::vector<JSON> citations);
    static Task<void> addFolderOn(Self self, FolderGrant grant, std::string account);
    static Task<std::optional<JSON>> attachOn(Self self, FolderTarget target, FolderPicker pick);
    static Task<void> runIndex(Self self, FolderGrant grant, std::string account, std::uint64_t generation);
    static Task<IndexOutcome> readFolder(Self self, FolderGrant grant, std::string account, std::uint64_t generation);

    static Task<void> claimWork(Self self, std::string account, std::uint64_t generation, bool progress);
    static Task<void> deliverOutbox(Self self, std::string account, std::uint64_t generation, bool progress);
    static Task<void> outboxTask(Self self, Outbox outbox);
    static Task<void> question(Self self, std::string key, WorkRun run);
    static Task<void> reportAttention(Self self, std::string key, JSON work, std::uint64_t generation,
                                      std::exception_ptr error);

    // On the strand.
    void signal(std::optional<UUID> id);
    bool busy() const;
    ContinuousTime now() const { return clock_.continuousNow(); }
    std::filesystem::path accountFolder(const std::string& account) const;
    void ensureIndexStore(const std::string& account);
    void addState(const FolderGrant& grant, const std::string& account);
    std::vector<FolderState> sortedFolders() const;
    void publishFolders();
    void enqueueIndex(const std::string& sourceID);
    void startQueuedIndexes(const std::string& account, std::uint64_t generation);
    void startIndex(const std::string& sourceID, const std::string& account, std::uint64_t generation);
    void finishIndex(const std::string& sourceID, const IndexOutcome& outcome);
    WorkContext contextFor(const std::string& account, std::uint64_t generation, bool progress,
                           std::optional<std::string> platformURL);
    void questionEnded(const std::string& key);
    std::int64_t workersRunning() const { return static_cast<std::int64_t>(questions_.size() + indexing_.size()); }
    Executor& blocking() const;

    NativeClient client_;
    SupervisorConfiguration configuration_;
    std::shared_ptr<ProgressStore> progress_;
    Clock& clock_;
    Executor* blocking_;
    std::string locale_;
    std::function<Task<int>(WorkerCommand)> probe_;
    WorkerLauncher launch_;
    std::shared_ptr<KeychainCache> cache_;
    std::shared_ptr<FolderRegistry> registry_;
    std::shared_ptr<StepPlaces> steps_;

    // Everything below is touched on the strand only.
    std::optional<TaskHandle<void>> loop_;
    std::shared_ptr<InstanceLock> lock_;
    // The lock being taken: starts that come meanwhile wait for the same attempt (a second attempt of this
    // process would find the lock held, by this process).
    std::optional<SharedTask<std::shared_ptr<InstanceLock>>> locking_;
    std::uint64_t lockAttempt_ = 0;
    int protocolVersion_ = 1;
    std::optional<Account> account_;
    std::map<std::string, TaskHandle<void>> questions_;
    std::int64_t mostQuestions_ = 0;
    std::optional<TaskHandle<void>> outbox_;
    // The account's journal as the last outbox scan found it missing, watched since (see deliverOutbox).
    std::shared_ptr<FileAbsence> journalAbsence_;
    ContinuousTime lastScan_;
    ContinuousTime lastClaim_;
    bool claimWanted_ = true;
    std::optional<std::pair<UUID, Continuation<void>>> wakeWaiter_;
    bool wakePending_ = false;
    std::map<std::string, FolderState> states_;
    std::vector<std::string> indexQueue_;
    std::map<std::string, IndexRun> indexing_;
    std::set<std::string> stopped_;
    std::map<std::string, std::vector<Continuation<IndexOutcome>>> indexWaiters_;
    std::map<UUID, std::function<void(std::vector<FolderState>)>> folderObservers_;
    std::shared_ptr<FolderIndexStore> indexStore_;

    Strand strand_;  // last: goes first
};

}  // namespace orvan
