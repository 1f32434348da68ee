/*
 * Empties the worker's journal of finished results. deliverAll launches a worker, sends it the
 * outbox packet and then answers one message at a time, until the worker reports "done", sends
 * something unexpected or an exception ends the exchange. For each result, deliver claims a key in
 * the shared progress store, completes the work on the service and picks the reply. The session
 * generation is compared before the start and again before the final counts are published.
 */
#include "folders/runs/Outbox.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/async/Attempt.h"
#include "base/async/Cancellation.h"
#include "base/async/WhenAll.h"
#include "folders/work/WorkerProtocol.h"

namespace orvan {

namespace {

// A code missing from this list leads to "retain", so the result is offered again; adding one
// makes the worker hold such results for good.
constexpr std::array<std::string_view, 9> kConflicts = {"STALE_ATTEMPT",
                                                        "STALE_ANSWER",
                                                        "SOURCE_REVOKED",
                                                        "NOT_FOUND",
                                                        "VALIDATION_FAILED",
                                                        "INVALID_INPUT",
                                                        "INVALID_WALKTHROUGH_OUTLINE",
                                                        "EMPTY_ANSWER",
                                                        "SOURCE_SCOPE_DENIED"};

// A missing or non-numeric count reads as 0.
std::int64_t count(const JSON& value) {
    if (value.kind() != JSON::Kind::integer && value.kind() != JSON::Kind::floating) return 0;
    return value.integer().value_or(0);
}

// The reply to one stored result, after completing it (or not) on the service.
Task<JSON> deliver(std::shared_ptr<const Outbox> outbox, JSON work, JSON result) {
    // The reference stays valid across suspensions because the coroutine's own outbox parameter
    // keeps the object alive.
    const WorkContext& context = outbox->context;
    const std::string key =
        deliveryKey(context.account, work["job_id"].string().value_or(""), work["attempt"].integer().value_or(0));
    // insert reports true only for a key that was absent, so checking and claiming are one step
    // inside a single withState call.
    const bool mine =
        context.progress->withState([&](ProgressStore::State& state) { return state.deliveries.insert(key).second; });
    if (!mine) co_return WorkerPackets::retain();  // another hand delivers it now
    // A key left in the set would make every later offer of this result end in "retain".
    auto release = [&] {
        context.progress->withState([&](ProgressStore::State& state) { state.deliveries.erase(key); });
    };
    const std::optional<WorkAddress> address = WorkAddress::of(work);
    JSON body;
    // A flag carries the outcome out of the handler, since co_await is not allowed inside a catch
    // block; refused below serves the same purpose.
    bool invalid = false;
    try {
        if (!address) throw WorkError("INVALID_WORK");
        body = WorkResult::validate(work, result, context.progressEnabled);
    } catch (const WorkError&) {
        invalid = true;
    }
    if (invalid) {
        // A result that can never be completed is held for good and the service is told, instead of keeping
        // its delivery key (and every later run of the job) blocked.
        release();
        // Without an address there is no path to report to, but the reply is still "conflict".
        if (address) {
            JSON report = address->lease;
            report.set("code", "INVALID_RESULT");
            co_await failureDropped(
                withDeadline(context.clock.get(), 2.0, Timeout(),
                             context.client.scoped(context.generation, address->path + "/attention", report)));
        }
        co_return WorkerPackets::conflict();
    }
    std::optional<std::string> refused;
    try {
        // Running out of time gives CONNECTION_FAILED, which is not a conflict code, so the result
        // is retained.
        co_await withDeadline(context.clock.get(), 5.0, NativeFailure(std::nullopt, "CONNECTION_FAILED"),
                              context.client.scoped(context.generation, address->path + "/complete", body));
    } catch (const NativeFailure& failure) {
        refused = failure.code;
    } catch (const std::exception&) {
        refused = "LOCAL_WORK_NEEDS_ATTENTION";  // cancelled: the worker is ended without a reply
    }
    // The claim is held until the service call has ended, so another delivery of the same result
    // cannot overlap it.
    release();
    if (refused) co_return Outbox::isConflict(*refused) ? WorkerPackets::conflict() : WorkerPackets::retain();
    std::vector<JSON> citations;
    if (const JSON::Array* list = result["citations"].arrayRef()) citations = *list;
    // Reached only once the service has accepted the result; citations that are not an array are
    // recorded as an empty list.
    if (context.recordReads) co_await context.recordReads(std::move(citations));
    co_return WorkerPackets::ack();
}

Task<void> deliverAll(std::shared_ptr<const Outbox> outbox) {
    const WorkContext& context = outbox->context;
    // A run made for an earlier session stops before it reads the key or starts a worker.
    if (co_await context.client.session()->generation() != context.generation) co_return;
    std::string key;
    try {
        key = co_await context.registry->journalKey(context.account, context.generation);
    } catch (const NativeFailure&) {
        co_return;
    }
    std::shared_ptr<WorkerProcess> worker;
    try {
        worker = context.launch(context.command, context.protocolVersion);
    } catch (const std::exception&) {
        co_return;
    }
    try {
        co_await worker->send(
            WorkerPackets::outbox({context.account, context.journalPath.string(), key}, outbox->exclude));
        for (;;) {
            // The 10 seconds apply to each message, not to the whole delivery.
            const JSON message =
                co_await withDeadline(context.clock.get(), 10.0, WorkError("OUTBOX_TIMEOUT"), worker->receive());
            const std::string* type = message["type"].stringRef();
            if (type != nullptr && *type == "done") {
                if (co_await context.client.session()->generation() == context.generation) {
                    const JSON delivery = message["delivery"];
                    const std::int64_t pending = count(delivery["pending"]);
                    const std::int64_t conflicts = count(delivery["conflicts"]);
                    context.progress->withState([&](ProgressStore::State& state) {
                        // Counts of an older generation never overwrite newer ones: with 5 stored,
                        // a run of generation 4 changes nothing, while another run of 5 replaces
                        // them.
                        if (state.delivery.generation <= context.generation)
                            state.delivery = {context.generation, pending, conflicts};
                    });
                    context.progress->notify();
                }
                break;
            }
            const JSON work = message["work"];
            if (type == nullptr || *type != "result" || !work.isObject() || work["job_id"].stringRef() == nullptr)
                break;
            // The reply goes out before the next receive, so results are handled strictly one
            // after another.
            co_await worker->send(co_await deliver(outbox, work, message["result"]));
        }
    } catch (...) {
        // A silent, failed or cancelled worker ends the delivery; what it still holds is offered again later.
    }
    // Reached after a normal end and after any exception, as the handler above swallows them all.
    worker->kill();
}

}  // namespace

bool Outbox::isConflict(const std::string& code) {
    return std::find(kConflicts.begin(), kConflicts.end(), code) != kConflicts.end();
}

// The task works on a copy of this Outbox, so it does not depend on the original living until it
// finishes.
Task<void> Outbox::run() const { return deliverAll(std::make_shared<const Outbox>(*this)); }

}  // namespace orvan
