/*
 * Keeps the model library, a problem text and a loading flag for the signed-in account, and passes
 * the settings through from the shared store. Each operation notes the generation before its first
 * wait and compares it after every wait, so work begun for a former account ends without changing
 * anything here. Changes of the store and of the own fields reach observers through the same
 * notification.
 */
#include "chat/answers/AccountModelSettings.h"

#include "base/async/Attempt.h"
#include "base/async/WhenAll.h"
#include "chat/answers/ModelPickerStore.h"
#include "core/service/OrvanBackend.h"

namespace orvan {

AccountModelSettings::AccountModelSettings(Options options) : options_(std::move(options)) {
    // Taken before observing, so that the first change for the same account is not mistaken for a
    // switch of accounts.
    generation_ = options_.store.generation();
    storeChanges_ = options_.store.changes().observe([this] { storeChanged(); });
}

AccountModelSettings::~AccountModelSettings() = default;

// The store's settings changed, or it moved on to another account: then everything of the former one goes.
void AccountModelSettings::storeChanged() {
    if (options_.store.generation() != generation_) {
        generation_ = options_.store.generation();
        models_.clear();
        problem_.reset();
        // The former account's load sees a different generation and leaves this flag alone, so it
        // must be reset here; otherwise refreshAccess would keep returning early.
        loading_ = false;
    }
    changes_.notify();
}

void AccountModelSettings::setProblem(std::optional<std::string> problem) {
    // An unchanged problem causes no notification.
    if (problem_ == problem) return;
    problem_ = std::move(problem);
    changes_.notify();
}

// The client is taken by value so that it lives in the coroutine while the request runs. A failed
// load leaves the earlier library in place.
Task<void> AccountModelSettings::loadModels(PlatformAccountAPI api, std::uint64_t generation) {
    std::optional<std::vector<PlatformAccount::Model>> models =
        (co_await attemptUnlessCancelled(api.models({}, {}))).value;
    if (!models || generation != generation_) co_return;
    models_ = std::move(*models);
    changes_.notify();
}

Task<void> AccountModelSettings::refreshAccess() {
    if (loading_) co_return;
    const std::uint64_t generation = generation_;
    loading_ = true;
    changes_.notify();
    std::optional<std::string> token;
    try {  // a catch of its own: a cancellation also ends the loading
        token = co_await options_.account.deviceToken();
    } catch (const CancellationError&) {
        if (generation == generation_) loading_ = false;
        // The flag is reset only if it still belongs to this account, since a newer load may have
        // set it. Other exceptions end up as a missing token below.
        throw;
    } catch (const std::exception&) {}
    if (generation != generation_) co_return;
    if (!token) {
        loading_ = false;
        changes_.notify();
        co_return;
    }
    setProblem(std::nullopt);
    std::vector<Task<void>> loads;
    loads.push_back(options_.store.load(*token));
    if (auto api = options_.platform ? options_.platform() : std::nullopt) {
        loads.push_back(loadModels(std::move(*api), generation));
    }
    try {  // a catch of its own: a cancellation also ends the loading
        co_await whenAll(std::move(loads));
    } catch (const CancellationError&) {
        if (generation == generation_) loading_ = false;
        throw;
    }
    if (generation != generation_) co_return;
    loading_ = false;
    changes_.notify();
}

Task<void> AccountModelSettings::setModelChoice(std::string purpose, std::optional<std::string> model) {
    const std::optional<OrvanBackend::Settings>& settings = options_.store.settings();
    if (!settings) co_return;
    const std::uint64_t generation = generation_;
    // Copied before waiting: settings refers to the store's own value, which may change meanwhile.
    // The save must name the revision the user was looking at.
    const std::int64_t revision = settings->revision;
    const std::optional<std::string> token = co_await options_.account.deviceToken();
    if (!token || generation != generation_) co_return;
    const AccountSettingsStore::Saved saved =
        co_await options_.store.chooseModel(std::move(purpose), std::move(model), revision, *token);
    if (generation != generation_) co_return;
    if (saved == AccountSettingsStore::Saved::refused) setProblem(saveProblem);
    if (saved == AccountSettingsStore::Saved::conflict) setProblem(conflictProblem);
}

Task<void> AccountModelSettings::setShown(PlatformAccount::Model model, bool shown) {
    const std::uint64_t generation = generation_;
    auto api = options_.platform ? options_.platform() : std::nullopt;
    if (!api) co_return;
    if (!(co_await attemptUnlessCancelled(sendModelVisibility(*api, model.id, shown))).succeeded()) {
        // Neither the library nor the picker is loaded again after a failure.
        if (generation == generation_) setProblem(visibilityProblem);
        co_return;
    }
    if (generation != generation_) co_return;
    co_await loadModels(std::move(*api), generation);
    if (generation == generation_ && options_.reloadPicker) co_await options_.reloadPicker();
}

}  // namespace orvan
