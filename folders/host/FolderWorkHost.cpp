/*
 * Makes a WorkerSupervisor on demand and drives it from sign-in, sign-out and the two folder
 * settings. Sign-in raises the session's generation and spawns a task that copies the account's
 * token and device id into the shared session, makes the supervisor, starts it if needed and wakes
 * it. Folder lists and progress come back through observers, which post to the main executor and
 * check a shared alive flag there before they touch the host. Spawned work lives in one task
 * scope, which must be closed before the supervisor is ended.
 */
#include "folders/host/FolderWorkHost.h"

#include <algorithm>

#include "base/Time.h"
#include "base/async/RunLoop.h"
#include "os/defaults/UserDefaults.h"
#include "os/log/Log.h"

namespace orvan {

// The value is copied out under the session's mutex, so a request keeps its own token while a
// sign-out clears the stored one.
Task<std::optional<std::string>> AppNativeSession::token() {
    co_return withState([](State& s) { return s.token; });
}

Task<std::optional<std::string>> AppNativeSession::device() {
    co_return withState([](State& s) { return s.device; });
}

Task<std::uint64_t> AppNativeSession::generation() { co_return currentGeneration(); }

namespace {

// The co_return is never reached, but it makes this a coroutine: the error travels in the task to
// whoever awaits it instead of leaving the call to attach.
Task<std::optional<JSON>> unavailable() {
    throw CanvasHostError("LOCAL_EXECUTION_UNAVAILABLE");
    co_return std::nullopt;
}

}  // namespace

// The scope reads the member, not the parameter, which has been moved from by then. This relies on
// environment_ being declared before tasks_.
FolderWorkHost::FolderWorkHost(Environment environment)
    : environment_(std::move(environment)), tasks_(environment_.main ? *environment_.main : RunLoop::main()) {}

// Callbacks already posted hold a raw pointer to the host; the flag turns them into no-ops. The
// progress store is shared and may outlive the host, so its observer is removed as well.
FolderWorkHost::~FolderWorkHost() {
    *alive_ = false;
    if (progressObserver_) progress_->stopObserving(*progressObserver_);
}

// Only a stored boolean false switches reading off; without defaults, without a value or with a
// value of another type it is on.
bool FolderWorkHost::readFoldersEnabled() const {
    if (!environment_.defaults) return true;
    const std::optional<DefaultsValue> value = environment_.defaults->value(kReadFoldersKey);
    if (value && value->type() == DefaultsValue::Type::boolean) return *value->boolValue();
    return true;
}

// A stored integer is held within 1 to 4, so 0 gives 1 and 9 gives 4. Anything else gives 2.
int FolderWorkHost::folderQuestionsAllowed() const {
    if (!environment_.defaults) return 2;
    const std::optional<DefaultsValue> value = environment_.defaults->value(kFolderQuestionsKey);
    if (value && value->type() == DefaultsValue::Type::integer)
        return static_cast<int>(std::clamp<std::int64_t>(*value->integer(), 1, 4));
    return 2;
}

// Returns the existing supervisor or tries to make one; null means that folder work cannot run
// now. A failed try is not remembered, so the next call checks everything again.
std::shared_ptr<WorkerSupervisor> FolderWorkHost::makeSupervisor() {
    if (supervisor_) return supervisor_;
    std::optional<WorkerCommand> command;
    if (environment_.developmentWorker) {
        command = WorkerCommand::development(*environment_.developmentWorker);
    } else if (environment_.resources) {
        command = WorkerCommand::bundled(*environment_.resources);
    }
    if (!command) {
        log::folders().notice("No folder worker in this build: folder questions wait for a computer that has one.");
        return nullptr;
    }
    std::shared_ptr<SecretStore> secrets = environment_.secrets ? environment_.secrets() : nullptr;
    if (!secrets || !secrets->lasting()) {
        // A journal key kept in memory would be new at every start, and results sealed under the old one lost.
        if (!toldNoKeychain_) {
            log::folders().notice("folder work is off: no lasting secret store (%{public}s)",
                                  std::string("KEYCHAIN_UNAVAILABLE"));
            // Each sign-in and each attach comes through here again, so the notice is written only
            // the first time.
            toldNoKeychain_ = true;
        }
        return nullptr;
    }
    // The number of questions is read once, here. A later change of the setting reaches the
    // workers only through a new supervisor, which is why folderQuestionsChanged drops the old
    // one.
    SupervisorConfiguration configuration{.command = *command,
                                          .directory = environment_.applicationSupport / "Orvan" / "Folders",
                                          .origin = environment_.origin,
                                          .platformURL = environment_.platformURL,
                                          .platformToken = environment_.platformToken,
                                          .workers = 4,
                                          .steps = folderQuestionsAllowed(),
                                          .indexes = 2};
    supervisor_ =
        WorkerSupervisor::create(NativeClient(environment_.origin, environment_.transport, session_),
                                 std::move(secrets), std::move(configuration), progress_, environment_.services);
    // The progress store belongs to the host and is passed to each supervisor in turn, so one
    // observer serves them all.
    if (!progressObserver_) {
        // The runs publish at every display tick each; the page hears of them at most once a tick, with the
        // newest state: a publication while a hand-off is pending joins it.
        std::weak_ptr<bool> alive = alive_;
        Executor* main = environment_.main ? environment_.main : &RunLoop::main();
        ExecutorRef target = main->ref();
        Clock* clock = &environment_.services.clock.get();
        std::shared_ptr<ProgressPacing> pacing = pacing_;
        auto handOff = [this, alive, target, clock, pacing]() mutable {
            target.post([this, alive, clock, pacing] {
                {
                    // Pending is cleared before the page is told, so progress published during the
                    // callback starts a new hand-off and is not lost. The lock ends before the
                    // callback, because such a publication takes the same mutex.
                    std::lock_guard lock(pacing->mutex);
                    pacing->pending = false;
                    pacing->last = clock->monotonicNow();
                }
                auto living = alive.lock();
                if (living && *living && onProgress) onProgress(session_->currentGeneration());
            });
        };
        progressObserver_ = progress_->observe([clock, pacing, handOff]() mutable {
            Duration wait{0};
            {
                std::lock_guard lock(pacing->mutex);
                if (pacing->pending) return;
                pacing->pending = true;
                // Waits out the rest of the tick: if the page last heard at 100 ms, a publication
                // at 120 ms waits 30 ms, and one at 170 ms goes at once. The first ever has no
                // last time and does not wait.
                if (pacing->last) wait = std::max(Duration{0}, *pacing->last + kDisplayTick - clock->monotonicNow());
            }
            if (wait == Duration{0}) {
                handOff();
            } else {
                clock->schedule(wait, handOff, ClockKind::monotonic);
            }
        });
    }
    return supervisor_;
}

void FolderWorkHost::start() {
    // The generation rises even when reading is off, so progress is asked for under the new
    // session's number from here on.
    session_->withState([](AppNativeSession::State& s) { ++s.generation; });
    if (!readFoldersEnabled()) return;
    tasks_.spawn(begin(nullptr));
}

Task<void> FolderWorkHost::begin(std::shared_ptr<WorkerSupervisor>) {
    if (environment_.account) {
        auto [token, device] = co_await environment_.account();
        session_->withState([&](AppNativeSession::State& s) {
            s.token = token;
            s.device = device;
        });
    }
    // The local pointer keeps this supervisor alive across the waits below, even if a settings
    // change resets the member meanwhile.
    std::shared_ptr<WorkerSupervisor> supervisor = makeSupervisor();
    if (!supervisor) co_return;
    co_await supervisor->sessionChanged();
    // After a sign-out and a new sign-in the supervisor is still started, so only the session
    // change and the wake are repeated.
    if (!started_) {
        started_ = co_await supervisor->start();
        if (!started_) log::folders().notice("Another Orvan holds this computer's folder work.");
        std::weak_ptr<bool> alive = alive_;
        ExecutorRef target = (environment_.main ? environment_.main : &RunLoop::main())->ref();
        // The list is moved to the main executor before the host stores it, so folders_ and
        // onFolders are not touched from the supervisor's side.
        folderObserver_ =
            co_await supervisor->observeFolders([this, alive, target](std::vector<FolderState> list) mutable {
                target.post([this, alive, list = std::move(list)] {
                    auto living = alive.lock();
                    if (!living || !*living) return;
                    folders_ = list;
                    if (onFolders) onFolders(folders_);
                });
            });
    }
    co_await supervisor->wake();
}

// The supervisor is neither stopped nor dropped, only told of the changed session, and started_
// stays true. The pages get an empty list at once, without waiting for it.
void FolderWorkHost::stop() {
    session_->withState([](AppNativeSession::State& s) {
        s.token.reset();
        ++s.generation;
    });
    folders_.clear();
    if (onFolders) onFolders(folders_);
    if (std::shared_ptr<WorkerSupervisor> supervisor = supervisor_) tasks_.spawn(supervisor->sessionChanged());
}

namespace {

// Holds the supervisor by value, so the task does not need the host; without a supervisor it ends
// at once.
Task<void> endOf(std::shared_ptr<WorkerSupervisor> supervisor) {
    if (supervisor) co_await supervisor->end();
}

}  // namespace

// Not a coroutine itself: the scope is closed and the flag cleared during the call, before the
// returned task is awaited.
Task<void> FolderWorkHost::end() {
    // A start still on its way would start the supervisor's loop after this: it ends first.
    tasks_.close();
    started_ = false;
    return endOf(supervisor_);
}

// Switching on starts only when signed in. Switching off stops the supervisor but keeps the
// object, and clearing started_ lets the next start run it again.
void FolderWorkHost::readFoldersChanged() {
    if (readFoldersEnabled()) {
        if (environment_.signedIn && environment_.signedIn()) start();
        return;
    }
    std::shared_ptr<WorkerSupervisor> supervisor = supervisor_;
    if (!supervisor) return;
    // The observer goes with the id, so that switching on again leaves one observer, not two.
    const std::optional<UUID> observer = folderObserver_;
    started_ = false;
    folderObserver_.reset();
    // The lambda captures nothing and takes both values as parameters, because a coroutine copies
    // its parameters into its frame, while captures would die with the temporary lambda.
    tasks_.spawn([](std::shared_ptr<WorkerSupervisor> supervisor, std::optional<UUID> observer) -> Task<void> {
        co_await supervisor->stop();
        if (observer) co_await supervisor->stopObservingFolders(*observer);
    }(supervisor, observer));
}

void FolderWorkHost::folderQuestionsChanged() {
    std::shared_ptr<WorkerSupervisor> dropped = supervisor_;
    if (!dropped) return;
    if (folderObserver_) tasks_.spawn(dropped->stopObservingFolders(*folderObserver_));
    // With the member empty, the next makeSupervisor builds a new one and reads the new setting.
    // Without a supervisor there is nothing to do, since the first one made will read it anyway.
    supervisor_.reset();
    started_ = false;
    folderObserver_.reset();
    tasks_.spawn(restart(std::move(dropped)));
}

Task<void> FolderWorkHost::restart(std::shared_ptr<WorkerSupervisor> dropped) {
    co_await dropped->stop();
    // Asked only after the stop has finished, since the account may have signed out during the
    // wait.
    if (environment_.signedIn && environment_.signedIn()) start();
}

// Does not make a supervisor: without one, this and the two index calls below return a task that
// simply ends, while attach makes one.
Task<void> FolderWorkHost::wake() {
    if (std::shared_ptr<WorkerSupervisor> supervisor = supervisor_) return supervisor->wake();
    return []() -> Task<void> { co_return; }();
}

Task<std::optional<JSON>> FolderWorkHost::attach(FolderTarget target, FolderPicker pick) {
    // The supervisor is made at the call, while the host surely lives; the task holds only the supervisor.
    if (std::shared_ptr<WorkerSupervisor> supervisor = makeSupervisor())
        return supervisor->attach(std::move(target), std::move(pick));
    return unavailable();
}

Task<void> FolderWorkHost::reindex(std::string sourceID) {
    if (std::shared_ptr<WorkerSupervisor> supervisor = supervisor_) return supervisor->reindex(std::move(sourceID));
    return []() -> Task<void> { co_return; }();
}

Task<void> FolderWorkHost::stopIndex(std::string sourceID) {
    if (std::shared_ptr<WorkerSupervisor> supervisor = supervisor_) return supervisor->stopIndex(std::move(sourceID));
    return []() -> Task<void> { co_return; }();
}

// A state that is not an object becomes an empty one, so callers can look up keys without checking
// first.
JSON FolderWorkHost::progressJSON() {
    JSON state = progress_->state(session_->currentGeneration());
    return state.isObject() ? state : JSON::object();
}

bool FolderWorkHost::runningWork() {
    const JSON previews = progressJSON()["previews"];
    return previews.isArray() && previews.size() > 0;
}

// The phase decides which extra keys appear: files and total while reading, a code after a
// failure. The time left and the facts of the index do not depend on it, so a failed folder can
// still show when it was indexed.
JSON FolderWorkHost::folderStatesJSON(const FolderState& state) {
    JSON page = JSON::object({{"source_id", state.sourceID}, {"label", state.label}, {"path", state.path}});
    page.set("phase", std::string(phaseName(state.phase)));
    if (const auto* reading = std::get_if<FolderState::Reading>(&state.phase)) {
        page.set("files", reading->files);
        page.set("total", reading->total);
    } else if (const auto* failed = std::get_if<FolderState::Failed>(&state.phase)) {
        page.set("code", failed->code);
        if (failed->files) page.set("about_files", *failed->files);
    }
    if (state.secondsLeft) page.set("seconds_left", *state.secondsLeft);
    if (state.info) {
        // Fractions of a second are cut off before formatting.
        page.set("indexed_at",
                 formatRFC3339(std::chrono::time_point_cast<std::chrono::seconds>(state.info->capturedAt)));
        page.set("file_count", state.info->fileCount);
        page.set("read", static_cast<std::int64_t>(state.info->read.size()));
    }
    return page;
}

}  // namespace orvan
