#include "chat/answers/AccountModelSettings.h"

#include "base/async/WhenAll.h"
#include "chat/answers/ModelPickerStore.h"
#include "core/jobs/AccountKey.h"
#include "core/service/OrvanAPIError.h"
#include "core/service/OrvanBackend.h"

namespace orvan {

AccountModelSettings::AccountModelSettings(Environment environment) : environment_(std::move(environment)) {
    identity_ = identity();
    accountChanges_ = environment_.changes.observe([this] { accountChanged(); });
}

AccountModelSettings::~AccountModelSettings() = default;

std::optional<std::string> AccountModelSettings::identity() const {
    const std::optional<CachedSession> session = environment_.account.session();
    if (!session) return std::nullopt;
    return accountKeyText(session->issuer, session->subject);
}

void AccountModelSettings::accountChanged() {
    std::optional<std::string> now = identity();
    if (now == identity_) return;
    identity_ = std::move(now);
    ++generation_;
    settings_.reset();
    models_.clear();
    problem_.reset();
    loading_ = false;
    changes_.notify();
}

void AccountModelSettings::setProblem(std::optional<std::string> problem) {
    if (problem_ == problem) return;
    problem_ = std::move(problem);
    changes_.notify();
}

Task<void> AccountModelSettings::loadSettings(std::string token, std::uint64_t generation) {
    try {
        OrvanBackend::Settings settings = co_await environment_.account.backend().settings(std::move(token));
        if (generation != generation_) co_return;
        settings_ = std::move(settings);
        changes_.notify();
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception&) {}
}

Task<void> AccountModelSettings::loadModels(PlatformAccountAPI api, std::uint64_t generation) {
    try {
        std::vector<PlatformAccount::Model> models = co_await api.models({}, {});
        if (generation != generation_) co_return;
        models_ = std::move(models);
        changes_.notify();
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception&) {}
}

Task<void> AccountModelSettings::refreshAccess() {
    if (loading_) co_return;
    const std::uint64_t generation = generation_;
    loading_ = true;
    changes_.notify();
    std::optional<std::string> token;
    try {
        token = co_await environment_.account.deviceToken();
    } catch (const CancellationError&) {
        if (generation == generation_) loading_ = false;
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
    loads.push_back(loadSettings(*token, generation));
    if (auto api = environment_.platform ? environment_.platform() : std::nullopt) {
        loads.push_back(loadModels(std::move(*api), generation));
    }
    try {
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
    if (!settings_) co_return;
    const std::uint64_t generation = generation_;
    const std::int64_t revision = settings_->revision;
    const std::optional<std::string> token = co_await environment_.account.deviceToken();
    if (!token || generation != generation_) co_return;
    bool conflict = false;
    try {
        OrvanBackend::Settings saved =
            co_await environment_.account.backend().chooseModel(std::move(purpose), std::move(model), revision, *token);
        if (generation != generation_) co_return;
        settings_ = std::move(saved);
        changes_.notify();
        co_return;
    } catch (const CancellationError&) {
        throw;
    } catch (const OrvanAPIError& error) {
        conflict = error.code() == kSettingsRevisionConflict;
        if (!conflict && generation == generation_) setProblem(saveProblem);
    } catch (const std::exception&) {
        if (generation == generation_) setProblem(saveProblem);
    }
    if (!conflict || generation != generation_) co_return;
    co_await loadSettings(*token, generation);
    if (generation == generation_) setProblem(conflictProblem);
}

Task<void> AccountModelSettings::setShown(PlatformAccount::Model model, bool shown) {
    const std::uint64_t generation = generation_;
    auto api = environment_.platform ? environment_.platform() : std::nullopt;
    if (!api) co_return;
    try {
        co_await sendModelVisibility(*api, model.id, shown);
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception&) {
        if (generation == generation_) setProblem(visibilityProblem);
        co_return;
    }
    if (generation != generation_) co_return;
    co_await loadModels(std::move(*api), generation);
    if (generation == generation_ && environment_.reloadPicker) co_await environment_.reloadPicker();
}

}  // namespace orvan
