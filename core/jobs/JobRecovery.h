#pragma once

// Recovery of unfinished work after a restart: a component that keeps its own record of unfinished jobs
// hands them back as RecoveredJob values, and recover() registers them with the job manager as recovering
// jobs of the signed-in account. Recovery claims no budget and starts no work; a recovered job stays in
// phase `recovering` (flag "recovered") until its owner updates it.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/UUID.h"
#include "base/async/Task.h"
#include "core/jobs/Job.h"
#include "core/jobs/JobManager.h"

namespace orvan {

// A job handed back by a job source; `id` becomes the registered job's id.
struct RecoveredJob {
    UUID id;
    std::string kind;  // a JobKind text (any text is carried)
    std::optional<ItemRef> item;
    JobExecutor executor = JobExecutor::device;
    JobRemote remote;

    bool operator==(const RecoveredJob&) const = default;
};

// A component that keeps its own record of unfinished jobs.
class JobSource {
public:
    virtual ~JobSource() = default;

    // The unfinished jobs of `account`. May fail; recovery then passes this source over.
    virtual Task<std::vector<RecoveredJob>> recoverJobs(AccountKey account) = 0;

    // A short name of the source, for logs.
    virtual std::string sourceName() const { return "jobs"; }
    // Forgets a handed-back job that its owner will not take up again. Nothing by default.
    virtual Task<void> discard(UUID id, AccountKey account);
};

// Registers the jobs that `sources` hand back, asking the sources one after another in the given order,
// and returns the registered jobs in registration order. Empty at once while signed out or without
// sources. A failing source is passed over; when the account epoch changes while a source works, recovery
// stops with the jobs registered so far. The sources are the caller's; none is kept after the return.
Task<std::vector<Job>> recover(std::shared_ptr<JobManager> manager, std::vector<std::shared_ptr<JobSource>> sources);

}  // namespace orvan
