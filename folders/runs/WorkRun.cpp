/*
 * Carries one claimed work item from claim to delivered result. A frame coroutine checks the
 * claim, reserves its delivery key and starts heartbeat, display and progress relay as companion
 * tasks, then races the worker exchange against a session watcher and a time limit; the first to
 * finish decides the outcome. The exchange prepares folders, launches the worker and handles its
 * messages one at a time until a result, a reported error or an exception ends it. The tasks share
 * a preview box, the lease permission, a revocation flag and the relay's handle. The display loop
 * must stop before the preview is settled.
 */
#include "folders/runs/WorkRun.h"

#include "base/Files.h"
#include "base/async/Attempt.h"
#include "base/async/BlockingExecutor.h"
#include "base/async/Cancellation.h"
#include "base/async/Offload.h"
#include "base/async/Sleep.h"
#include "base/async/ThreadPool.h"
#include "base/async/WhenAll.h"
#include "core/service/PathSegment.h"
#include "folders/work/WorkerProtocol.h"
#include "os/log/Log.h"

namespace orvan {

namespace {

using Self = std::shared_ptr<const WorkRun>;

NativeFailure sessionChanged() { return NativeFailure(std::nullopt, "SESSION_CHANGED"); }

// The body of a request that carries the lease and the caller's members.
JSON leaseWith(const WorkAddress& address, std::initializer_list<JSON::Member> members) {
    JSON body = address.lease;
    for (const auto& [key, value] : members) body.set(key, value);
    return body;
}

// Beats until cancelled or refused. The frame does not await this task, so its outcome reaches the
// run only through the shared lease and flag.
Task<void> heartbeatLoop(Self self, WorkAddress address, std::shared_ptr<LeasePermission> lease,
                         std::shared_ptr<Flag> flag) {
    const WorkContext& context = self->context;
    Clock& clock = context.clock.get();
    for (;;) {
        if (co_await isCancelled()) co_return;
        // Taken before the request goes out, so the renewal does not count the time the answer
        // took: a beat sent at 15 s and answered at 19 s renews from 15 s.
        const ContinuousTime at = clock.continuousNow();
        std::optional<NativeFailure> refused;
        try {  // a catch of its own: a refusal is told apart by its type, a time-out waits for the next beat
            co_await withDeadline(
                clock, 10.0, Timeout(),
                context.client.scoped(context.generation, address.path + "/heartbeat", address.lease));
            lease->renew(at);
        } catch (const NativeFailure& failure) {
            if (!failure.transient()) refused = failure;
        } catch (const CancellationError&) {
            co_return;
        } catch (const std::exception&) {
            // A time-out or another failure: tried again at the next beat.
        }
        if (refused) {
            lease->revoke();
            // An expired lease only revokes the permission, and the run goes on until the next
            // dispatch fails with LEASE_EXPIRED; other refusals also set the flag, on which
            // controlWatcher ends the run with WORK_REVOKED.
            if (refused->code != "LOCAL_LEASE_EXPIRED") flag->set();
            co_return;
        }
        try {  // a catch of its own: a cancelled wait is ended by the next pass
            co_await sleepFor(clock, context.timing.heartbeat, ClockKind::continuous);
        } catch (const CancellationError&) {}
    }
}

Task<void> displayLoop(Self self, std::shared_ptr<PreviewBox> box) {
    const WorkContext& context = self->context;
    // With -1 the first pass publishes, so the pages see the opening preview before the worker has
    // said anything.
    std::int64_t published = -1;
    for (;;) {
        if (co_await isCancelled()) co_return;
        bool last = false;
        try {  // a catch of its own: a cancelled wait makes the last comparison
            co_await sleepFor(context.clock.get(), context.timing.displayTick, ClockKind::continuous);
        } catch (const CancellationError&) {
            last = true;  // one last comparison and publication
        }
        auto [preview, version] = box->snapshot();
        if (version != published) {
            if (co_await context.client.session()->generation() != context.generation) co_return;
            context.progress->withState([&](ProgressStore::State& state) { state.publish(preview); });
            context.progress->notify();
            published = version;
        }
        if (last) co_return;
    }
}

// Can end only by an exception. A normal return would finish the group in runFrame and pass for a
// successful run.
Task<void> controlWatcher(Self self, std::shared_ptr<Flag> flag) {
    const WorkContext& context = self->context;
    for (;;) {
        co_await sleepFor(context.clock.get(), context.timing.control, ClockKind::continuous);
        if (co_await context.client.session()->generation() != context.generation) throw sessionChanged();
        if (flag->value()) throw WorkError("WORK_REVOKED");
    }
}

Task<void> timeLimit(Self self) {
    co_await sleepFor(self->context.clock.get(), self->context.timing.limit, ClockKind::continuous);
    throw WorkError("WORK_TIME_LIMIT");
}

// Outlives the run that spawned it, hence the values instead of a reference to the run; the clock
// is only referenced and must last longer than the wait.
Task<void> keepPreview(std::shared_ptr<ProgressStore> progress, Clock& clock, Duration keep, std::string job,
                       std::int64_t attempt, std::uint64_t generation) {
    try {  // a catch of its own: a cancelled wait removes the entry at once
        co_await sleepFor(clock, keep, ClockKind::continuous);
    } catch (const CancellationError&) {}
    progress->withState([&](ProgressStore::State& state) { state.remove(job, attempt, generation); });
    progress->notify();
}

Task<void> runFrame(Self self) {
    const WorkContext& context = self->context;
    const JSON& work = self->work;
    const std::string* job = work["job_id"].stringRef();
    const std::optional<std::int64_t> attempt = work["attempt"].integer();
    const std::optional<WorkAddress> address = WorkAddress::of(work);
    // The claim is checked before the key is taken or a task is started. An attempt of 3.5 or "3"
    // gives no integer and a job id of ".." no address, so both are refused here.
    if (!work.isObject() || job == nullptr || job->empty() || !attempt || !address) throw WorkError("INVALID_WORK");

    Clock& clock = context.clock.get();
    Executor& executor = context.executor ? *context.executor : threadPool();
    auto lease = std::make_shared<LeasePermission>(clock.continuousNow());
    auto flag = std::make_shared<Flag>();
    const std::string key = deliveryKey(context.account, *job, *attempt);
    // insert reports true only for the run that put the key in, so the check and the reservation
    // are one step. A second run of the same attempt leaves before it has started a heartbeat.
    const bool held =
        context.progress->withState([&](ProgressStore::State& state) { return state.deliveries.insert(key).second; });
    if (!held) throw WorkError("WORK_DELIVERY_IN_PROGRESS");

    TaskHandle<void> heartbeat = spawn(executor, heartbeatLoop(self, *address, lease, flag));
    auto box = std::make_shared<PreviewBox>(LocalPreview::first(work, *attempt, context.generation));
    TaskHandle<void> display = spawn(executor, displayLoop(self, box));
    // The handle is shared because deliverResult cancels the relay as soon as a result arrives,
    // ahead of the frame's own cancel below.
    auto relay = std::make_shared<TaskHandle<void>>(spawn(executor, WorkRun::relayProgress(self, box)));

    std::vector<Task<void>> children;
    children.push_back(WorkRun::exchange(self, box, lease, relay));
    children.push_back(controlWatcher(self, flag));
    children.push_back(timeLimit(self));
    // Only the exchange can finish without an error; the other two end by throwing. The failure is
    // kept, not thrown, so that the cleanup below runs first. The orvan:: is needed because the
    // local variable attempt hides the function.
    const std::exception_ptr failure = (co_await orvan::attempt(whenAny(std::move(children)))).failure;

    // The display loop publishes once more as it ends: wait for that, so that it cannot bring back a preview
    // that the end of the run removes.
    display.cancel();
    try {
        co_await display.value();
    } catch (...) {}
    if (!failure) {
        // A finished preview stays readable until keepPreview removes it; a failed run's preview
        // goes at once.
        context.progress->withState(
            [&](ProgressStore::State& state) { state.finish(*job, *attempt, context.generation); });
        spawn(executor,
              keepPreview(context.progress, clock, context.timing.keepPreview, *job, *attempt, context.generation));
    } else {
        context.progress->withState(
            [&](ProgressStore::State& state) { state.remove(*job, *attempt, context.generation); });
        context.progress->notify();
    }
    if (relay->valid()) relay->cancel();
    heartbeat.cancel();
    // Until here another run of this attempt is refused; the key is freed only after the display
    // loop has stopped and the preview has been finished or removed.
    context.progress->withState([&](ProgressStore::State& state) { state.deliveries.erase(key); });
    if (failure) std::rethrow_exception(failure);
}

// What the exchange holds while the worker runs.
struct Exchange {
    std::shared_ptr<WorkerProcess> worker;
    bool holding = false;
    // The step the place was taken for; -1 stands for a message without a step number.
    std::int64_t heldStep = -1;
};

// May be called repeatedly: the flag is cleared before the release, so one acquire is matched by
// one release, whichever of the result, attention, next-step and failure paths gets here.
void giveBack(StepPlaces& steps, Exchange& state) {
    if (state.holding) {
        state.holding = false;
        steps.release();
    }
}

Task<void> dispatch(Self self, WorkAddress address, JSON message, std::shared_ptr<LeasePermission> lease,
                    std::shared_ptr<Exchange> state) {
    const WorkContext& context = self->context;
    Clock& clock = context.clock.get();
    // Checked before the queue for a place and again after the service's answer, because either
    // wait can outlast the lease; access is not requested or handed on under a lapsed one.
    if (!lease->isValid(clock.continuousNow())) throw WorkError("LEASE_EXPIRED");
    const std::optional<std::int64_t> step = message["step"].integer();
    // A repeated dispatch of the same step keeps its place: step 0 twice acquires once. Step 1
    // after step 0, or a message without a step, returns the place and queues anew.
    if (state->holding && (!step || *step != state->heldStep)) giveBack(*context.steps, *state);
    if (!state->holding) {
        co_await context.steps->acquire();
        state->holding = true;  // from here a failure gives the place back
    }
    state->heldStep = step.value_or(-1);
    const JSON reply = co_await context.client.scoped(
        context.generation, address.path + "/dispatch",
        leaseWith(address, {{"step", message["step"]}, {"request_hash", message["request_hash"]}}));
    if (!lease->isValid(clock.continuousNow())) throw WorkError("LEASE_EXPIRED");
    JSON access = reply["access"];
    if (access.isObject()) access.set("access_token", co_await context.platformToken());
    co_await state->worker->send(WorkerPackets::access(std::move(access)));
}

// Returns normally after the report, so the frame counts a worker's own error as a finished run
// and keeps its preview for a while. The place is returned first, so other runs need not wait for
// the request.
Task<void> reportAttention(Self self, WorkAddress address, JSON message, std::shared_ptr<Exchange> state) {
    const WorkContext& context = self->context;
    giveBack(*context.steps, *state);
    const std::string* code = message["code"].stringRef();
    const std::optional<std::string> shown = code ? safeCode(*code) : std::nullopt;
    log::folders().notice("%{public}s: the worker needs attention: %{public}s",
                          self->work["job_id"].string().value_or(""), shown.value_or("?"));
    co_await context.client.scoped(
        context.generation, address.path + "/attention",
        leaseWith(address, {{"code", message["code"]},
                            {"detail", message.has("detail") ? message["detail"] : JSON::object()},
                            {"retryable", message.has("retryable") ? message["retryable"] : JSON(false)}}));
    state->worker->kill();
}

// The order matters: validate, complete with the service, record the reads, then ack. If
// completion fails or exceeds 5 s (SYNC_PENDING), the exception leaves before the ack and the
// worker does not hear of a delivery.
Task<void> deliverResult(Self self, WorkAddress address, JSON message, std::shared_ptr<Exchange> state,
                         std::shared_ptr<TaskHandle<void>> relay) {
    const WorkContext& context = self->context;
    giveBack(*context.steps, *state);
    if (relay->valid()) relay->cancel();  // no more progress once a result exists
    const JSON result = message["result"];
    const JSON body = WorkResult::validate(self->work, result, context.progressEnabled);
    co_await withDeadline(context.clock.get(), 5.0, WorkError("SYNC_PENDING"),
                          context.client.scoped(context.generation, address.path + "/complete", body));
    std::vector<JSON> citations;
    if (const JSON::Array* list = result["citations"].arrayRef()) citations = *list;
    if (context.recordReads) co_await context.recordReads(std::move(citations));
    co_await state->worker->send(WorkerPackets::ack());
    const std::optional<std::int32_t> status = co_await state->worker->waitForExit(5.0);
    // The result is delivered: a worker that is slow to end is only ended, not reported.
    if (!status)
        log::folders().notice("%{public}s: the worker did not end after delivery; ended it",
                              self->work["job_id"].string().value_or(""));
    state->worker->kill();
}

// The loop over the worker's messages until a result or an error ends it.
Task<void> relayMessages(Self self, WorkAddress address, std::shared_ptr<PreviewBox> box,
                         std::shared_ptr<LeasePermission> lease, std::shared_ptr<TaskHandle<void>> relay,
                         std::shared_ptr<Exchange> state) {
    const WorkContext& context = self->context;
    const JSON plan = self->work["plan"];
    // One message is handled to its end before the next is received, so while a dispatch queues
    // for a place the worker's later messages wait.
    for (;;) {
        const JSON message = co_await state->worker->receive();
        switch (classifyWorkMessage(message, context.protocolVersion)) {
            case WorkMessage::progress: {
                const std::optional<std::int64_t> attempt = self->work["attempt"].integer();
                if (!attempt) throw WorkError("INVALID_WORK");
                box->apply(message, *attempt,
                           [&](const LocalPreview& copy) { WorkResult::checkKind(plan, copy.text); });
                break;
            }
            case WorkMessage::operation:
                // The receipt is with the service before the worker gets its ack; a failed request
                // leaves the operation unacknowledged.
                co_await context.client.scoped(
                    context.generation, address.path + "/operation",
                    leaseWith(address, {{"operation_id", message["operation_id"]}, {"step", message["step"]}}));
                co_await state->worker->send(WorkerPackets::ack());
                break;
            case WorkMessage::dispatch: co_await dispatch(self, address, message, lease, state); break;
            case WorkMessage::error: co_await reportAttention(self, address, message, state); co_return;
            case WorkMessage::result: co_await deliverResult(self, address, message, state, relay); co_return;
            case WorkMessage::notAllowed: throw WorkError("LOCAL_WORK_NEEDS_ATTENTION");
        }
    }
}

}  // namespace

// Only the job id decides whether an address exists: "job-1" gives /api/v1/native/work/job-1. The
// attempt is copied unchecked, which is why runFrame tests it separately.
std::optional<WorkAddress> WorkAddress::of(const JSON& work) {
    const std::string* job = work["job_id"].stringRef();
    if (job == nullptr) return std::nullopt;
    std::optional<std::string> segment = encodedPathSegment(*job);
    if (!segment) return std::nullopt;
    return WorkAddress{"/api/v1/native/work/" + *segment,
                       JSON::object({{"token", work["token"]}, {"attempt", work["attempt"]}})};
}

// Copies the run into shared ownership, so the tasks it starts stay valid even when this object is
// a temporary that is gone before they resume.
Task<void> WorkRun::run() const { return runFrame(std::make_shared<const WorkRun>(*this)); }

Task<void> WorkRun::exchange(std::shared_ptr<const WorkRun> self, std::shared_ptr<PreviewBox> box,
                             std::shared_ptr<LeasePermission> lease, std::shared_ptr<TaskHandle<void>> relay) {
    const WorkContext& context = self->context;
    if (co_await context.client.session()->generation() != context.generation) throw sessionChanged();
    const std::optional<WorkAddress> address = WorkAddress::of(self->work);
    if (!address) throw WorkError("INVALID_WORK");
    const JSON plan = self->work["plan"];
    const std::string key = co_await context.registry->journalKey(context.account, context.generation);
    // Failures up to the launch leave no worker to kill. A plan that names a folder not attached
    // here ends before that point.
    const std::vector<FolderGrant> grants =
        co_await context.registry->grantsFor(plan, context.account, context.generation);
    if (!grants.empty()) {
        box->update([](LocalPreview& preview) { preview.stage = "preparing_sources"; });
        co_await context.ensureIndexed(grants);
    }
    const std::filesystem::path directory = context.directory;
    co_await offload(context.blocking ? *context.blocking : blockingExecutor(),
                     [directory] { createPrivateDirectory(directory, PrivateParents::yes); });

    auto state = std::make_shared<Exchange>();
    state->worker = context.launch(context.command, context.protocolVersion);
    std::exception_ptr failure;
    try {  // two awaits that fail as one: the work sent, then the worker's messages relayed
        std::vector<std::string> sources;
        for (const auto& grant : grants) sources.push_back(grant.id);
        co_await state->worker->send(WorkerPackets::work(self->work, context.protocolVersion,
                                                         {context.account, context.journalPath.string(), key}, sources,
                                                         context.platformURL));
        co_await relayMessages(self, *address, box, lease, relay, state);
    } catch (...) {
        // Cancellation arrives here too, when the watcher or the time limit has won the race, so
        // those endings also kill the worker and return the step place.
        failure = std::current_exception();
    }
    if (failure) {
        giveBack(*context.steps, *state);
        state->worker->kill();
        std::rethrow_exception(failure);
    }
}

}  // namespace orvan
