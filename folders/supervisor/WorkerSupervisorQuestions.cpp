// Claiming folder questions from the service and running each as a work run.

#include "base/async/Attempt.h"
#include "base/async/Offload.h"
#include "base/async/WhenAll.h"
#include "folders/supervisor/WorkerSupervisor.h"
#include "folders/work/WorkerProtocol.h"
#include "os/log/Log.h"

namespace orvan {

namespace {

// The question key of a claim: the job id, ":" and the attempt (0 when it is not a whole number).
std::string keyOf(const JSON& work) {
    // Job "job-a" with attempt 1 gives "job-a:1", and an attempt sent as 2.0 counts as 2.
    return questionKey(work["job_id"].string().value_or(""), work["attempt"].integer().value_or(0));
}

}  // namespace

// Gathers what a question or an outbox run needs. The callbacks hold a weak pointer, so a context
// does not by itself keep the supervisor alive. The executor points into the supervisor, which
// question and outboxTask hold by a shared pointer while their run goes on.
WorkContext WorkerSupervisor::contextFor(const std::string& account, std::uint64_t generation, bool progress,
                                         std::optional<std::string> platformURL) {
    std::weak_ptr<WorkerSupervisor> weak = weak_from_this();
    WorkContext context{.client = client_,
                        .registry = registry_,
                        .progress = progress_,
                        .command = configuration_.command,
                        .protocolVersion = protocolVersion_,
                        .account = account,
                        .generation = generation,
                        .directory = accountFolder(account),
                        .platformURL = std::move(platformURL),
                        .platformToken = configuration_.platformToken,
                        .steps = steps_,
                        .progressEnabled = progress,
                        .timing = configuration_.timing};
    context.ensureIndexed = [weak, account, generation](std::vector<FolderGrant> grants) -> Task<void> {
        auto self = weak.lock();
        // A question cannot go on without its folders, so a supervisor that has gone ends it with
        // an error. For recordReads below, the same case is simply nothing to do.
        if (!self) throw WorkError("WORK_REVOKED");
        return self->ensureIndexed(std::move(grants), account, generation);
    };
    context.recordReads = [weak](std::vector<JSON> citations) -> Task<void> {
        if (auto self = weak.lock()) return self->recordReads(std::move(citations));
        // This lambda is a coroutine without captures, so its task can be returned and awaited
        // after the lambda itself has gone.
        return []() -> Task<void> { co_return; }();
    };
    context.journalPath = accountFolder(account) / "work.db";
    context.clock = clock_;
    context.executor = &strand_;
    context.blocking = blocking_;
    context.launch = launch_;
    return context;
}

// Claims one piece of work after another until the workers are all in use, a request fails or the
// service has nothing more. Each claim becomes a task in questions_.
Task<void> WorkerSupervisor::claimWork(Self self, std::string account, std::uint64_t generation, bool progress) {
    // Cleared before the first request, so that a wake arriving while a claim is in flight sets it
    // again and is not lost.
    self->claimWanted_ = false;
    self->lastClaim_ = self->now();
    while (self->workersRunning() < self->configuration_.workers) {
        Attempt<JSON> claimed = co_await attemptUnlessCancelled(
            self->client_.scoped(generation, "/api/v1/native/work/claim", JSON::object()));
        if (!claimed.value) co_return;  // the next round tries again
        JSON work = std::move(*claimed.value);
        // A reply without a text job id means that there is no work.
        if (!work.isObject() || work["job_id"].stringRef() == nullptr) co_return;
        const std::string key = keyOf(work);
        std::optional<std::string> platformURL;
        if (self->configuration_.platformURL) platformURL = co_await self->configuration_.platformURL();
        // The run gets a copy of work, which is still read below for the log.
        WorkRun run{work, self->contextFor(account, generation, progress, std::move(platformURL))};
        const std::string* kind = work["plan"]["kind"].stringRef();
        log::folders().notice("claimed %{public}s (%{public}s); %{public}ld running", key,
                              kind ? *kind : std::string("?"), static_cast<long>(self->questions_.size() + 1));
        self->questions_.insert_or_assign(key, spawn(self->strand_, question(self, key, std::move(run))));
        // Keeps the highest number of questions that ran at once; it does not fall when they end.
        self->mostQuestions_ = std::max(self->mostQuestions_, static_cast<std::int64_t>(self->questions_.size()));
    }
}

Task<void> WorkerSupervisor::question(Self self, std::string key, WorkRun run) {
    // The failure is taken as a value because a coroutine cannot wait inside a catch block, and
    // reporting it needs a wait. Either way questionEnded is reached and frees the place.
    std::exception_ptr failure = (co_await attempt(run.run())).failure;
    if (failure) {
        co_await reportAttention(self, key, run.work, run.context.generation, failure);
    } else {
        log::folders().notice("%{public}s ended", key);
    }
    co_await self->strand_.enter();
    self->questionEnded(key);
}

Task<void> WorkerSupervisor::reportAttention(Self self, std::string key, JSON work, std::uint64_t generation,
                                             std::exception_ptr error) {
    const std::optional<std::string> code = safeCode(failureCode(error));
    JSON body = JSON::object({{"token", work["token"]}, {"attempt", work["attempt"]}});
    // The code is left out when safeCode does not accept it; the log line below then names the
    // general one.
    if (code) body.set("code", *code);
    bool told = false;
    if (const std::optional<WorkAddress> address = WorkAddress::of(work)) {
        try {
            // The question keeps its place until this report is over, so a slow service may hold
            // it for 2 seconds at most. A report that fails is only noted in the log.
            co_await withDeadline(self->clock_, 2.0, Timeout(),
                                  self->client_.scoped(generation, address->path + "/attention", body));
            told = true;
        } catch (const std::exception&) {}
    }
    log::folders().notice("%{public}s needs attention: %{public}s, told the server %{public}d", key,
                          code.value_or("LOCAL_WORK_NEEDS_ATTENTION"), told ? 1 : 0);
}

Task<void> WorkerSupervisor::deliverOutbox(Self self, std::string account, std::uint64_t generation, bool progress) {
    self->lastScan_ = self->now();
    const std::filesystem::path journal = self->accountFolder(account) / "work.db";
    // At rest the scan comes every 30 s and finds no journal: once a look found it missing, its folder is watched,
    // and the disk is looked at again (on the blocking executor, starting a thread there) only after a change.
    std::shared_ptr<FileAbsence> absence = self->journalAbsence_;
    // The watch is for the journal of one account, so a change of account needs a new one.
    if (!absence || absence->file() != journal)
        self->journalAbsence_ = absence = std::make_shared<FileAbsence>(journal);
    if (absence->stillMissing()) co_return;
    const bool exists = co_await offload(self->blocking(), [absence] { return absence->look(); });
    // Tested after the look at the disk, since that waits. A second outbox is not started beside
    // one that is still set.
    if (!exists || self->outbox_) co_return;
    std::vector<std::string> exclude;
    // Questions still running are named to the outbox, so that it leaves their entries alone.
    for (const auto& [key, task] : self->questions_) exclude.push_back(key);
    Outbox outbox{self->contextFor(account, generation, progress, std::nullopt), std::move(exclude)};
    self->outbox_ = spawn(self->strand_, outboxTask(self, std::move(outbox)));
}

Task<void> WorkerSupervisor::outboxTask(Self self, Outbox outbox) {
    co_await outbox.run();
    // The members of the supervisor are changed on its strand, so the task returns there before it
    // clears outbox_ and lets a later scan start the next one.
    co_await self->strand_.enter();
    self->outbox_.reset();
}

void WorkerSupervisor::questionEnded(const std::string& key) {
    questions_.erase(key);
    log::folders().notice("%{public}ld running, %{public}ld reading", static_cast<long>(questions_.size()),
                          static_cast<long>(indexing_.size()));
    // Moves the last scan an hour back, which makes the next one due whatever the interval: the
    // ended question is no longer excluded from the outbox.
    lastScan_ = now() - std::chrono::seconds(3600);
    claimWanted_ = true;
    signal(std::nullopt);
}

}  // namespace orvan
