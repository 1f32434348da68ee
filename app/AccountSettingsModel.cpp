/*
 * Holds what is known of the signed-in account (settings, profile, access, devices and wallet) and
 * notifies observers when it changes. Asynchronous work notes generation_ before it first waits
 * and compares it again before writing, while accountChanged() raises it, so a reply for a
 * previous account is dropped. A refresh gets the device token, runs the independent loads
 * together, then asks for the wallet, which depends on the access result. Cancellation passes
 * through to the caller, unlike other failures.
 */
#include "app/AccountSettingsModel.h"

#include <utility>

#include "base/UUID.h"
#include "base/async/Cancellation.h"
#include "base/async/WhenAll.h"

namespace orvan {

AccountSettingsModel::AccountSettingsModel(Environment environment) : environment_(std::move(environment)) {
    // Fills in a random key source when the environment supplies none, so renameThisMac() can call
    // newKey without a check.
    if (!environment_.newKey) environment_.newKey = [] { return UUID::random().lowercase(); };
    // Taken before observing, so the first notification is compared with the account present at
    // construction.
    identity_ = identity();
    accountChanges_ = environment_.changes.observe([this] { accountChanged(); });
}

AccountSettingsModel::~AccountSettingsModel() = default;

// Issuer and subject together name the account, as "issuer|subject"; no session gives nullopt.
// Signing out therefore counts as a change, while a new session for the same account does not.
std::optional<std::string> AccountSettingsModel::identity() const {
    const std::optional<CachedSession> session = environment_.account.session();
    if (!session) return std::nullopt;
    return session->issuer + "|" + session->subject;
}

void AccountSettingsModel::accountChanged() {
    std::optional<std::string> now = identity();
    if (now == identity_) return;
    identity_ = std::move(now);
    // Comparing identities alone would miss a switch away and back: from A at generation 4 to B
    // and again to A gives 6, so a load begun at 4 is still discarded.
    ++generation_;
    me_.reset();
    access_.reset();
    wallet_.reset();
    devices_.clear();
    settings_.reset();
    problem_.reset();
    changes_.notify();
}

// Pass nullopt to clear the problem. Setting the value already held notifies nobody.
void AccountSettingsModel::setProblem(std::optional<std::string> problem) {
    if (problem_ == problem) return;
    problem_ = std::move(problem);
    changes_.notify();
}

// Each load writes its value only while the account it began for is still the signed-in one; a failed load
// keeps the value held.
template <class T, class Store>
static Task<void> loadInto(Task<T> call, const std::uint64_t& current, std::uint64_t generation, Store store) {
    try {
        T value = co_await std::move(call);
        // current is a reference, so this reads the generation as it stands after the wait, while
        // generation is the copy taken when the work began.
        if (current == generation) store(std::move(value));
    } catch (const CancellationError&) {
        // Rethrown ahead of the general handler so that cancelling stops the caller too, instead
        // of passing for a load that failed.
        throw;
    } catch (const std::exception&) {}
}

// The token is taken by value so that it lives in the coroutine's own frame while the request is
// pending.
Task<void> AccountSettingsModel::loadSettings(std::string token, std::uint64_t generation) {
    co_await loadInto(environment_.account.backend().settings(std::move(token)), generation_, generation,
                      [this](OrvanBackend::Settings value) {
                          // A reload that brings an equal value is silent, so observers are not
                          // told to redraw for nothing.
                          if (settings_ == value) return;
                          settings_ = std::move(value);
                          changes_.notify();
                      });
}

Task<void> AccountSettingsModel::loadMe(std::string token, std::uint64_t generation) {
    co_await loadInto(environment_.account.backend().me(std::move(token)), generation_, generation,
                      [this](OrvanBackend::Me value) {
                          if (me_ == value) return;
                          me_ = std::move(value);
                          changes_.notify();
                      });
}

Task<void> AccountSettingsModel::loadAccess(PlatformAccountAPI api, std::uint64_t generation) {
    co_await loadInto(api.access(), generation_, generation, [this](PlatformAccount::Access value) {
        if (access_ == value) return;
        access_ = std::move(value);
        changes_.notify();
    });
}

Task<void> AccountSettingsModel::loadDevices(PlatformAccountAPI api, std::uint64_t generation) {
    co_await loadInto(api.devices(), generation_, generation, [this](std::vector<PlatformAccount::Device> value) {
        if (devices_ == value) return;
        devices_ = std::move(value);
        changes_.notify();
    });
}

Task<void> AccountSettingsModel::refreshAccess() {
    const std::uint64_t generation = generation_;
    setProblem(std::nullopt);
    ++loading_;
    // The destructor lowers the count on every way out, including early returns and exceptions. A
    // count rather than a flag lets refreshes overlap: with two running it goes from 2 to 1 to 0.
    struct Done {
        int& loading;
        ~Done() { --loading; }
    } done{loading_};

    const std::optional<std::string> token = co_await environment_.account.deviceToken();
    // The token may belong to an account that has since been left, so no load is started with it.
    if (generation != generation_) co_return;
    const std::optional<PlatformAccountAPI> api = environment_.platform();
    // Backend loads need the token and platform loads need the API, so either pair can run without
    // the other.
    std::vector<Task<void>> loads;
    if (token) {
        loads.push_back(loadSettings(*token, generation));
        loads.push_back(loadMe(*token, generation));
    }
    if (api) {
        loads.push_back(loadAccess(*api, generation));
        loads.push_back(loadDevices(*api, generation));
    }
    // All the loads must finish before the next step, because the payer is read from the access
    // value one of them stores.
    co_await whenAll(std::move(loads));
    if (generation != generation_ || !access_) co_return;

    const std::optional<PlatformAccount::Access::Account> payer = access_->payer();
    if (!payer || payer->kind != "personal") co_return;
    std::optional<PlatformAccount::Wallet> wallet;
    if (api) {
        co_await loadInto(api->wallet(payer->accountID), generation_, generation,
                          [&wallet](PlatformAccount::Wallet value) { wallet = std::move(value); });
    }
    if (generation != generation_ || wallet_ == wallet) co_return;
    wallet_ = std::move(wallet);
    changes_.notify();
}

// Does nothing when there is no session, device ID, name or platform API. A refused rename sets
// the problem text, but only if the account is still the one that asked.
Task<void> AccountSettingsModel::renameThisMac(std::string name) {
    const std::optional<CachedSession> session = environment_.account.session();
    if (!session || !session->deviceID || name.empty()) co_return;
    const std::optional<PlatformAccountAPI> api = environment_.platform();
    if (!api) co_return;
    const std::uint64_t generation = generation_;
    try {
        // newKey is called for each rename, so two renames do not share a key unless the supplied
        // source repeats itself.
        co_await api->rename(*session->deviceID, kDevicePlatform, std::move(name), environment_.newKey());
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception&) {
        if (generation == generation_) setProblem(kRenameProblem);
        co_return;
    }
    // Reads the list back instead of editing the local entry, so the name shown is the one the
    // service returns.
    co_await loadDevices(*api, generation);
}

// Empty both before settings have loaded and when they carry no time-saved part; callers cannot
// tell the two apart.
TimeSaved::Counts AccountSettingsModel::estimates() const {
    if (!settings_ || !settings_->timeSaved) return {};
    return settings_->timeSaved->estimates;
}

Task<void> AccountSettingsModel::saveEstimates(TimeSaved::Counts estimates) {
    if (!settings_) co_return;
    const std::uint64_t generation = generation_;
    const std::optional<std::string> token = co_await environment_.account.deviceToken();
    // Settings are checked again because they may have been cleared during the wait. The revision
    // sent below is then the latest one held, not the one from when the save began.
    if (!token || generation != generation_ || !settings_) co_return;
    try {
        OrvanBackend::Settings saved =
            co_await environment_.account.backend().setEstimates(std::move(estimates), settings_->revision, *token);
        if (generation != generation_) co_return;
        // The reply replaces the settings whole, revision included, so the next save sends the
        // revision that came with it.
        settings_ = std::move(saved);
        changes_.notify();
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception&) {
        if (generation == generation_) setProblem(kEstimatesProblem);
    }
}

}  // namespace orvan
