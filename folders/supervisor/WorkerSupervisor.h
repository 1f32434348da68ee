#pragma once

// The one owner of folder work in this process. While started it holds the folder-work lock and runs one loop:
// each round checks that the account may run local work (its capabilities, trusted for a minute), then sleeps
// until the next scan (3 s while work runs, 30 s when idle) or until something wakes it. A wake-up that comes
// while the loop is busy is never lost: the next sleep is skipped once.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/UUID.h"
#include "base/async/Clock.h"
#include "base/async/Continuation.h"
#include "base/async/Spawn.h"
#include "base/async/Strand.h"
#include "base/async/Task.h"
#include "folders/native/NativeClient.h"
#include "folders/registry/FolderIndexStore.h"
#include "folders/registry/FolderRegistry.h"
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
    std::function<Task<int>(WorkerCommand)> probe;
    std::function<std::shared_ptr<WorkerProcess>(const WorkerCommand&, int protocol)> launch;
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
    // Asks for a claim round now.
    Task<void> wake();
    // Forgets everything of the previous account session.
    Task<void> sessionChanged();
    Task<Load> load();
    // The account facts of the current session, when checked.
    Task<std::optional<Account>> account();

    const std::shared_ptr<ProgressStore>& progress() const noexcept { return progress_; }
    const std::shared_ptr<FolderRegistry>& registry() const noexcept { return registry_; }

    WorkerSupervisor(NativeClient client, std::shared_ptr<SecretStore> secrets, SupervisorConfiguration configuration,
                     std::shared_ptr<ProgressStore> progress, SupervisorServices services);

private:
    using Self = std::shared_ptr<WorkerSupervisor>;

    static Task<bool> startOn(Self self);
    static Task<void> stopOn(Self self);
    static Task<void> wakeOn(Self self);
    static Task<void> sessionChangedOn(Self self);
    static Task<Load> loadOn(Self self);
    static Task<std::optional<Account>> accountOn(Self self);
    static Task<void> runLoop(Self self);
    static Task<void> refreshCapabilities(Self self, std::uint64_t generation);
    static Task<void> sleep(Self self);

    // On the strand.
    void signal(std::optional<UUID> id);
    bool busy() const;
    ContinuousTime now() const { return clock_.continuousNow(); }

    NativeClient client_;
    SupervisorConfiguration configuration_;
    std::shared_ptr<ProgressStore> progress_;
    Clock& clock_;
    std::function<Task<int>(WorkerCommand)> probe_;
    std::function<std::shared_ptr<WorkerProcess>(const WorkerCommand&, int)> launch_;
    std::shared_ptr<KeychainCache> cache_;
    std::shared_ptr<FolderRegistry> registry_;
    std::shared_ptr<StepPlaces> steps_;

    // Everything below is touched on the strand only.
    std::optional<TaskHandle<void>> loop_;
    std::unique_ptr<InstanceLock> lock_;
    int protocolVersion_ = 1;
    std::optional<Account> account_;
    std::int64_t runningQuestions_ = 0;
    std::int64_t runningIndexes_ = 0;
    std::int64_t mostQuestions_ = 0;
    bool outboxRunning_ = false;
    ContinuousTime lastScan_;
    ContinuousTime lastClaim_;
    bool claimWanted_ = true;
    std::optional<std::pair<UUID, Continuation<void>>> wakeWaiter_;
    bool wakePending_ = false;
    std::optional<FolderIndexStore> indexStore_;

    Strand strand_;  // last: goes first
};

}  // namespace orvan
