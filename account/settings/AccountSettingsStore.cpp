/*
 * Keeps one copy of the signed-in account's settings and passes every new copy through hold(),
 * which announces it only when it differs. Loads and saves suspend while the backend answers, so
 * each notes the generation first and compares it afterwards; a mismatch means the account changed
 * and the answer is discarded. The coroutines touch members after resuming, so the store must
 * outlive those in flight.
 */
#include "account/settings/AccountSettingsStore.h"

#include <utility>

#include "account/usage/UsageAccount.h"
#include "account/views/AccountViewSource.h"
#include "base/async/Attempt.h"
#include "base/async/Cancellation.h"
#include "core/jobs/AccountKey.h"
#include "core/service/OrvanAPIError.h"
#include "core/service/OrvanBackend.h"

namespace orvan {

AccountSettingsStore::AccountSettingsStore(Options options) : options_(options) {
    // Recorded before subscribing, so the first announcement is compared with the account present
    // at construction.
    identity_ = identity();
    accountChanges_ = options_.changes.observe([this] { accountChanged(); });
}

AccountSettingsStore::~AccountSettingsStore() = default;

std::optional<std::string> AccountSettingsStore::identity() const {
    const std::optional<CachedSession> session = options_.account.session();
    if (!session) return std::nullopt;
    return accountKeyText(session->issuer, session->subject);
}

void AccountSettingsStore::accountChanged() {
    std::optional<std::string> now = identity();
    // A session announced again with the same issuer and subject keeps the settings and leaves
    // running requests valid.
    if (now == identity_) return;
    identity_ = std::move(now);
    // The counter moves and the settings are cleared before observers run, so none of them reads
    // the former account's values.
    ++generation_;
    settings_.reset();
    changes_.notify();
}

void AccountSettingsStore::hold(OrvanBackend::Settings settings) {
    if (settings_ == settings) return;
    settings_ = std::move(settings);
    changes_.notify();
}

std::optional<OrvanBackend::Settings::ModelChoice> AccountSettingsStore::modelChoice(const std::string& purpose) const {
    if (!settings_) return std::nullopt;
    const auto found = settings_->models.find(purpose);
    if (found == settings_->models.end()) return std::nullopt;
    return found->second;
}

Task<void> AccountSettingsStore::load(std::string token) {
    const std::uint64_t generation = generation_;
    std::optional<OrvanBackend::Settings> settings =
        (co_await attemptUnlessCancelled(options_.account.backend().settings(std::move(token)))).value;
    // A counter catches what comparing identities would miss: if A signs out and back in during
    // the load, the generation goes from 4 to 6 and the old answer is dropped.
    if (settings && generation == generation_) hold(std::move(*settings));
}

Task<AccountSettingsStore::Saved> AccountSettingsStore::chooseModel(std::string purpose,
                                                                    std::optional<std::string> model,
                                                                    std::int64_t revision, std::string token) {
    const std::uint64_t generation = generation_;
    bool conflict = false;
    try {  // a catch of its own: a revision conflict is told apart by the error's code
        OrvanBackend::Settings saved =
            co_await options_.account.backend().chooseModel(std::move(purpose), std::move(model), revision, token);
        if (generation != generation_) co_return Saved::dropped;
        hold(std::move(saved));
        co_return Saved::saved;
    } catch (const CancellationError&) {
        throw;
    } catch (const OrvanAPIError& error) {
        // Only a flag is set here, since a coroutine cannot co_await inside a catch handler; the
        // reload follows after it.
        conflict = error.code() == kSettingsRevisionConflict;
    } catch (const std::exception&) {}
    // Failures also arrive after a suspension, so a change of account takes precedence over
    // refused or conflict.
    if (generation != generation_) co_return Saved::dropped;
    if (!conflict) co_return Saved::refused;
    co_await load(std::move(token));
    co_return generation == generation_ ? Saved::conflict : Saved::dropped;
}

Task<AccountSettingsStore::Saved> AccountSettingsStore::setEstimates(TimeSaved::Counts estimates, std::string token) {
    // With nothing loaded there is no revision to save against, so no request is sent.
    if (!settings_) co_return Saved::dropped;
    const std::uint64_t generation = generation_;
    bool conflict = false;
    try {  // a catch of its own: a revision conflict is told apart by the error's code
        OrvanBackend::Settings saved =
            co_await options_.account.backend().setEstimates(std::move(estimates), settings_->revision, token);
        if (generation != generation_) co_return Saved::dropped;
        hold(std::move(saved));
        co_return Saved::saved;
    } catch (const CancellationError&) {
        throw;
    } catch (const OrvanAPIError& error) {
        conflict = error.code() == kSettingsRevisionConflict;
    } catch (const std::exception&) {}
    if (generation != generation_) co_return Saved::dropped;
    if (!conflict) co_return Saved::refused;
    // Saved elsewhere since: the newest settings (and revision) are read, so the next save is not stale.
    co_await load(std::move(token));
    // The reload suspends too, so the generation is compared once more before reporting a
    // conflict.
    co_return generation == generation_ ? Saved::conflict : Saved::dropped;
}

}  // namespace orvan
