/*
 * Decodes usage limits and performs the provider's reads of models, credit and limits. The model
 * list is held in cached_ with its time in cacheDate_; changing a model's visibility resets only
 * the time, so the next listing asks the gateway again. Credit and limits first refresh the access
 * snapshot, then need it to be unexpired and an account to be selected, before they build a path
 * from that account's id.
 */
#include "launcher/gateway/GatewayModels.h"

#include <chrono>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "base/Encoding.h"
#include "base/Json.h"
#include "base/Text.h"
#include "base/async/Cancellation.h"
#include "core/service/PathSegment.h"
#include "launcher/gateway/PlatformError.h"
#include "launcher/gateway/PlatformProvider.h"

namespace orvan {

namespace {

// "yyyy-MM-dd" of the time in UTC (proleptic Gregorian calendar).
std::string utcDay(TimePoint time) {
    // floor goes to the start of the day for times before 1970 as well, where a plain cast would
    // round towards zero and give the following day.
    const auto day = std::chrono::floor<std::chrono::days>(time);
    const std::chrono::year_month_day date{day};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

// The text under `key` of a JSON object; "0" when the value is no object, lacks the key or holds no text.
std::string unitsOf(const std::optional<nlohmann::json>& reply, const char* key) {
    if (!reply || !reply->is_object()) return "0";
    auto found = reply->find(key);
    if (found == reply->end() || !found->is_string()) return "0";
    return found->get<std::string>();
}

// An account id that cannot be one path segment (empty, "." or "..") is refused before anything is sent.
std::string accountPath(const std::string& accountID, std::string_view rest) {
    std::optional<std::string> segment = encodedPathSegment(accountID);
    if (!segment) throw PlatformError("invalid_request");
    return "/v1/accounts/" + *segment + std::string(rest);
}

}  // namespace

// ---- Records ------------------------------------------------------------------------------------------------

std::string PlatformUsageLimit::remainingLabel() const {
    // Tested before remaining_units, so a limit of "0" reads "Off" even when the reply still names
    // a remaining amount.
    if (limit_units && *limit_units == "0") return "Off";
    if (!remaining_units) return "No monthly limit";
    return euros(*remaining_units) + " remaining";
}

std::string PlatformUsageLimit::remainingLabel(std::string_view locale) const {
    if (limit_units && *limit_units == "0") return "Off";
    if (!remaining_units) return "No monthly limit";
    return euros(*remaining_units, locale) + " remaining";
}

void from_json(const nlohmann::json& j, PlatformUsageLimit& value) {
    value.usage_type = jsonRequire<std::string>(j, "usage_type");
    value.limit_units = jsonOptional<std::string>(j, "limit_units");
    value.used_units = jsonRequire<std::string>(j, "used_units");
    value.in_progress_units = jsonRequire<std::string>(j, "in_progress_units");
    value.remaining_units = jsonOptional<std::string>(j, "remaining_units");
    value.over_units = jsonRequire<std::string>(j, "over_units");
}

std::string encodeModelIDForPath(std::string_view modelID) {
    std::string encoded;
    encoded.reserve(modelID.size());
    for (unsigned char c : modelID) {
        if (text::isASCIIAlphanumeric(static_cast<char>(c))) {
            encoded.push_back(static_cast<char>(c));
        } else {
            // Escaping the dot as well keeps an id of ".." from being read as a step up in the
            // path: it becomes "%2E%2E".
            encoded.push_back('%');
            appendHexByte(encoded, c, true);
        }
    }
    return encoded;
}

// ---- PlatformProvider: models, credit, usage and limits -----------------------------------------------------

Task<std::vector<LLMModel>> PlatformProvider::listModels(bool force) {
    checkThread();
    if (!platform_) throw PlatformError("auth_required");
    // A list 299 seconds old is returned without a request; at exactly 300 seconds it is fetched
    // again.
    if (!force && now() - cacheDate_ < std::chrono::seconds(300)) co_return cached_;

    auto call = api("/v1/models", "GET", std::nullopt, std::nullopt);
    nlohmann::json reply = co_await std::move(call);
    // Accepts a bare array or an object with "items". Any other object is passed on whole and
    // fails in the decode below.
    const nlohmann::json& list = (reply.is_object() && reply.contains("items")) ? reply["items"] : reply;
    std::vector<LLMModel> models = jsonDecode<std::vector<LLMModel>>(list);
    // The cache is written only after the decode has succeeded, so a bad reply leaves both the old
    // list and its date in place.
    cached_ = models;
    cacheDate_ = now();
    co_return models;
}

Task<void> PlatformProvider::setVisibility(std::string modelID, bool hidden) {
    checkThread();
    nlohmann::json body = {{"hidden", hidden}};
    auto call =
        api("/v1/models/" + encodeModelIDForPath(modelID) + "/visibility", "PUT", std::move(body), std::nullopt);
    co_await std::move(call);
    // Reached only when the request succeeded. The old list stays readable, but its age now forces
    // the next listListing to fetch.
    cacheDate_ = kDistantPast;
}

Task<std::pair<std::string, std::string>> PlatformProvider::credit() {
    checkThread();
    auto refresh = refreshAccess(false);
    co_await std::move(refresh);
    // The refresh can return with a snapshot that has already expired, so the expiry is checked
    // again here; the moment of expiry itself counts as expired.
    if (!(now() < accessExpiry_)) throw PlatformError("platform_unavailable");
    std::optional<PlatformAccessAccount> billed = selectedAccount();
    if (!billed) throw PlatformError("account_not_found");
    // Kept across the awaits below, to be compared with the account selected when the replies are
    // in.
    const std::string accountID = billed->account_id;
    const bool personal = billed->kind == "personal";
    const std::string label = billed->label();

    std::optional<nlohmann::json> wallet;
    if (personal) {
        auto call = api(accountPath(accountID, "/wallet"), "GET", std::nullopt, std::nullopt);
        nlohmann::json reply = co_await std::move(call);
        if (reply.is_object()) wallet = std::move(reply);
    }

    const TimePoint end = now();
    // 2,505,600 seconds are 29 days of 86,400. With the end on 31 March the query starts on 2
    // March.
    const TimePoint start = end - std::chrono::seconds(2'505'600);
    auto usageCall =
        api(accountPath(accountID, "/usage?from=" + utcDay(start) + "&to=" + utcDay(end) + "&tz=UTC&interval=total"),
            "GET", std::nullopt, std::nullopt);
    std::optional<nlohmann::json> usage = co_await std::move(usageCall);

    // The selection can change while the calls are pending. Ending as cancelled keeps the amounts
    // of one account from being shown for another.
    std::optional<PlatformAccessAccount> current = selectedAccount();
    if (!current || current->account_id != accountID) throw CancellationError();

    // For an account that is not personal no wallet was requested, so the text names the payer. A
    // personal wallet without "available_units" shows as zero.
    std::string balance = personal ? euros(unitsOf(wallet, "available_units")) : "Paid by " + label;
    std::string spent = euros(unitsOf(usage, "total_units"));
    co_return std::make_pair(std::move(balance), std::move(spent));
}

Task<std::vector<PlatformUsageLimit>> PlatformProvider::usageLimits() {
    checkThread();
    auto refresh = refreshAccess(false);
    co_await std::move(refresh);
    if (!(now() < accessExpiry_)) throw PlatformError("platform_unavailable");
    std::optional<PlatformAccessAccount> billed = selectedAccount();
    if (!billed) throw PlatformError("account_not_found");
    // Returns before any request for limits is sent, since only personal accounts have them read
    // here.
    if (billed->kind != "personal") co_return std::vector<PlatformUsageLimit>{};

    auto call = api(accountPath(billed->account_id, "/limits"), "GET", std::nullopt, std::nullopt);
    nlohmann::json reply = co_await std::move(call);
    // A reply without "limits" means no limits, whereas an entry in the list that cannot be
    // decoded throws.
    if (!reply.is_object() || !reply.contains("limits")) co_return std::vector<PlatformUsageLimit>{};
    co_return jsonDecode<std::vector<PlatformUsageLimit>>(reply["limits"]);
}

}  // namespace orvan
