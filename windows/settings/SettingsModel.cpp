/*
 * Keeps a copy of one account's data in step with the store and the platform. The store's
 * generation number tells accounts apart: each coroutine that fetches or saves notes it at the
 * start and compares it after waiting, so an answer for a former account changes nothing here.
 * Loads go through loadInto and storing, which write a member and announce it only when it
 * differs. refreshAccess runs its loads side by side and then asks for the wallet, because the
 * access record names the payer.
 */
#include "windows/settings/SettingsModel.h"

#include <utility>

#include "base/UUID.h"
#include "base/async/Attempt.h"
#include "base/async/Cancellation.h"
#include "base/async/WhenAll.h"

namespace orvan {

SettingsModel::SettingsModel(Options options) : options_(std::move(options)) {
    if (!options_.newKey) options_.newKey = [] { return UUID::random().lowercase(); };
    // Read before observing, so that a first notice for the same account only announces and clears
    // nothing.
    generation_ = options_.store.generation();
    storeChanges_ = options_.store.changes().observe([this] { storeChanged(); });
}

// storeChanges_ is declared last and so destroyed first, while the members that storeChanged
// touches still exist.
SettingsModel::~SettingsModel() = default;

// The store's settings changed, or it moved on to another account: then everything of the former one goes.
void SettingsModel::storeChanged() {
    // All values go before the single notice below, so observers never see two accounts mixed.
    // loading_ stays as it is, because loads still running take their own count off when they end.
    if (options_.store.generation() != generation_) {
        generation_ = options_.store.generation();
        me_.reset();
        access_.reset();
        wallet_.reset();
        devices_.clear();
        problem_.reset();
    }
    changes_.notify();
}

void SettingsModel::setProblem(std::optional<std::string> problem) {
    // Clearing a problem that is already empty therefore announces nothing.
    if (problem_ == problem) return;
    problem_ = std::move(problem);
    changes_.notify();
}

// Each load writes its value only while the account it began for is still the signed-in one; a failed load
// keeps the value held.
template <class T, class Store>
static Task<void> loadInto(Task<T> call, const std::uint64_t& current, std::uint64_t generation, Store store) {
    // `current` refers to the model's live generation_ while `generation` is a copy: a load begun
    // at 4 that ends after the store moved to 5 compares 5 with 4 and is dropped. The model must
    // outlive the load, since the reference is read after the wait.
    Attempt<T> loaded = co_await attemptUnlessCancelled(std::move(call));
    if (loaded.value && current == generation) store(std::move(*loaded.value));
}

namespace {

// Counts a load as running for as long as it lives.
struct Loading {
    // A count rather than a flag: with reload and refreshAccess overlapping it is 2, and loading()
    // stays true until both have ended. Copying is deleted because a copy would take one start off
    // twice.
    int& count;
    explicit Loading(int& running) : count(running) { ++count; }
    ~Loading() { --count; }
    Loading(const Loading&) = delete;
    Loading& operator=(const Loading&) = delete;
};

}  // namespace

// Stores a loaded value in `slot`, announcing it when it differs from the value held.
template <class T>
static auto storing(T& slot, Observable& changes) {
    // For an optional member T is the optional itself, so a first value differs from the empty
    // slot and is announced.
    return [&slot, &changes](T value) {
        if (slot == value) return;
        slot = std::move(value);
        changes.notify();
    };
}

std::optional<std::string> SettingsModel::model(const std::string& purpose) const {
    const std::optional<OrvanBackend::Settings::ModelChoice> choice = options_.store.modelChoice(purpose);
    if (!choice) return std::nullopt;
    if (choice->reason == "unavailable") return choice->choice;
    return choice->resolved;
}

Task<void> SettingsModel::reload() {
    const std::uint64_t generation = generation_;
    const Loading running{loading_};
    const std::optional<std::string> token = co_await options_.account.deviceToken();
    // The account can change while the token is awaited; that token would then load the former
    // account's settings.
    if (generation != generation_ || !token) co_return;
    co_await options_.store.load(*token);
}

Task<void> SettingsModel::refreshAccess() {
    const std::uint64_t generation = generation_;
    setProblem(std::nullopt);
    const Loading running{loading_};

    const std::optional<std::string> token = co_await options_.account.deviceToken();
    if (generation != generation_) co_return;
    const std::optional<PlatformAccountAPI> api = options_.platform();
    // Holds four loads with both a token and a platform client, two with only one of them, and
    // none with neither.
    std::vector<Task<void>> loads;
    const OrvanBackend& backend = options_.account.backend();
    if (token) {
        loads.push_back(options_.store.load(*token));
        loads.push_back(loadInto(backend.me(*token), generation_, generation, storing(me_, changes_)));
    }
    if (api) {
        loads.push_back(loadInto(api->access(), generation_, generation, storing(access_, changes_)));
        loads.push_back(loadInto(api->devices(), generation_, generation, storing(devices_, changes_)));
    }
    co_await whenAll(std::move(loads));
    // access_ may come from an earlier refresh here, since a failed load keeps it.
    if (generation != generation_ || !access_) co_return;

    const std::optional<PlatformAccount::Access::Account> payer = access_->payer();
    if (!payer || payer->kind != "personal") co_return;
    // Starts empty and is filled only by a successful load, so a failure ends in wallet_ being
    // none instead of an old balance.
    std::optional<PlatformAccount::Wallet> wallet;
    if (api) {
        co_await loadInto(api->wallet(payer->accountID), generation_, generation,
                          [&wallet](PlatformAccount::Wallet value) { wallet = std::move(value); });
    }
    if (generation != generation_ || wallet_ == wallet) co_return;
    wallet_ = std::move(wallet);
    changes_.notify();
}

Task<void> SettingsModel::renameThisMac(std::string name) {
    const std::optional<CachedSession> session = options_.account.session();
    if (!session || !session->deviceID || name.empty()) co_return;
    const std::optional<PlatformAccountAPI> api = options_.platform();
    if (!api) co_return;
    const std::uint64_t generation = generation_;
    // newKey runs once per call, so trying again after a failure sends another key.
    if (!(co_await attemptUnlessCancelled(
              api->rename(*session->deviceID, kDevicePlatform, std::move(name), options_.newKey())))
             .succeeded()) {
        if (generation == generation_) setProblem(kRenameProblem);
        co_return;
    }
    // The new name is shown by loading the list again; the held devices are not edited here.
    co_await loadInto(api->devices(), generation_, generation, storing(devices_, changes_));
}

TimeSaved::Counts SettingsModel::estimates() const {
    const std::optional<OrvanBackend::Settings>& settings = options_.store.settings();
    if (!settings || !settings->timeSaved) return {};
    return settings->timeSaved->estimates;
}

Task<void> SettingsModel::saveEstimates(TimeSaved::Counts estimates) {
    if (!options_.store.settings()) co_return;
    const std::uint64_t generation = generation_;
    const std::optional<std::string> token = co_await options_.account.deviceToken();
    // The settings are tested again because the store may have dropped them during the wait.
    if (!token || generation != generation_ || !options_.store.settings()) co_return;
    const AccountSettingsStore::Saved saved = co_await options_.store.setEstimates(std::move(estimates), *token);
    if (generation != generation_) co_return;
    // Any other result leaves the problem text as it was.
    if (saved == AccountSettingsStore::Saved::refused) setProblem(kEstimatesProblem);
    if (saved == AccountSettingsStore::Saved::conflict) setProblem(kEstimatesConflict);
}

}  // namespace orvan
