#include "core/jobs/JobRecovery.h"

#include "base/async/Cancellation.h"

namespace orvan {

Task<void> JobSource::discard(UUID, AccountKey) { co_return; }

namespace {

struct EpochAccount {
    std::int64_t epoch = 0;
    std::optional<AccountKey> account;
};

// The account together with the epoch it belongs to: the account only changes with the epoch, so an epoch
// that reads the same before and after the account read names that account's epoch.
Task<EpochAccount> currentEpochAndAccount(std::shared_ptr<JobManager> manager) {
    for (;;) {
        auto before = manager->epoch();
        std::int64_t epoch = co_await std::move(before);
        auto accountTask = manager->account();
        std::optional<AccountKey> account = co_await std::move(accountTask);
        auto after = manager->epoch();
        std::int64_t again = co_await std::move(after);
        if (again == epoch) co_return EpochAccount{epoch, std::move(account)};
    }
}

}  // namespace

Task<std::vector<Job>> recover(std::shared_ptr<JobManager> manager, std::vector<std::shared_ptr<JobSource>> sources) {
    std::vector<Job> result;
    if (sources.empty()) co_return result;

    auto currentTask = currentEpochAndAccount(manager);
    EpochAccount current = co_await std::move(currentTask);
    if (!current.account) co_return result;

    const JobState recovering = JobState::recovering().with(JobState::Flag::recovered);

    for (const auto& source : sources) {
        if (!source) continue;
        std::vector<RecoveredJob> answer;
        bool answered = false;
        try {
            auto asked = source->recoverJobs(*current.account);
            answer = co_await std::move(asked);
            answered = true;
        } catch (...) {
            // A failing source is passed over; only this task's own cancellation ends recovery.
        }
        co_await checkCancelled();
        if (!answered) continue;

        std::vector<JobManager::Registration> registrations;
        registrations.reserve(answer.size());
        for (auto& job : answer) {
            registrations.push_back(JobManager::Registration{job.id, std::move(job.kind), std::move(job.item),
                                                             job.executor, recovering, std::move(job.remote)});
        }
        auto registerTask = manager->registerAll(current.epoch, std::move(registrations));
        std::optional<std::vector<Job>> registered = co_await std::move(registerTask);
        if (!registered) break;  // the epoch moved on while the source worked
        for (auto& job : *registered) result.push_back(std::move(job));
    }
    co_return result;
}

}  // namespace orvan
