/*
 * Keeps the provider's accounts, user and billed account in step with the platform's access
 * snapshot, and builds portal addresses. refreshAccess starts a fetch or joins the running one,
 * runAccessFetch handles its end, and loadAccess requests, checks and applies the reply. The
 * generation taken at the start ties a fetch to one identity, so a reply for a former identity is
 * dropped. The records above them convert to and from JSON and decide which account is billed and
 * how long a snapshot counts as fresh.
 */
#include "launcher/gateway/PlatformAccess.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "base/async/Attempt.h"
#include "base/async/Cancellation.h"
#include "base/async/RunLoop.h"
#include "launcher/gateway/PlatformError.h"
#include "launcher/gateway/PlatformProvider.h"

namespace orvan {

// ---- Records ------------------------------------------------------------------------------------------------

std::string PlatformAccessAccount::label() const {
    if (kind == "personal") return "Personal";
    return name.value_or("Team");
}

// The view right is tested first, so its reason wins when both rights are denied. A denial sent
// without a reason also gives nullopt; checkAccount therefore tests can_view itself and supplies a
// default code.
std::optional<std::string> PlatformAccessAccount::refusal() const {
    if (!can_view) return view_reason;
    if (!can_spend) return spending_reason;
    return std::nullopt;
}

// A missing or unreadable part of the plan counts as not covered, and so does coverage that ends
// exactly at `at`.
bool PlatformAccessAccount::teamFeaturesEnabled(TimePoint at) const {
    if (kind != "organization" || !can_view || !plan) return false;
    if (plan->status == "ended" || plan->status == "none") return false;
    if (!plan->covered_until) return false;
    std::optional<TimePoint> covered = PlatformAccessSnapshot::date(*plan->covered_until);
    return covered && *covered > at;
}

std::optional<TimePoint> PlatformAccessSnapshot::date(std::string_view text) {
    // The internet date-time form with or without fractional seconds, both read by the RFC 3339 reader.
    return tryParseRFC3339(text);
}

TimePoint PlatformAccessSnapshot::expiry(TimePoint received) const {
    // An unreadable valid_until becomes the distant past, so the snapshot is stale at once.
    // Received at 12:00:00, a validity up to 12:00:10.250 wins over the 60 s cap, while one up to
    // 13:00:00 is cut to 12:01:00.
    const TimePoint end = date(valid_until).value_or(kDistantPast);
    return std::min(received + std::chrono::seconds(60), end);
}

std::optional<PlatformAccessAccount> PlatformAccessSnapshot::planAccount() const {
    std::string_view wantedKind;
    if (plan == "personal") {
        wantedKind = "personal";
    } else if (plan == "team") {
        wantedKind = "organization";
    } else {
        return std::nullopt;
    }
    for (const PlatformAccessAccount& candidate : accounts) {
        // Returned as a copy, so loadAccess can move the accounts out of the snapshot and still
        // read the billed one.
        if (candidate.account_id == account_id && candidate.kind == wantedKind) return candidate;
    }
    return std::nullopt;
}

void to_json(nlohmann::json& j, const PlatformAccessAccount::Plan& value) {
    j = nlohmann::json::object();
    j["status"] = value.status;
    jsonPutOptional(j, "covered_until", value.covered_until);
}

void from_json(const nlohmann::json& j, PlatformAccessAccount::Plan& value) {
    value.status = jsonRequire<std::string>(j, "status");
    value.covered_until = jsonOptional<std::string>(j, "covered_until");
}

void to_json(nlohmann::json& j, const PlatformAccessAccount& value) {
    j = nlohmann::json::object();
    j["account_id"] = value.account_id;
    j["kind"] = value.kind;
    jsonPutOptional(j, "name", value.name);
    j["role"] = value.role;
    if (value.plan) j["plan"] = *value.plan;
    j["can_view"] = value.can_view;
    jsonPutOptional(j, "view_reason", value.view_reason);
    j["can_spend"] = value.can_spend;
    jsonPutOptional(j, "spending_reason", value.spending_reason);
}

// The two rights are required although the fields default to false: a reply without them fails to
// decode instead of passing for a denial.
void from_json(const nlohmann::json& j, PlatformAccessAccount& value) {
    value.account_id = jsonRequire<std::string>(j, "account_id");
    value.kind = jsonRequire<std::string>(j, "kind");
    value.name = jsonOptional<std::string>(j, "name");
    value.role = jsonRequire<std::string>(j, "role");
    value.plan = jsonOptional<PlatformAccessAccount::Plan>(j, "plan");
    value.can_view = jsonRequire<bool>(j, "can_view");
    value.view_reason = jsonOptional<std::string>(j, "view_reason");
    value.can_spend = jsonRequire<bool>(j, "can_spend");
    value.spending_reason = jsonOptional<std::string>(j, "spending_reason");
}

void to_json(nlohmann::json& j, const PlatformAccessSnapshot& value) {
    j = nlohmann::json::object();
    j["plan"] = value.plan;
    j["account_id"] = value.account_id;
    j["schema_version"] = value.schema_version;
    j["app_id"] = value.app_id;
    j["user_id"] = value.user_id;
    j["valid_until"] = value.valid_until;
    j["accounts"] = value.accounts;
}

void from_json(const nlohmann::json& j, PlatformAccessSnapshot& value) {
    value.plan = jsonRequire<std::string>(j, "plan");
    value.account_id = jsonRequire<std::string>(j, "account_id");
    value.schema_version = jsonRequire<std::int64_t>(j, "schema_version");
    value.app_id = jsonRequire<std::string>(j, "app_id");
    value.user_id = jsonRequire<std::string>(j, "user_id");
    value.valid_until = jsonRequire<std::string>(j, "valid_until");
    value.accounts = jsonRequire<std::vector<PlatformAccessAccount>>(j, "accounts");
}

// ---- PlatformProvider: access and accounts ------------------------------------------------------------------

Task<void> PlatformProvider::refreshAccess(bool force) {
    checkThread();
    // A running fetch is joined even when `force` is set, so a forced caller may get a reply
    // requested before its call.
    if (!snapshotTask_.valid()) {
        // At exactly accessExpiry_ the snapshot is already stale and a fetch starts.
        if (!force && now() < accessExpiry_) co_return;
        const std::uint64_t fetchID = ++snapshotFetchID_;
        // The fetch is a task of its own: a caller that stops waiting does not stop it.
        snapshotTask_ = spawn(*executor_, runAccessFetch(weak_from_this(), generation_, fetchID));
    }
    // A handle of its own for this caller, because runAccessFetch clears snapshotTask_ while
    // callers may still be waiting.
    TaskHandle<void> fetch = snapshotTask_;
    auto wait = fetch.value();
    co_await std::move(wait);
}

Task<void> PlatformProvider::runAccessFetch(std::weak_ptr<PlatformProvider> weak, UUID generation,
                                            std::uint64_t fetchID) {
    std::shared_ptr<PlatformProvider> self = weak.lock();
    if (!self) throw CancellationError();
    // The failure is caught here so that the bookkeeping below runs before it is passed on.
    const std::exception_ptr failure = (co_await attempt(self->loadAccess(generation))).failure;
    // A failure under a former identity must not expire or announce the state of the present one.
    // Otherwise the expiry is reset so the next refresh fetches again, while the accounts already
    // loaded stay.
    if (failure && self->generation_ == generation) {
        self->accessExpiry_ = kDistantPast;
        if (self->onAccountsChanged) {
            // Called through a copy, so the callback may replace onAccountsChanged while it runs.
            auto callback = self->onAccountsChanged;
            callback();
        }
    }
    // Cleared only while the id is still this fetch's, so the handle of a later fetch is not lost.
    if (self->snapshotFetchID_ == fetchID) self->snapshotTask_ = TaskHandle<void>();
    if (failure) std::rethrow_exception(failure);
}

Task<void> PlatformProvider::loadAccess(UUID generation) {
    std::string path = "/v1/me/access";
    std::string method = "GET";
    auto call = api(std::move(path), std::move(method), std::nullopt, std::nullopt);
    nlohmann::json reply = co_await std::move(call);

    PlatformAccessSnapshot snapshot = jsonDecode<PlatformAccessSnapshot>(reply);
    // A minimum version: 2 and above pass. Missing keys have already thrown in the decoding above.
    if (snapshot.app_id != "orvan" || snapshot.schema_version < 2) throw PlatformError("invalid_response");
    // The identity may have changed during the await. Nothing below suspends, and no member is
    // written until the checks have passed, so a rejected reply leaves the former accounts whole.
    if (generation_ != generation) throw CancellationError();
    std::optional<PlatformAccessAccount> billed = snapshot.planAccount();
    if (!billed) throw PlatformError("invalid_response");

    accounts_ = std::move(snapshot.accounts);
    userID_ = snapshot.user_id;
    account_ = billed->account_id;
    accessExpiry_ = snapshot.expiry(now());
    // Comes last, so the listener sees accounts, user and expiry of the same snapshot.
    if (onAccountsChanged) {
        auto callback = onAccountsChanged;
        callback();
    }
}

Task<void> PlatformProvider::checkAccount(bool force) {
    checkThread();
    auto refresh = refreshAccess(force);
    co_await std::move(refresh);
    std::optional<PlatformAccessAccount> selected = selectedAccount();
    if (!selected) throw PlatformError("account_not_found");
    // A denied spending right does not fail this check.
    if (!selected->can_view) throw PlatformError(selected->view_reason.value_or("entitlement_required"));
}

std::optional<PlatformAccessAccount> PlatformProvider::selectedAccount() const {
    if (!account_) return std::nullopt;
    for (const PlatformAccessAccount& candidate : accounts_) {
        if (candidate.account_id == *account_) return candidate;
    }
    return std::nullopt;
}

URL PlatformProvider::portal() const {
    if (platform_) return platform_->api;
    return environment_.portal();
}

URL PlatformProvider::portalPage(std::string_view page) const {
    std::optional<URL> session;
    if (platform_) session = platform_->api;
    return environment_.portalPage(page, session);
}

URL PlatformProvider::appsPage(bool team) const { return portalPage(team ? "team?tab=apps" : "apps"); }

// `team` matters for entitlement_required alone; for other codes the error names its own page.
URL PlatformProvider::portalURL(const PlatformError& error, bool team) const {
    if (error.code() == "entitlement_required") return appsPage(team);
    return portalPage(error.portalPage());
}

}  // namespace orvan
