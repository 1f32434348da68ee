#include "chat/answers/ModelPickerStore.h"

#include <utility>

#include "base/async/Spawn.h"

namespace orvan {

Task<void> sendModelVisibility(PlatformAccountAPI api, std::string model, bool shown) {
    co_await api.setVisibility(std::move(model), !shown);
}

struct ModelPickerStore::State {
    State(Clock& c, MakeClient make, ReloadLauncherModels reload, RunLoop& l)
        : clock(c), makeClient(std::move(make)), reloadLauncherModels(std::move(reload)), loop(l) {}

    Clock& clock;
    MakeClient makeClient;
    ReloadLauncherModels reloadLauncherModels;
    RunLoop& loop;

    std::vector<ModelPicker::Entry> entries;
    std::optional<std::string> problem;
    std::optional<TaskHandle<void>> loading;
    std::uint64_t loadSerial = 0;           // which load `loading` holds
    std::uint64_t generation = 0;           // moves on at every reset: a reply of an earlier account is dropped
    std::optional<MonotonicTime> loadedAt;  // none: the distant past
    // A successful load clears `problem` only when it started after the problem was set, and not when it is
    // the reload of the very change that failed (the message would never be seen).
    std::uint64_t problemEpoch = 0;
    bool shieldNextLoad = false;
    Observable changes;
};

ModelPickerStore::ModelPickerStore(Clock& clock, MakeClient makeClient, ReloadLauncherModels reloadLauncherModels,
                                   RunLoop& loop)
    : state_(std::make_shared<State>(clock, std::move(makeClient), std::move(reloadLauncherModels), loop)) {}

ModelPickerStore::~ModelPickerStore() {
    if (state_->loading) state_->loading->cancel();
}

const std::vector<ModelPicker::Entry>& ModelPickerStore::entries() const { return state_->entries; }
const std::optional<std::string>& ModelPickerStore::problem() const { return state_->problem; }
bool ModelPickerStore::isLoading() const { return state_->loading.has_value(); }
const Observable& ModelPickerStore::changes() const { return state_->changes; }

Task<void> ModelPickerStore::load(bool force) { return loadIn(state_, force); }

Task<void> ModelPickerStore::loadIn(std::shared_ptr<State> s, bool force) {
    if (s->loading) {
        const TaskHandle<void> running = *s->loading;
        try {
            co_await running.value();
        } catch (...) {}
        co_return;
    }
    if (!force && s->loadedAt && s->clock.monotonicNow() - *s->loadedAt <= staleAfter) co_return;
    std::optional<PlatformAccountAPI> api = s->makeClient ? s->makeClient() : std::nullopt;
    if (!api) co_return;
    const std::uint64_t serial = ++s->loadSerial;
    const bool clearsProblem = !std::exchange(s->shieldNextLoad, false);
    const TaskHandle<void> handle =
        spawn(s->loop, fetch(s, std::move(*api), s->generation, clearsProblem ? s->problemEpoch : ~0ull));
    s->loading = handle;
    try {
        co_await handle.value();
    } catch (...) {}
    // A reset (and a newer load after it) may have replaced the task meanwhile: clear only our own.
    if (s->loading && s->loadSerial == serial) s->loading.reset();
}

Task<void> ModelPickerStore::fetch(std::shared_ptr<State> s, PlatformAccountAPI api, std::uint64_t generation,
                                   std::uint64_t problemEpoch) {
    std::vector<PlatformAccount::Model> models;
    try {
        models = co_await api.models({"chat"}, {});
    } catch (...) {
        co_return;  // a failed load keeps what was there; the next load after the minute retries
    }
    if (generation != s->generation) co_return;  // signed out (and maybe in again) while the reply travelled
    s->entries = ModelPicker::entries(models, s->clock.wallNow());
    s->loadedAt = s->clock.monotonicNow();
    if (problemEpoch == s->problemEpoch) s->problem.reset();
    s->changes.notify();
}

Task<void> ModelPickerStore::setShown(std::string model, bool shown) {
    return setShownIn(state_, std::move(model), shown);
}

Task<void> ModelPickerStore::setShownIn(std::shared_ptr<State> s, std::string model, bool shown) {
    std::optional<PlatformAccountAPI> api = s->makeClient ? s->makeClient() : std::nullopt;
    if (!api) co_return;
    bool sent = true;
    try {
        co_await sendModelVisibility(std::move(*api), std::move(model), shown);
    } catch (...) {
        sent = false;
    }
    if (sent) {
        if (s->problem) {
            s->problem.reset();
            s->changes.notify();
        }
    } else {
        ++s->problemEpoch;
        s->shieldNextLoad = true;
        if (s->problem != changeFailed) {
            s->problem = changeFailed;
            s->changes.notify();
        }
    }
    co_await loadIn(s, true);
    s->shieldNextLoad = false;
    if (s->reloadLauncherModels) {
        try {
            co_await s->reloadLauncherModels();
        } catch (...) {}
    }
}

void ModelPickerStore::reset() {
    ++state_->generation;
    if (state_->loading) state_->loading->cancel();
    state_->loading.reset();
    state_->loadedAt.reset();
    if (!state_->entries.empty()) {
        state_->entries.clear();
        state_->changes.notify();
    }
}

}  // namespace orvan
