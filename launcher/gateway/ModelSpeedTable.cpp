#include "launcher/gateway/ModelSpeedTable.h"

#include <exception>

#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "launcher/gateway/PlatformError.h"
#include "launcher/gateway/PlatformProvider.h"

namespace orvan {

void from_json(const nlohmann::json& j, PlatformModelSpeed::Item& value) {
    value.model = jsonRequire<std::string>(j, "model");
    value.test = jsonRequire<std::string>(j, "test");
    value.reasoning = jsonRequire<bool>(j, "reasoning");
    value.status = jsonRequire<std::string>(j, "status");
    value.reason = jsonOptional<std::string>(j, "reason");
    value.measured_at = jsonRequire<std::string>(j, "measured_at");
    value.first_token_ms = jsonOptional<std::int64_t>(j, "first_token_ms");
    value.total_ms = jsonOptional<std::int64_t>(j, "total_ms");
    value.tokens_per_second = jsonOptional<double>(j, "tokens_per_second");
}

void from_json(const nlohmann::json& j, PlatformModelSpeed& value) {
    value.series = jsonRequire<std::string>(j, "series");
    value.tested_at = jsonOptional<std::string>(j, "tested_at");
    value.items = jsonRequire<std::vector<PlatformModelSpeed::Item>>(j, "items");
}

namespace {

// Refusals that mean the account's team rights have changed: the access snapshot is refreshed before the
// error is passed on.
bool changesTeamRights(const std::string& code) {
    return code == "team_account_required" || code == "team_plan_required" || code == "team_app_not_enabled" ||
           PlatformError::teamSignInCodes().count(code) > 0;
}

}  // namespace

Task<PlatformModelSpeed> PlatformProvider::modelSpeed() {
    checkThread();
    auto refresh = refreshAccess(false);
    co_await std::move(refresh);

    const TimePoint at = now();
    std::optional<PlatformAccessAccount> billed;
    if (at < accessExpiry_) billed = selectedAccount();
    if (!billed || !billed->teamFeaturesEnabled(at)) throw PlatformError("team_account_required");

    std::exception_ptr failure;
    bool refreshFirst = false;
    try {  // a catch of its own: a refusal that changes the team's rights is told by the error's code
        auto call = api("/v1/models/speed", "GET", std::nullopt, std::nullopt);
        nlohmann::json reply = co_await std::move(call);
        // The reply as compact bytes, read back with a plain decoder.
        nlohmann::json reread = nlohmann::json::parse(reply.dump());
        co_return jsonDecode<PlatformModelSpeed>(reread);
    } catch (const PlatformError& error) {
        refreshFirst = changesTeamRights(error.code());
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    if (refreshFirst) {
        try {
            auto forced = refreshAccess(true);
            co_await std::move(forced);
        } catch (...) {
            // Whether the refresh succeeds plays no part: the platform's refusal is what the caller gets.
        }
    }
    std::rethrow_exception(failure);
}

}  // namespace orvan
