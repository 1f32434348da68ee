// The folder states of the supervisor and the reads of attached folders into the worker's journal.

#include <algorithm>
#include <charconv>

#include "base/Files.h"
#include "base/async/Offload.h"
#include "folders/supervisor/WorkerSupervisor.h"
#include "folders/work/WorkerProtocol.h"
#include "os/log/Log.h"

namespace orvan {

namespace {

// A worker's error message in index mode: its code (checked) and the file count of its detail.
class IndexFailure : public Error {
public:
    // The base class is initialised before the members, so the message is built from the parameter
    // before that is moved into the field of the same name.
    IndexFailure(std::string code, std::optional<std::int64_t> files)
        : Error("folder read failed: " + code), code(std::move(code)), files(files) {}
    std::string code;
    std::optional<std::int64_t> files;
};

// Accepts a count sent as text. "25000" gives 25000, while "", "12x", " 7" and a number too large
// for 64 bits give nothing, as does a JSON number.
std::optional<std::int64_t> decimal(const JSON& value) {
    const std::string* text = value.stringRef();
    if (text == nullptr || text->empty()) return std::nullopt;
    std::int64_t number = 0;
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), number);
    // from_chars stops at the first character that does not fit, so "12x" is a success with the
    // end before the "x"; comparing the end is what rejects it.
    if (ec != std::errc() || end != text->data() + text->size()) return std::nullopt;
    return number;
}

// The kind is checked first so that text or a boolean is not taken for a count.
std::optional<std::int64_t> whole(const JSON& value) {
    if (value.kind() != JSON::Kind::integer && value.kind() != JSON::Kind::floating) return std::nullopt;
    return value.integer();
}

FolderGrant grantOf(const FolderState& state) {
    return FolderGrant{state.sourceID, state.nodeID, state.canvasID, state.path, state.label};
}

}  // namespace

// The public methods here only pass a shared pointer to a static coroutine. That pointer is a
// parameter and so lives in the coroutine's frame, which keeps the supervisor alive until the task
// has ended, even if its owner lets go meanwhile.
Task<std::vector<FolderState>> WorkerSupervisor::folders() { return foldersOn(shared_from_this()); }
Task<UUID> WorkerSupervisor::observeFolders(std::function<void(std::vector<FolderState>)> handler) {
    return observeFoldersOn(shared_from_this(), std::move(handler));
}
Task<void> WorkerSupervisor::stopObservingFolders(UUID id) { return stopObservingFoldersOn(shared_from_this(), id); }
Task<void> WorkerSupervisor::reindex(std::string sourceID) {
    return reindexOn(shared_from_this(), std::move(sourceID));
}
Task<void> WorkerSupervisor::stopIndex(std::string sourceID) {
    return stopIndexOn(shared_from_this(), std::move(sourceID));
}
Task<void> WorkerSupervisor::ensureIndexed(std::vector<FolderGrant> grants, std::string account,
                                           std::uint64_t generation) {
    return ensureIndexedOn(shared_from_this(), std::move(grants), std::move(account), generation);
}
Task<void> WorkerSupervisor::recordReads(std::vector<JSON> citations) {
    return recordReadsOn(shared_from_this(), std::move(citations));
}
Task<void> WorkerSupervisor::addFolder(FolderGrant grant, std::string account) {
    return addFolderOn(shared_from_this(), std::move(grant), std::move(account));
}

// states_ is keyed by source id, so the order for display is made anew on each call.
std::vector<FolderState> WorkerSupervisor::sortedFolders() const {
    std::vector<FolderState> list;
    list.reserve(states_.size());
    for (const auto& [id, state] : states_) list.push_back(state);
    return sortedByLabel(std::move(list), locale_);
}

void WorkerSupervisor::publishFolders() {
    const std::vector<FolderState> list = sortedFolders();
    for (const auto& [id, handler] : folderObservers_) handler(list);
}

Task<std::vector<FolderState>> WorkerSupervisor::foldersOn(Self self) {
    co_await self->strand_.enter();
    co_return self->sortedFolders();
}

// The handler gets the present list once before it is registered. There is no wait between the two
// steps, so no change can slip in between and be missed.
Task<UUID> WorkerSupervisor::observeFoldersOn(Self self, std::function<void(std::vector<FolderState>)> handler) {
    co_await self->strand_.enter();
    const UUID id = UUID::random();
    handler(self->sortedFolders());
    self->folderObservers_.emplace(id, std::move(handler));
    co_return id;
}

Task<void> WorkerSupervisor::stopObservingFoldersOn(Self self, UUID id) {
    co_await self->strand_.enter();
    self->folderObservers_.erase(id);
}

Task<void> WorkerSupervisor::addFolderOn(Self self, FolderGrant grant, std::string account) {
    co_await self->strand_.enter();
    self->addState(grant, account);
}

// The store for the account is set up first because the read queued below records its snapshot
// there. Adding an id again replaces its state with a fresh one.
void WorkerSupervisor::addState(const FolderGrant& grant, const std::string& account) {
    ensureIndexStore(account);
    states_.insert_or_assign(grant.id, FolderState::of(grant));
    enqueueIndex(grant.id);  // tells the observers
}

// An id stands in the queue at most once, but it may be queued while its read is running; it is
// then read again after that one. claimWanted_ is set before the signal, so that whoever the
// signal wakes finds it set.
void WorkerSupervisor::enqueueIndex(const std::string& sourceID) {
    if (std::find(indexQueue_.begin(), indexQueue_.end(), sourceID) == indexQueue_.end())
        indexQueue_.push_back(sourceID);
    publishFolders();
    claimWanted_ = true;
    signal(std::nullopt);
}

// Starts queued reads while both limits allow it: configuration_.indexes for reads alone and
// configuration_.workers for all workers together. An id whose read is still running is passed
// over and does not block those behind it. With the queue A, B and A being read, B starts and the
// queue is left as A.
void WorkerSupervisor::startQueuedIndexes(const std::string& account, std::uint64_t generation) {
    std::vector<std::string> aside;
    while (static_cast<int>(indexing_.size()) < configuration_.indexes) {
        if (workersRunning() >= configuration_.workers || indexQueue_.empty()) break;
        std::string id = indexQueue_.front();
        indexQueue_.erase(indexQueue_.begin());
        if (indexing_.contains(id)) {
            aside.push_back(std::move(id));
        } else {
            startIndex(id, account, generation);
        }
    }
    // The ids passed over go back to the front in their old order, so they keep their turn.
    indexQueue_.insert(indexQueue_.begin(), aside.begin(), aside.end());
}

// Does nothing for an id without a state or with a read already running, so one folder never has
// two entries in indexing_. The caller has taken the id out of the queue by then.
void WorkerSupervisor::startIndex(const std::string& sourceID, const std::string& account, std::uint64_t generation) {
    auto state = states_.find(sourceID);
    if (state == states_.end() || indexing_.contains(sourceID)) return;
    state->second.phase = FolderState::Counting{};
    publishFolders();
    const FolderGrant grant = grantOf(state->second);
    // Recorded before the task can run, so that its ending finds its entry.
    IndexRun& run = indexing_[sourceID];
    run.task = spawn(strand_, runIndex(shared_from_this(), grant, account, generation));
}

// Carries one read from start to end: readFolder gives the outcome, finishIndex shows it and
// resumes those who wait, and then the entry is removed and the loop is signalled so that the free
// place can be used.
Task<void> WorkerSupervisor::runIndex(Self self, FolderGrant grant, std::string account, std::uint64_t generation) {
    co_await self->strand_.enter();
    IndexOutcome outcome = co_await readFolder(self, grant, account, generation);
    self->finishIndex(grant.id, outcome);
    std::shared_ptr<WorkerProcess> worker;
    // The run's entry holds the worker, so the pointer is copied out before the entry is erased.
    if (auto run = self->indexing_.find(grant.id); run != self->indexing_.end()) worker = run->second.process;
    self->indexing_.erase(grant.id);
    // A stop applies to this read alone. If the mark stayed, the next read of the folder would be
    // killed as soon as its worker was launched.
    self->stopped_.erase(grant.id);
    self->claimWanted_ = true;
    self->signal(std::nullopt);
    // After a failure readFolder has already killed the worker. After a success it gets up to 5
    // seconds to end by itself, and its place in indexing_ is free during that wait.
    if (worker && outcome.info) {
        co_await worker->waitForExit(5.0);
        worker->kill();
    }
}

// Launches a worker, sends it one index packet and handles its messages until one ends the read:
// "index" updates the progress, "indexed" brings the snapshot, "error" brings a code, and any
// other type counts as a broken exchange. Failures of the exchange come back as an outcome with a
// code, so runIndex can go on to its tidying.
Task<WorkerSupervisor::IndexOutcome> WorkerSupervisor::readFolder(Self self, FolderGrant grant, std::string account,
                                                                  std::uint64_t generation) {
    const std::filesystem::path folder = self->accountFolder(account);
    // Taken before the worker starts, so the estimate of the time left includes the preparation.
    const ContinuousTime started = self->now();
    std::shared_ptr<WorkerProcess> worker;
    std::exception_ptr failure;
    try {  // the whole exchange with the worker fails as one: whatever ended it, the worker is killed below
        const std::string key = co_await self->registry_->journalKey(account, generation);
        co_await offload(self->blocking(), [folder] { createPrivateDirectory(folder, PrivateParents::yes); });
        worker = self->launch_(self->configuration_.command, self->protocolVersion_);
        // From here on stopIndexOn can reach the worker and kill it.
        if (auto run = self->indexing_.find(grant.id); run != self->indexing_.end()) run->second.process = worker;
        // A stop that came while the key or the folder was awaited found no process and left only
        // its mark. There is no wait between storing the process and this test, so a stop is
        // either seen here or finds the process.
        if (self->stopped_.contains(grant.id)) {
            worker->kill();
            co_return IndexOutcome{std::nullopt, "CANCELLED", std::nullopt};
        }
        co_await worker->send(
            WorkerPackets::index({account, (folder / "work.db").string(), key}, grant.id, grant.path));
        for (;;) {
            const JSON message = co_await worker->receive();
            const std::string* type = message["type"].stringRef();
            // Looked up again for each message, because the map may have changed during the wait.
            // The read goes on when the state has gone; it is just not shown.
            auto state = self->states_.find(grant.id);
            if (type != nullptr && *type == "index") {
                const auto files = whole(message["files"]);
                const auto total = whole(message["total"]);
                if (state != self->states_.end()) {
                    if (message["stage"] == JSON("reading") && files && total) {
                        state->second.phase = FolderState::Reading{*files, *total};
                        const double elapsed = std::chrono::duration<double>(self->now() - started).count();
                        // After 10 s with 100 of 1100 files read, 1000 remain, which gives 10 ×
                        // 1000 / 100 = 100 s. When no estimate can be made, the last one stays.
                        if (auto left = secondsLeft(elapsed, *files, *total)) state->second.secondsLeft = left;
                    } else {
                        state->second.phase = FolderState::Counting{};
                    }
                    self->publishFolders();
                }
                continue;
            }
            if (type != nullptr && *type == "indexed") {
                const JSON snapshot = message["snapshot"];
                const std::string* digest = snapshot["digest"].stringRef();
                const auto count = whole(snapshot["file_count"]);
                const auto bytes = whole(snapshot["bytes"]);
                // A snapshot that lacks its digest or one of its counts is treated like an unknown
                // message, so a half-filled info never reaches the state or the store.
                if (!snapshot.isObject() || snapshot.size() == 0 || digest == nullptr || !count || !bytes)
                    throw WorkerProcess::Failure(WorkerProcess::Failure::Kind::invalidPacket);
                // The time of arrival stands in until the snapshot's own time, in seconds since
                // the epoch with a fraction, replaces it: 1700000000.5 becomes 1700000000500 ms.
                FolderIndexInfo info{*digest, *count, *bytes, self->clock_.wallNow(), {}};
                if (const auto captured = snapshot["captured_at"].number())
                    info.capturedAt = TimePoint(
                        std::chrono::duration_cast<TimePoint::duration>(std::chrono::duration<double>(*captured)));
                std::shared_ptr<FolderIndexStore> store = self->indexStore_;
                if (store) {
                    const std::string id = grant.id;
                    // info is captured by reference and changed on the blocking executor. It lives
                    // in this coroutine's frame, which waits here until the work is done.
                    const bool recorded = co_await offload(self->blocking(), [store, id, &info] {
                        return store->update([&](FolderIndexStore::Map& map) {
                            // The files recorded as read belong to the folder and not to one
                            // snapshot, so they are carried over. Because info itself is changed,
                            // the state shown later has them as well.
                            if (auto previous = map.find(id); previous != map.end()) info.read = previous->second.read;
                            map.insert_or_assign(id, info);
                        });
                    });
                    // A snapshot that could not be recorded does not fail the read: the outcome
                    // below still carries it.
                    if (!recorded)
                        log::folders().notice("folders.json could not be read; the new snapshot is not recorded");
                }
                co_return IndexOutcome{info, "", std::nullopt};
            }
            if (type != nullptr && *type == "error") {
                const std::string* code = message["code"].stringRef();
                // A code that safeCode does not accept, such as "bad-code", is replaced by the
                // general one and is not shown as it came.
                std::optional<std::string> checked = code ? safeCode(*code) : std::nullopt;
                throw IndexFailure(checked.value_or("LOCAL_WORK_NEEDS_ATTENTION"), decimal(message["detail"]["files"]));
            }
            throw WorkerProcess::Failure(WorkerProcess::Failure::Kind::invalidPacket);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // There is no worker when the failure came before the launch, for example while the journal
    // key was fetched.
    if (worker) worker->kill();
    try {
        // Thrown again only to sort the failure by its type, now that the worker has been killed
        // in one place for all of them.
        std::rethrow_exception(failure);
    } catch (const IndexFailure& index) {
        // An error the worker reported itself keeps its code, even when a stop was asked for as
        // well.
        co_return IndexOutcome{std::nullopt, index.code, index.files};
    } catch (const WorkerProcess::Failure& pipe) {
        // Stopping kills the worker, which shows up here as a failure of the pipe. The mark set by
        // stopIndexOn tells this apart from a worker that ended on its own.
        if (self->stopped_.contains(grant.id)) co_return IndexOutcome{std::nullopt, "CANCELLED", std::nullopt};
        co_return IndexOutcome{std::nullopt, failureCode(pipe), std::nullopt};
    } catch (const std::exception& other) {
        if (self->stopped_.contains(grant.id)) co_return IndexOutcome{std::nullopt, "CANCELLED", std::nullopt};
        co_return IndexOutcome{std::nullopt, failureCode(other), std::nullopt};
    } catch (...) {}
    co_return IndexOutcome{std::nullopt, "LOCAL_WORK_NEEDS_ATTENTION", std::nullopt};
}

// Ends a read for the state, the observers and the waiters. It is also called for a read that was
// stopped while still queued and never had a worker.
void WorkerSupervisor::finishIndex(const std::string& sourceID, const IndexOutcome& outcome) {
    if (auto state = states_.find(sourceID); state != states_.end()) {
        if (outcome.info) {
            state->second.phase = FolderState::Indexed{};
            state->second.info = outcome.info;
        } else if (outcome.code == "CANCELLED" && state->second.info) {
            state->second.phase = FolderState::Indexed{};
        } else {
            state->second.phase = FolderState::Failed{outcome.code, outcome.files};
        }
        state->second.secondsLeft.reset();
    }
    publishFolders();
    // The list is taken out of the map before anyone is resumed, so a waiter that registers again
    // for this folder starts a new list and does not change the one being walked.
    auto waiters = indexWaiters_.extract(sourceID);
    if (!waiters.empty())
        for (auto& waiter : waiters.mapped()) waiter.resume(outcome);
}

Task<void> WorkerSupervisor::reindexOn(Self self, std::string sourceID) {
    co_await self->strand_.enter();
    auto state = self->states_.find(sourceID);
    if (state == self->states_.end()) co_return;
    // While a read is running its phase stays as it is; the new read is queued behind it.
    if (!self->indexing_.contains(sourceID)) state->second.phase = FolderState::Queued{};
    self->enqueueIndex(sourceID);
}

Task<void> WorkerSupervisor::stopIndexOn(Self self, std::string sourceID) {
    co_await self->strand_.enter();
    if (auto queued = std::find(self->indexQueue_.begin(), self->indexQueue_.end(), sourceID);
        queued != self->indexQueue_.end()) {
        self->indexQueue_.erase(queued);
        // A queued read has no task that would end it, so it is finished here; otherwise those
        // waiting for it would never be resumed.
        self->finishIndex(sourceID, IndexOutcome{std::nullopt, "CANCELLED", std::nullopt});
        co_return;
    }
    if (auto run = self->indexing_.find(sourceID); run != self->indexing_.end()) {
        // The mark is set before the kill so that the failure which follows is reported as
        // CANCELLED. With no process yet, the mark alone stops the read once its worker is
        // launched.
        self->stopped_.insert(sourceID);
        if (run->second.process) run->second.process->kill();
    }
}

// Waits until each given folder has a recorded snapshot, reading those without one in turn. The
// first failure is thrown as a WorkError with the read's code, and the folders after it are not
// started.
Task<void> WorkerSupervisor::ensureIndexedOn(Self self, std::vector<FolderGrant> grants, std::string account,
                                             std::uint64_t generation) {
    co_await self->strand_.enter();
    self->ensureIndexStore(account);
    std::shared_ptr<FolderIndexStore> store = self->indexStore_;
    // A store that cannot be loaded counts as empty, so all the given folders are read again.
    const FolderIndexStore::Map known =
        (co_await offload(self->blocking(), [store] { return store->load(); })).value_or(FolderIndexStore::Map{});
    for (const FolderGrant& grant : grants) {
        if (known.contains(grant.id)) continue;
        if (!self->states_.contains(grant.id)) {
            self->states_.emplace(grant.id, FolderState::of(grant));
            self->publishFolders();
        }
        if (!self->indexing_.contains(grant.id)) {
            // The read is started directly and does not wait for its turn, so its place in the
            // queue is removed; otherwise the folder would be read a second time.
            std::erase(self->indexQueue_, grant.id);
            self->startIndex(grant.id, account, generation);
        }
        // One read serves all callers that need the same folder: each adds its continuation to the
        // folder's list, and finishIndex resumes the whole list with the same outcome.
        const IndexOutcome outcome = co_await withContinuation<IndexOutcome>(
            [&](Continuation<IndexOutcome> resume) { self->indexWaiters_[grant.id].push_back(std::move(resume)); });
        if (!outcome.info) throw WorkError(outcome.code);
    }
}

Task<void> WorkerSupervisor::recordReadsOn(Self self, std::vector<JSON> citations) {
    co_await self->strand_.enter();
    std::shared_ptr<FolderIndexStore> store = self->indexStore_;
    if (!store || citations.empty()) co_return;
    std::vector<std::pair<std::string, std::string>> reads;  // source id, short digest
    for (const JSON& citation : citations) {
        const std::string* source = citation["source_id"].stringRef();
        const std::string* path = citation["path"].stringRef();
        // Paths are kept as short digests, in a set, so a file cited twice counts once. Citations
        // without a text source or path are passed over.
        if (source != nullptr && path != nullptr) reads.emplace_back(*source, shortDigest(*path));
    }
    std::set<std::string> known;
    const bool recorded = co_await offload(self->blocking(), [store, &reads, &known] {
        return store->update([&](FolderIndexStore::Map& map) {
            for (const auto& [source, digest] : reads) {
                auto entry = map.find(source);
                // A source without a recorded snapshot has no entry to add to. known collects the
                // others for the step after the store.
                if (entry == map.end()) continue;
                entry->second.read.insert(digest);
                known.insert(source);
            }
        });
    });
    if (!recorded) {
        log::folders().notice("folders.json could not be read; the files read are not recorded");
        co_return;
    }
    // The states in memory follow only after the store was updated, and only for sources it holds,
    // so that what is shown agrees with folders.json.
    for (const auto& [source, digest] : reads) {
        if (!known.contains(source)) continue;
        auto state = self->states_.find(source);
        if (state != self->states_.end() && state->second.info) state->second.info->read.insert(digest);
    }
    self->publishFolders();
}

}  // namespace orvan
