#pragma once

// One claimed folder question worked on this computer. The run's frame checks the claim, holds the attempt's
// delivery key, keeps the lease alive by heartbeat, shows the growing answer to the pages, and watches the
// account session, the revocation flag and the time limit; inside it the worker exchange starts one worker,
// answers its requests for model steps with per-step access from the service, records operation receipts, and
// completes the result with the service before the worker is told that it was delivered.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/async/Clock.h"
#include "base/async/Executor.h"
#include "base/async/Spawn.h"
#include "base/async/Task.h"
#include "folders/native/JSON.h"
#include "folders/native/NativeClient.h"
#include "folders/registry/FolderRegistry.h"
#include "folders/work/LocalPreview.h"
#include "folders/work/ProgressStore.h"
#include "folders/work/RunPrimitives.h"
#include "folders/work/WorkerCommand.h"
#include "folders/work/WorkerProcess.h"

namespace orvan {

using WorkerLauncher = std::function<std::shared_ptr<WorkerProcess>(const WorkerCommand& command, int protocol)>;

struct WorkContext {
    NativeClient client;
    std::shared_ptr<FolderRegistry> registry;
    std::shared_ptr<ProgressStore> progress;
    WorkerCommand command;
    int protocolVersion = 1;
    std::string account;
    std::uint64_t generation = 0;
    std::filesystem::path directory;  // the account's folder
    std::optional<std::string> platformURL;
    std::function<Task<std::string>()> platformToken;
    std::shared_ptr<StepPlaces> steps;
    bool progressEnabled = false;
    WorkTiming timing;
    // Makes sure the folders are indexed before the worker reads them.
    std::function<Task<void>(std::vector<FolderGrant>)> ensureIndexed;
    // Records which files an answer cited.
    std::function<Task<void>(std::vector<JSON>)> recordReads;
    std::filesystem::path journalPath;

    // The outside world: the clock of every wait, where the companion tasks run, and how a worker starts.
    std::reference_wrapper<Clock> clock = systemClock();
    Executor* executor = nullptr;
    Executor* blocking = nullptr;  // file work (the blocking executor when none)
    WorkerLauncher launch;
};

// The lease body and the path of a claimed work's requests.
struct WorkAddress {
    std::string path;  // "/api/v1/native/work/" + the job id as one path segment
    JSON lease;        // {"token", "attempt"} from the work (null when missing)

    // Absent when the job id cannot be one path segment ("", ".", "..") or is not a string.
    static std::optional<WorkAddress> of(const JSON& work);
};

struct WorkRun {
    JSON work;
    WorkContext context;

    // Runs the question; fails with the error that ended it.
    Task<void> run() const;

    // The progress relay beside the exchange: sends the growing answer to the service when it takes progress
    // of this account; cancelled once a result exists. Never fails.
    static Task<void> relayProgress(std::shared_ptr<const WorkRun> run, std::shared_ptr<PreviewBox> box);

    // The worker exchange alone (the first child of the run's group).
    static Task<void> exchange(std::shared_ptr<const WorkRun> run, std::shared_ptr<PreviewBox> box,
                               std::shared_ptr<LeasePermission> lease, std::shared_ptr<TaskHandle<void>> relay);
};

}  // namespace orvan
