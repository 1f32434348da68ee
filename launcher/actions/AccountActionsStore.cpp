/*
 * Keeps the account's list of actions in memory, backed by a cache file and the backend, and
 * carries out changes to it. Public methods hand a shared State to coroutines, which can therefore
 * finish after the store is gone. A load publishes the cached list first, then the backend's,
 * caches that and moves switches held by the launcher to the account. Saving, resetting,
 * duplicating and removing reload the list afterwards; the on/off switch updates it in place. The
 * store's reset and destructor raise a generation number, which a load compares after its waits so
 * that it publishes nothing once either has run.
 */
#include "launcher/actions/AccountActionsStore.h"

#include <cstdio>
#include <future>
#include <mutex>
#include <set>

#include "base/Files.h"
#include "base/Json.h"
#include "base/async/Attempt.h"
#include "base/async/BlockingExecutor.h"
#include "base/async/Offload.h"
#include "base/async/SharedTask.h"
#include "base/async/Spawn.h"
#include "base/async/Strand.h"
#include "core/actions/ActionProblem.h"
#include "core/actions/ActionsAPI.h"
#include "core/jobs/AccountKey.h"
#include "launcher/actions/LocalSwitches.h"

namespace orvan {

namespace {

using Caller = OrvanBackend::ActionCaller;

// Reads and decodes a cache file; none when it is missing or does not read. The parsed document is freed by
// work posted to `after`, so that the list goes back to its caller before the document's memory is released.
std::optional<std::vector<AccountAction>> readCacheFile(const std::filesystem::path& path, Executor& after) {
    // Declared outside the try so that a document that parsed but did not decode still reaches the
    // post below. The list then stays empty and the caller sees no cache.
    std::optional<nlohmann::json> json;
    std::optional<std::vector<AccountAction>> list;
    try {
        std::optional<Bytes> bytes = readFileIfExists(path, AccountActionsStore::kCacheLimit);
        if (!bytes) return std::nullopt;
        json = parseJson(*bytes);
        if (json->is_array()) list = jsonDecode<std::vector<AccountAction>>(*json);
    } catch (const std::exception&) {}
    if (json) after.post([document = std::move(*json)] {});
    return list;
}

}  // namespace

// Running coroutines each hold a shared_ptr to this. The launcher may be null. The executor is
// held by reference, so it must outlive the last of those coroutines, not only the store.
struct AccountActionsStore::State {
    State(Account a, std::filesystem::path f, AccountActionsLauncher* l, Executor& e)
        : account(std::move(a)), folder(std::move(f)), launcher(l), loop(e) {}

    Account account;
    std::filesystem::path folder;
    AccountActionsLauncher* launcher;
    Executor& loop;

    std::vector<AccountAction> actions;
    bool loaded = false;
    bool failed = false;
    // Set when a switch could not be sent; cleared by the next switch that succeeds or by a reset,
    // not by a reload.
    std::optional<std::string> problem;
    std::optional<SharedTask<void>> reading;
    // Tells a waiter whether reading is still the read it waited for. One that waited on read 1
    // and wakes after a reset and a new reload finds 2 here and leaves the new read alone.
    std::uint64_t readingID = 0;
    // Counts resets: work started before the last reset publishes nothing.
    std::uint64_t generation = 0;
    // The key of the last cache file read or written: the one reset deletes.
    std::optional<std::string> lastCacheKey;
    Observable changes;

    // Asks for the session at each call, so the key follows sign-in and sign-out. Without a
    // session a fixed key is used, so that state has a cache file name as well.
    std::string cacheKey() const {
        const std::optional<Session> session = account.session ? account.session() : std::nullopt;
        if (!session) return "signed-out";
        return accountKeyText(session->issuer, session->subject);
    }
    std::filesystem::path cacheURL(const std::string& key) const { return folder / cacheFileName(key); }

    void refreshLauncher() {
        if (launcher != nullptr) launcher->refreshActionLibrary();
    }

    // The pointer leads into actions, which a load or a reset replaces, so it must not be kept
    // across a co_await.
    AccountAction* first(const std::string& id) {
        for (AccountAction& action : actions) {
            if (action.id == id) return &action;
        }
        return nullptr;
    }
    const AccountAction* first(const std::string& id) const {
        for (const AccountAction& action : actions) {
            if (action.id == id) return &action;
        }
        return nullptr;
    }

    // Cache file work runs in call order on the runtime's blocking threads: one is kept warm while work is
    // queued, and none is held for the store while it is idle.
    std::shared_ptr<Strand> files = std::make_shared<Strand>(blockingExecutor());

    // Writes the list to the cache file of the current key.
    Task<void> writeCache(std::vector<AccountAction> list) {
        // This is a plain function, not a coroutine: the key is read and the text built at the
        // call. A change of account while the write is queued therefore cannot send this list to
        // the other account's file.
        const std::string key = cacheKey();
        lastCacheKey = key;
        nlohmann::json json = nlohmann::json::array();
        for (const AccountAction& action : list) json.push_back(action);
        // The job holds copies of the folder, path and text, so it touches no State from a
        // blocking thread.
        return landOnFiles(files, [folder = folder, path = cacheURL(key), text = json.dump()] {
            try {
                createPrivateDirectory(folder, PrivateParents::yes);
                writeFileAtomic(path, text, FileMode::privateFile);
            } catch (const std::exception&) {
                // A failed write keeps the older file; the next load writes again.
            }
        });
    }

    // Uses the same strand as the writes, so a write queued earlier lands first and cannot bring
    // the file back after the delete.
    void deleteCache(const std::string& key) {
        files->post([path = cacheURL(key)] {
            try {
                removeFileIfExists(path);
            } catch (const std::exception&) {}
        });
    }

    // Runs `work` in the files' order and resumes the caller on its own executor with the result, moved
    // back, not copied. Work that has not started when the caller is cancelled is skipped.
    template <class F>
    static Task<std::invoke_result_t<F&>> onFiles(std::shared_ptr<Strand> queue, F work) {
        co_return co_await offload(*queue, std::move(work));
    }

    // Runs `work` in the files' order and waits for it; it runs even when the caller is cancelled meanwhile.
    template <class F>
    static Task<void> landOnFiles(std::shared_ptr<Strand> queue, F work) {
        // The inner coroutine takes the work as a parameter, which its own frame stores. A capture
        // would live in the lambda object, a temporary that can be gone before the work runs.
        co_await spawn(*queue,
                       [](F fn) -> Task<void> {
                           fn();
                           co_return;
                       }(std::move(work)))
            .value();
    }
};

namespace {

using State = AccountActionsStore::State;

OrvanAPIError notAuthenticated() { return OrvanAPIError(401, "not_authenticated", false); }

// The call context of one call or series: the device token and the session's device id.
Task<std::pair<OrvanBackend, Caller>> makeCaller(std::shared_ptr<State> s) {
    // The account's callbacks may be unset, hence the tests before the calls. A missing backend or
    // token ends in the 401 error, while a missing session only leaves the device id out.
    std::optional<OrvanBackend> backend = s->account.backend ? s->account.backend() : std::nullopt;
    if (!backend || !s->account.deviceToken) throw notAuthenticated();
    std::optional<std::string> token = co_await s->account.deviceToken();
    if (!token) throw notAuthenticated();
    const std::optional<AccountActionsStore::Session> session =
        s->account.session ? s->account.session() : std::nullopt;
    co_return std::make_pair(*std::move(backend),
                             Caller{*std::move(token), session ? session->deviceID : std::nullopt});
}

// Moves what the launcher's overrides hold over to the account. A drop touches only the launcher;
// a send goes to the backend first, and a refused one does not stop the steps after it.
Task<void> moveLocalSwitches(std::shared_ptr<State> s, std::uint64_t generation) {
    if (s->launcher == nullptr) co_return;
    std::vector<AccountAction> mac;
    for (const AccountAction& action : s->actions) {
        if (action.place == ActionPlace::mac) mac.push_back(action);
    }
    const std::vector<LocalSwitches::Step> steps =
        LocalSwitches::plan(LocalSwitches::held(s->launcher->actionOverrides()), mac);
    if (steps.empty()) co_return;
    std::optional<std::pair<OrvanBackend, Caller>> call = (co_await attemptUnlessCancelled(makeCaller(s))).value;
    if (!call) co_return;
    bool changed = false;
    for (const LocalSwitches::Step& step : steps) {
        // Earlier steps may have waited on the backend. A reset meanwhile means that the account
        // this plan was made for has ended.
        if (s->generation != generation) co_return;
        if (const auto* drop = std::get_if<LocalSwitches::Drop>(&step)) {
            s->launcher->updateActionOverride(drop->id);
            continue;
        }
        const auto& send = std::get<LocalSwitches::Send>(step);
        nlohmann::json changes = nlohmann::json::object();
        // Only the parts the step carries are sent: a step with just enabled set to false sends
        // that one field and says nothing of the shortcut.
        if (send.enabled) changes["enabled"] = *send.enabled;
        if (send.shortcut) changes["shortcut"] = *send.shortcut;
        const bool accepted = (co_await attemptUnlessCancelled(
                                   call->first.setActionPreference(send.id, std::move(changes), call->second)))
                                  .succeeded();
        // The override changes only once the backend has accepted the value. After a refusal it
        // stays as it was, there for a later load to plan again.
        if (accepted && s->generation == generation) {
            s->launcher->updateActionOverride(send.local);
            changed = true;
        }
    }
    // Drops alone need no second read, as they send nothing to the backend. After an accepted send
    // the list read earlier is out of date, so it is fetched, published and cached again.
    if (!changed || s->generation != generation) co_return;
    std::optional<AccountActionList> list =
        (co_await attemptUnlessCancelled(call->first.actions(call->second, std::nullopt))).value;
    if (!list) co_return;
    if (s->generation != generation) co_return;
    s->actions = std::move(list->actions);
    s->changes.notify();
    co_await s->writeCache(s->actions);
}

// Observers can be told twice, for the cached list and for the backend's answer. With three cached
// actions and a failed backend read, actions keeps the three while loaded and failed are both
// true.
Task<void> load(std::shared_ptr<State> s) {
    const std::uint64_t generation = s->generation;
    // The cache is consulted only until something has loaded; after that it could put an older
    // list over a newer one.
    if (!s->loaded) {
        const std::string key = s->cacheKey();
        // Noted before the read starts, so that a reset during the wait knows which file to
        // delete.
        s->lastCacheKey = key;
        std::optional<std::vector<AccountAction>> cached = co_await State::onFiles(
            s->files, [path = s->cacheURL(key), files = s->files] { return readCacheFile(path, *files); });
        if (s->generation != generation) co_return;
        if (cached) {
            s->actions = std::move(*cached);
            s->loaded = true;
            s->changes.notify();
        }
    }
    std::optional<AccountActionList> list;
    try {  // two awaits that fail as one: the caller made, then the list read with it
        auto call = co_await makeCaller(s);
        list = co_await call.first.actions(call.second, std::nullopt);
    } catch (const CancellationError&) {
        throw;
    } catch (...) {}
    if (s->generation != generation) co_return;
    if (!list) {
        s->failed = true;
        // A failed read counts as loaded too, so later reloads go straight to the backend.
        s->loaded = true;
        s->changes.notify();
        co_return;
    }
    s->actions = std::move(list->actions);
    s->failed = false;
    s->loaded = true;
    s->changes.notify();
    co_await s->writeCache(s->actions);
    // A reset can come during the write, and no switches may then be sent on behalf of the ended
    // account.
    if (s->generation != generation) co_return;
    co_await moveLocalSwitches(s, generation);
}

// Starts a load or joins the one in flight. A failed load does not throw here; callers learn of it
// from failed.
Task<void> reloadShared(std::shared_ptr<State> s) {
    if (!s->reading) {
        s->reading.emplace(s->loop, load(s));
        ++s->readingID;
    }
    // A copy, because reset can empty reading while this waits.
    const SharedTask<void> task = *s->reading;
    const std::uint64_t id = s->readingID;
    try {  // a catch of its own: a shared read, whose every ending (a reset's cancellation too) is waited out
        co_await task.value();
    } catch (const CancellationError&) {
        // Ended by a reset, or this waiter was cancelled.
    } catch (...) {}
    // The first waiter to wake clears the ended read, so that the next reload starts a new one
    // instead of joining it.
    if (s->readingID == id) s->reading.reset();
}

// Content and preferences go out as two calls, content first, because the preference call needs
// the saved action's id. If the content call throws, the error passes to the caller before any
// reload.
Task<AccountAction> saveTask(std::shared_ptr<State> s, std::optional<AccountAction> existing, ActionPlace place,
                             ActionDraft draft, std::int64_t expectedRevision, std::string key) {
    auto [backend, caller] = co_await makeCaller(s);
    // Points into the parameter held in this coroutine's frame, so it stays valid across the
    // waits. Null stands for a new action.
    const AccountAction* original = existing ? &*existing : nullptr;
    nlohmann::json fields = draft.fieldChanges(original, place);
    nlohmann::json preferences = draft.preferenceChanges(original, place);
    AccountAction saved;
    // The key goes with the calls that create or copy, the expected revision only with an edit in
    // place. An editable action with no changed fields sends nothing here, and its preferences may
    // still follow.
    if (!existing) {
        saved = co_await backend.createAction(place, draft.team, std::move(fields), key, caller);
    } else if (!existing->canEdit) {
        saved = co_await backend.copyAction(existing->id, std::move(fields), key, caller);
    } else if (!fields.empty()) {
        saved = co_await backend.editAction(existing->id, expectedRevision, std::move(fields), caller);
    } else {
        saved = *existing;
    }
    AccountAction final = saved;
    std::exception_ptr refused;
    if (!preferences.empty()) {
        Attempt<AccountAction> preferred =
            co_await attemptUnlessCancelled(backend.setActionPreference(saved.id, std::move(preferences), caller));
        if (preferred.value) final = std::move(*preferred.value);
        // Held back instead of thrown at once: the content is already saved, so the list and the
        // launcher must be brought up to date first.
        refused = preferred.failure;
    }
    co_await reloadShared(s);
    s->refreshLauncher();
    if (refused) throw AccountActionsStore::SavedThenRefused(saved, refused);
    co_return final;
}

// Shows the new state at once and settles it when the backend answers. If an action passed with
// enabled true is switched off and the call fails, true is restored from the passed copy and
// problem is set; that failure is not thrown.
Task<void> setEnabledTask(std::shared_ptr<State> s, AccountAction action, bool enabled) {
    if (AccountAction* held = s->first(action.id)) {
        held->enabled = enabled;
        s->changes.notify();
    }
    std::optional<AccountAction> result;
    try {  // two awaits that fail as one: the caller made, then the switch sent with it
        auto call = co_await makeCaller(s);
        result = co_await call.first.setActionPreference(action.id, nlohmann::json{{"enabled", enabled}}, call.second);
    } catch (const CancellationError&) {
        throw;
    } catch (...) {}
    if (result) {
        // Looked up again after the wait, as a reload may have replaced the list or no longer hold
        // the action.
        if (AccountAction* held = s->first(action.id)) *held = *result;
        s->problem.reset();
    } else {
        if (AccountAction* held = s->first(action.id)) held->enabled = action.enabled;
        s->problem = std::string(AccountActionsStore::kSwitchFailed);
    }
    s->changes.notify();
    s->refreshLauncher();
}

// If the call throws, the reload and the launcher refresh are skipped and the caller gets the
// error. The void form is separate because there is no result to hold across the reload.
template <class T>
Task<T> changeThenReload(std::shared_ptr<State> s, std::function<Task<T>(const OrvanBackend&, Caller)> call) {
    auto [backend, caller] = co_await makeCaller(s);
    if constexpr (std::is_void_v<T>) {
        co_await call(backend, caller);  // `backend` outlives the call: it lives in this frame
        co_await reloadShared(s);
        s->refreshLauncher();
    } else {
        T result = co_await call(backend, caller);  // `backend` outlives the call: it lives in this frame
        co_await reloadShared(s);
        s->refreshLauncher();
        co_return result;
    }
}

// Asks the backend directly: the list is neither consulted nor updated, and errors reach the
// caller.
Task<AccountAction> fetchTask(std::shared_ptr<State> s, std::string id) {
    auto [backend, caller] = co_await makeCaller(s);
    co_return co_await backend.action(std::move(id), std::move(caller));
}

}  // namespace

// Keeps the refusal as an exception_ptr, so a handler can rethrow it with its own type.
AccountActionsStore::SavedThenRefused::SavedThenRefused(AccountAction savedAction, std::exception_ptr refusal)
    : Error("the action was saved but its preference was refused"),
      saved(std::move(savedAction)),
      cause(std::move(refusal)) {}

AccountActionsStore::AccountActionsStore(Account account, std::filesystem::path folder,
                                         AccountActionsLauncher* launcher, Executor& loop)
    : state_(std::make_shared<State>(std::move(account), std::move(folder), launcher, loop)) {}

// Running coroutines still own the State, so they do not end with the store. The new generation
// stops a load from publishing, and the cancel asks the shared read to stop.
AccountActionsStore::~AccountActionsStore() {
    ++state_->generation;
    if (state_->reading) state_->reading->cancel();
}

const std::vector<AccountAction>& AccountActionsStore::actions() const { return state_->actions; }
bool AccountActionsStore::loaded() const { return state_->loaded; }
bool AccountActionsStore::failed() const { return state_->failed; }
const std::optional<std::string>& AccountActionsStore::problem() const { return state_->problem; }
const Observable& AccountActionsStore::changes() const { return state_->changes; }

Task<void> AccountActionsStore::reload() { return reloadShared(state_); }

std::vector<AccountAction> AccountActionsStore::macActions() const {
    return ActionWords::filter(state_->actions, ActionPlace::mac);
}

std::vector<AccountAction> AccountActionsStore::meetingActions() const {
    return ActionWords::filter(state_->actions, ActionPlace::meetings);
}

std::vector<Action> AccountActionsStore::launcherActions() const {
    std::vector<Action> list;
    for (const AccountAction& action : state_->actions) {
        if (action.place == ActionPlace::mac) list.push_back(launcherAction(action));
    }
    return list;
}

std::optional<std::string> AccountActionsStore::model(const std::string& id) const {
    const AccountAction* action = state_->first(id);
    return action != nullptr ? action->model : std::nullopt;
}

// Considers mac actions only, so the id of a meeting action gives none, whereas model and
// basedOnID look through the whole list.
std::optional<std::string> AccountActionsStore::shortcut(const std::string& id) const {
    for (const AccountAction& action : state_->actions) {
        if (action.place == ActionPlace::mac && action.id == id) return action.shortcut;
    }
    return std::nullopt;
}

std::optional<std::string> AccountActionsStore::basedOnID(const std::string& id) const {
    const AccountAction* action = state_->first(id);
    if (action == nullptr || !action->basedOn) return std::nullopt;
    return action->basedOn->id;
}

// The basedOn test comes first, so a personal action based on another takes that one's id. A
// personal action p1 based on nothing gives action:p1, and an unknown id comes back unchanged.
std::string AccountActionsStore::usageKey(const std::string& id) const {
    const AccountAction* action = state_->first(id);
    if (action == nullptr) return id;
    if (action->basedOn) return action->basedOn->id;
    if (action->owner == ActionOwner::personal) return "action:" + id;
    return id;
}

// The first match in list order wins, and a disabled action matches too. The comparison is exact,
// so the argument must be in the form in which shortcuts are stored.
std::optional<std::string> AccountActionsStore::actionForShortcut(const std::string& normalForm) const {
    for (const AccountAction& action : state_->actions) {
        if (action.place == ActionPlace::mac && action.shortcut == normalForm) return action.id;
    }
    return std::nullopt;
}

Task<AccountAction> AccountActionsStore::save(std::optional<AccountAction> existing, ActionPlace place,
                                              ActionDraft draft, std::int64_t expectedRevision, std::string key) {
    return saveTask(state_, std::move(existing), place, std::move(draft), expectedRevision, std::move(key));
}

// Pass the action as it was before the switch: its enabled value is what a failure restores.
Task<void> AccountActionsStore::setEnabled(AccountAction action, bool enabled) {
    return setEnabledTask(state_, std::move(action), enabled);
}

Task<AccountAction> AccountActionsStore::resetAction(AccountAction action) {
    return changeThenReload<AccountAction>(state_, [id = action.id](const OrvanBackend& backend, Caller caller) {
        return backend.resetAction(id, std::move(caller));
    });
}

Task<AccountAction> AccountActionsStore::duplicate(AccountAction action, ActionPlace to, std::string key) {
    return changeThenReload<AccountAction>(state_,
                                           [id = action.id, to, key](const OrvanBackend& backend, Caller caller) {
                                               return backend.duplicateAction(id, to, key, std::move(caller));
                                           });
}

Task<void> AccountActionsStore::remove(AccountAction action) {
    return changeThenReload<void>(state_, [id = action.id](const OrvanBackend& backend, Caller caller) {
        return backend.deleteAction(id, std::move(caller));
    });
}

Task<AccountAction> AccountActionsStore::fetch(std::string id) { return fetchTask(state_, std::move(id)); }

// The file deletion is only queued when this returns; flushCacheFiles waits for it.
void AccountActionsStore::reset() {
    State& s = *state_;
    ++s.generation;
    if (s.reading) {
        s.reading->cancel();
        // Dropped as well as cancelled, so the next reload starts a new load instead of joining
        // the cancelled one.
        s.reading.reset();
    }
    s.actions.clear();
    s.loaded = false;
    s.failed = false;
    s.problem.reset();
    s.changes.notify();
    // The file of the account that ended: the one last read or written, not whichever account is signed in
    // by now.
    s.deleteCache(s.lastCacheKey.value_or(s.cacheKey()));
    s.lastCacheKey.reset();
}

// Posts a marker behind the file work already queued and blocks until it runs, by which time the
// earlier work has had its turn.
void AccountActionsStore::flushCacheFiles() {
    Executor::refuseBlockingWait("AccountActionsStore::flushCacheFiles");
    // The posted work holds its own share of the promise, which therefore still exists while
    // set_value finishes, even if this function has already returned.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> landed = done->get_future();
    state_->files->post([done] { done->set_value(); });
    landed.wait();
}

std::string AccountActionsStore::cacheKey() const { return state_->cacheKey(); }

std::filesystem::path AccountActionsStore::cacheURL(const std::string& key) const { return state_->cacheURL(key); }

std::string AccountActionsStore::cacheFileName(const std::string& key) {
    // Unsigned arithmetic wraps at 64 bits, so long keys are fine. The key "a" gives 5381 * 33 +
    // 97 = 177670, hence 2b606.json. Another formula would no longer find files already stored.
    std::uint64_t hash = 5381;
    for (unsigned char byte : key) hash = hash * 33 + byte;
    // A 64-bit value needs at most sixteen hex digits, plus the terminating zero.
    char text[17];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(hash));
    return std::string(text) + ".json";
}

Action launcherAction(const AccountAction& account) {
    static const std::set<std::string> visionInputs{"image", "screenshot", "clipboardImage"};
    Action action;
    action.id = account.id;
    action.title = account.name;
    action.subtitle = account.description;
    action.iconName = account.icon.value_or("sparkles");
    action.tint = account.tint ? account.tint->lightHex : std::string("accent");
    action.alias = account.code;
    // An input word that does not parse falls back to selected text instead of failing the
    // conversion.
    action.input = parseActionInput(account.input).value_or(ActionInput::selectedText);
    action.systemPrompt = account.system.value_or("");
    action.userPrompt = account.instructions;
    action.outputMode = ActionOutputMode::dialogue;
    action.assignedTabID = "quick";
    action.isEnabled = account.enabled;
    action.modelOverride = account.model;
    action.providerOverride = std::nullopt;
    action.temperature = std::nullopt;
    // Judged by the account's own input word, not by the parsed value above, so the fallback to
    // selected text has no effect on it.
    action.requiresVision = visionInputs.contains(account.input);
    action.platforms = {"macos"};
    return action;
}

}  // namespace orvan
