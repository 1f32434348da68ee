#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/Bytes.h"
#include "base/Error.h"
#include "base/Time.h"
#include "base/URL.h"

namespace orvan {

struct HTTPResponse;

// The one error the launcher model gateway throws for anything the account platform refuses or cannot do.
// It carries the platform's error code (lower snake case, compared exactly) and turns it, by fixed tables,
// into a user message, a recovery action and an account-portal page. A value: equal field by field.
// what() is the user message (it never holds a secret).
class PlatformError : public Error {
public:
    using Detail = std::map<std::string, std::string>;

    explicit PlatformError(std::string code, Detail detail = {}, std::optional<double> retryAfter = std::nullopt);

    // The error of a platform reply whose status is outside 200-299. `body` is the reply's JSON when it is an
    // object (nullptr otherwise). Never fails: an unexpected body leaves the status's default code
    // (401 "auth_required", 429 "rate_limited", 5xx "platform_unavailable", else "invalid_request").
    // A "Retry-After" HTTP date is measured from `now`.
    static PlatformError fromReply(const HTTPResponse& reply, const nlohmann::json* body, TimePoint now);
    // The same over the raw reply bytes: they are parsed, and used only when they hold a JSON object.
    static PlatformError fromReply(const HTTPResponse& reply, const Bytes& body, TimePoint now);

    const std::string& code() const noexcept { return code_; }
    const Detail& detail() const noexcept { return detail_; }
    const std::optional<double>& retryAfter() const noexcept { return retryAfter_; }

    // The user message of the code (never empty). Money amounts use euros() in the current locale.
    std::string errorDescription() const;
    // The same with the money amounts in `locale` (an ICU locale id).
    std::string errorDescription(std::string_view locale) const;
    // "refresh_plan", "continue", "reauth", "portal", "request", "signin", "models" or "retry".
    std::string_view recovery() const noexcept;
    // The account-portal page of the code: "team?tab=apps", "team?tab=signin", "team?tab=billing", "apps",
    // "settings", "models", "usage" or "credit".
    std::string_view portalPage() const noexcept;
    // Whether the gateway may retry: "rate_limited", "service_restarting", "spending_paused",
    // "provider_unavailable", "provider_backoff", "platform_unavailable", "result_pending".
    bool transient() const noexcept;

    // "organization_sso_required", "organization_sso_reauthentication_required", "organization_sso_unavailable".
    static const std::set<std::string, std::less<>>& teamSignInCodes();

    // The current environment's portal page of portalPage(), under the session's portal address when given.
    URL portalURL(const std::optional<URL>& session) const;
    // For "entitlement_required" the apps page ("team?tab=apps" for a team account, "apps" otherwise);
    // for every other code portalURL(session).
    URL portalURL(bool team, const std::optional<URL>& session) const;

    bool operator==(const PlatformError& other) const {
        return code_ == other.code_ && detail_ == other.detail_ && retryAfter_ == other.retryAfter_;
    }

private:
    std::string code_;
    Detail detail_;
    std::optional<double> retryAfter_;
};

// The money text: `units` is a decimal text of platform money units (230,400,000 to one euro, "." as the
// decimal separator); the amount in euros, divided in decimal arithmetic, formatted as a currency amount
// with code "EUR" in `locale` (an ICU locale id) with the currency's usual two fraction digits.
// "Unavailable" when the text is no number. (PlatformProvider.euros.)
std::string euros(std::string_view units, std::string_view locale);
// The same in the process's current locale.
std::string euros(std::string_view units);
// An amount already in euros (a plain decimal text, "." as the separator) formatted as a currency amount with
// code "EUR" in `locale`, two fraction digits; "Unavailable" when the text is no number.
std::string eurosAmount(std::string_view decimalEuros, std::string_view locale);
std::string eurosAmount(std::string_view decimalEuros);

// The seconds a "Retry-After" field asks for: the whole text as a decimal floating-point number (finite,
// no surrounding white space), else an HTTP date ("EEE, dd MMM yyyy HH:mm:ss zzz", English names) measured
// from `now` (0 when past), else nothing.
std::optional<double> parseGatewayRetryAfter(std::string_view field, TimePoint now);

}  // namespace orvan
