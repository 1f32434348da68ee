/*
 * Turns a failed reply of the account platform into an error value, and that value's code into a
 * user message, a recovery action, a portal page and a retry decision. fromReply takes the code
 * and scalar details out of the JSON body, with the HTTP status as the fallback, and the
 * constructor then stores the finished description. The code lookups are linear scans of constant
 * tables by exact text, each with its own fallback, so an unknown code still gets an answer. Money
 * travels as text through parseDecimal, euroDecimal and currencyText, so the division never
 * touches floating point. A Retry-After field is tried as a number first and as an HTTP date
 * second.
 */
#include "launcher/gateway/PlatformError.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "base/LocaleTexts.h"
#include "base/Text.h"
#include "launcher/foundation/BuildStamp.h"
#include "launcher/foundation/OrvanEnvironment.h"
#include "os/http/HTTPRecords.h"

namespace orvan {

namespace {

// One row of the tables below. Both views point at string literals, so a text that lookUp hands
// out stays valid for the whole run and can be returned from noexcept methods without a copy.
struct CodeText {
    std::string_view code;
    std::string_view text;
};

// Texts that several codes share are named here, so changing one changes the message of each row
// in kMessages that refers to it.
constexpr std::string_view kBusy = "Orvan Account is busy. Try again later; an existing run will be resumed.";
constexpr std::string_view kNoCredit = "Not enough credit. Nothing was charged. Add credit in your Orvan Account.";
constexpr std::string_view kSignIn = "Sign in with your Orvan Account to use this action.";
constexpr std::string_view kAccountUnusable =
    "Your plan\u2019s account cannot be used. Review it in your Orvan Account.";
constexpr std::string_view kModelUnavailable = "This model is unavailable. Refresh the model library and pick another.";
constexpr std::string_view kRefused = "The model refused this content.";
constexpr std::string_view kTeamSignIn = "Sign in again with your team\u2019s Microsoft account.";
constexpr std::string_view kBeyondModel =
    "This request exceeds the model\u2019s capabilities or limits. Change the request before retrying.";
constexpr std::string_view kTemporarilyUnavailable =
    "Orvan Account is temporarily unavailable. The existing operation may still finish.";

// The user message of every code the table names ("usage_limit_reached" is composed from the detail).
constexpr CodeText kMessages[] = {
    {"plan_account_required", "Refreshing your Orvan Account plan."},
    {"spending_paused", "Orvan Account has paused new requests for a moment. Try again later."},
    {"rate_limited", kBusy},
    {"service_restarting", kBusy},
    {"gateway_busy", kBusy},
    {"result_expired", "This reply is no longer available from Orvan Account. Any saved partial text has been kept."},
    {"insufficient_credit", kNoCredit},
    {"insufficient_funds", kNoCredit},
    {"parent_budget_exceeded", kNoCredit},
    {"entitlement_required",
     "Orvan is not connected to your Orvan Account. The connection was removed on the account page. "
     "Reconnect it to continue."},
    {"auth_required", kSignIn},
    {"session_revoked", kSignIn},
    {"invalid_token_context", kSignIn},
    {"invalid_grant", kSignIn},
    {"account_not_found", kAccountUnusable},
    {"account_unavailable", kAccountUnusable},
    {"payment_review_required", kAccountUnusable},
    {"app_team_policy_unavailable", kAccountUnusable},
    {"vision_model_required", "Choose a model with vision support in Settings \u2192 Models for this image action."},
    {"model_hidden", kModelUnavailable},
    {"model_paused", kModelUnavailable},
    {"model_not_found", kModelUnavailable},
    {"model_unavailable", kModelUnavailable},
    {"model_retired", kModelUnavailable},
    {"api_kind_unsupported", kModelUnavailable},
    {"price_unavailable", kModelUnavailable},
    {"price_stale", kModelUnavailable},
    {"content_refused", kRefused},
    {"provider_refused", kRefused},
    {"output_incomplete",
     "The reply reached its allowed length. The text has been kept; continue from where it stopped."},
    {"invalid_structured_output", "The reply did not match the requested format."},
    {"provider_rejected",
     "The model could not accept this request. Nothing was charged. Try another model or adjust the input."},
    {"team_app_not_enabled",
     "Orvan is off for your team. Ask your team\u2019s owner to turn on Orvan for the team in Orvan Account."},
    {"team_plan_required", "Your team\u2019s plan has ended. Ask the team\u2019s owner to renew it."},
    {"organization_sso_required", kTeamSignIn},
    {"organization_sso_reauthentication_required", kTeamSignIn},
    {"organization_sso_unavailable",
     "Your team\u2019s sign-in can\u2019t be checked right now. Your team\u2019s admin can check it in Orvan "
     "Account. Try again later."},
    {"team_account_required", "Model speed is available to members of a team with an active plan."},
    {"temperature_unsupported", kBeyondModel},
    {"stop_unsupported", kBeyondModel},
    {"parameter_unsupported", kBeyondModel},
    {"invalid_request", kBeyondModel},
    {"model_limit_exceeded", kBeyondModel},
    {"outcome_unknown", "The outcome is unknown. Check the usage in your Orvan Account before starting another run."},
    {"operation_conflict", "The run identifier was reused with different content. Start a new run."},
    {"provider_unavailable", kTemporarilyUnavailable},
    {"provider_backoff", kTemporarilyUnavailable},
    {"platform_unavailable", kTemporarilyUnavailable},
    {"result_pending", kTemporarilyUnavailable},
};

// A code without a row recovers as "retry", which is how "content_refused" and "rate_limited" get
// theirs. "usage_limit_reached" has a row here although kMessages has none, because only its
// message is composed at run time.
constexpr CodeText kRecoveries[] = {
    {"plan_account_required", "refresh_plan"},
    {"output_incomplete", "continue"},
    {"organization_sso_required", "reauth"},
    {"organization_sso_reauthentication_required", "reauth"},
    {"organization_sso_unavailable", "portal"},
    {"team_app_not_enabled", "portal"},
    {"team_plan_required", "portal"},
    {"team_account_required", "portal"},
    {"insufficient_credit", "portal"},
    {"insufficient_funds", "portal"},
    {"parent_budget_exceeded", "portal"},
    {"account_not_found", "portal"},
    {"account_unavailable", "portal"},
    {"payment_review_required", "portal"},
    {"app_team_policy_unavailable", "portal"},
    {"outcome_unknown", "portal"},
    {"usage_limit_reached", "portal"},
    {"entitlement_required", "portal"},
    {"provider_rejected", "request"},
    {"temperature_unsupported", "request"},
    {"stop_unsupported", "request"},
    {"parameter_unsupported", "request"},
    {"invalid_request", "request"},
    {"model_limit_exceeded", "request"},
    {"invalid_structured_output", "request"},
    {"auth_required", "signin"},
    {"session_revoked", "signin"},
    {"invalid_token_context", "signin"},
    {"invalid_grant", "signin"},
    {"vision_model_required", "models"},
    {"model_hidden", "models"},
    {"model_paused", "models"},
    {"model_not_found", "models"},
    {"model_unavailable", "models"},
    {"model_retired", "models"},
    {"api_kind_unsupported", "models"},
    {"price_unavailable", "models"},
    {"price_stale", "models"},
};

// A code without a row leads to "credit"; "insufficient_credit" and "usage_limit_reached" rely on
// that. Rows also exist for codes whose recovery is not "portal": "auth_required" recovers by
// "signin" but still has the "settings" page.
constexpr CodeText kPortalPages[] = {
    {"team_app_not_enabled", "team?tab=apps"},
    {"organization_sso_unavailable", "team?tab=signin"},
    {"team_plan_required", "team?tab=billing"},
    {"team_account_required", "team?tab=billing"},
    {"entitlement_required", "apps"},
    {"auth_required", "settings"},
    {"session_revoked", "settings"},
    {"invalid_token_context", "settings"},
    {"invalid_grant", "settings"},
    {"model_hidden", "models"},
    {"model_paused", "models"},
    {"model_not_found", "models"},
    {"model_unavailable", "models"},
    {"model_retired", "models"},
    {"api_kind_unsupported", "models"},
    {"price_unavailable", "models"},
    {"price_stale", "models"},
    {"outcome_unknown", "usage"},
};

// None of these codes has a row in kRecoveries, so recovery() answers "retry" for them too. The
// reverse does not hold: "content_refused" also recovers as "retry" but is not transient. Keep
// both tables in step when adding a code, and adjust the array size.
constexpr std::array<std::string_view, 7> kTransientCodes{
    "rate_limited",     "service_restarting",   "spending_paused", "provider_unavailable",
    "provider_backoff", "platform_unavailable", "result_pending",
};

// The first matching row wins, so a second row for the same code would have no effect. The
// comparison is case-sensitive, and the table length is deduced, so rows can be added without
// touching the callers.
template <std::size_t N>
std::optional<std::string_view> lookUp(const CodeText (&table)[N], std::string_view code) {
    for (const auto& row : table) {
        if (row.code == code) return row.text;
    }
    return std::nullopt;
}

// The choice also settles retrying: a 503 becomes "platform_unavailable", which is transient,
// while a 404 becomes "invalid_request", which is not and recovers as "request".
std::string defaultCode(int status) {
    if (status == 401) return "auth_required";
    if (status == 429) return "rate_limited";
    if (status >= 500 && status <= 599) return "platform_unavailable";
    return "invalid_request";
}

// ---- Decimal money arithmetic ----

struct DecimalText {
    // Set even for "-0"; euroDecimal returns a plain "0" for zero amounts, so the sign is lost
    // there.
    bool negative = false;
    std::string digits;  // no leading zeros; empty for zero
    // The value is digits × 10^exponent: "12.50" is held as digits "1250" and exponent -2.
    long long exponent = 0;
};

// [+-]? (digits ('.' digits*)? | '.' digits) ([eE] [+-]? digits)?, nothing else.
std::optional<DecimalText> parseDecimal(std::string_view text) {
    // Worked example: "-0.05e3" gives the mantissa "005" with two fraction digits and a written
    // exponent of 3. The leading zeros go, leaving digits "5" and exponent 3 - 2 = 1, which is
    // -50.
    DecimalText out;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        out.negative = text[i] == '-';
        ++i;
    }
    // Integer and fraction digits run together here without the point; its position survives only
    // as fractionDigits, which is subtracted from the exponent at the end.
    std::string mantissa;
    std::size_t integerDigits = 0;
    std::size_t fractionDigits = 0;
    while (i < text.size() && text::isASCIIDigit(text[i])) {
        mantissa.push_back(text[i++]);
        ++integerDigits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text::isASCIIDigit(text[i])) {
            mantissa.push_back(text[i++]);
            ++fractionDigits;
        }
    }
    // One digit on either side of the point is enough, so "5." and ".5" pass while "", "+" and "."
    // do not.
    if (integerDigits + fractionDigits == 0) return std::nullopt;
    long long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            negativeExponent = text[i] == '-';
            ++i;
        }
        // An exponent mark must be followed by a digit, so "1e" and "1e+" are refused instead of
        // being read as 1.
        if (i >= text.size() || !text::isASCIIDigit(text[i])) return std::nullopt;
        while (i < text.size() && text::isASCIIDigit(text[i])) {
            // Growth stops once the exponent reaches a million, so it can't exceed 9,999,999 and
            // can't overflow. Further digits are still consumed, which keeps the text valid and
            // leaves the size decision to euroDecimal.
            if (exponent < 1'000'000) exponent = exponent * 10 + (text[i] - '0');
            ++i;
        }
        if (negativeExponent) exponent = -exponent;
    }
    // Anything left over, even a trailing space, makes the whole text no number.
    if (i != text.size()) return std::nullopt;
    // A mantissa of zeros only, such as "0.00", becomes empty digits, the one form of zero that
    // euroDecimal checks for.
    const auto firstNonZero = mantissa.find_first_not_of('0');
    out.digits = firstNonZero == std::string::npos ? std::string() : mantissa.substr(firstNonZero);
    out.exponent = exponent - static_cast<long long>(fractionDigits);
    return out;
}

// Small enough that the long division below fits easily in 64 bits: the remainder stays under this
// value, so remainder * 10 + 9 stays under 2,304,000,000.
constexpr std::uint64_t kUnitsPerEuro = 230'400'000;
constexpr long long kFractionDigits = 24;  // digits kept after the decimal point before ICU rounds
// Also bounds the memory used: the scaled number has at most 160 + 24 = 184 digits. Without this
// limit a short text such as "1e9999999" would be expanded into millions of zeros.
constexpr long long kMaxIntegerDigits = 160;

// The euro amount as a plain decimal text ("-0.000…"), or nullopt when it is beyond what money can hold.
std::optional<std::string> euroDecimal(const DecimalText& units) {
    // Must come before the size check, so that "0e999999" is zero rather than an amount too large
    // to show.
    if (units.digits.empty()) return std::string("0");
    // How many digits stand before the decimal point: "1250" with exponent -2 has 4 - 2 = 2. It is
    // zero or negative for values below one.
    const long long integerDigits = static_cast<long long>(units.digits.size()) + units.exponent;
    if (integerDigits > kMaxIntegerDigits) return std::nullopt;
    // units × 10^kFractionDigits as a whole number (digits beyond that are dropped).
    const long long shift = units.exponent + kFractionDigits;
    std::string scaled;
    if (shift >= 0) {
        scaled = units.digits + std::string(static_cast<std::size_t>(shift), '0');
    } else if (static_cast<long long>(units.digits.size()) + shift > 0) {
        // The shift is negative here, so the last -shift digits lie beyond the kept precision and
        // are cut off, not rounded.
        scaled = units.digits.substr(0, units.digits.size() - static_cast<std::size_t>(-shift));
    } else {
        // Each digit lies beyond the kept precision, so the value is under 10^-24 units and counts
        // as zero.
        return std::string("0");
    }
    std::string quotient;
    std::uint64_t remainder = 0;
    // Schoolbook long division, one decimal digit at a time. The remainder is below the divisor
    // before each step, so the new quotient digit is at most 9 and fits one character. Leading
    // zeros are skipped, which leaves the quotient empty when the result is zero.
    for (const char c : scaled) {
        remainder = remainder * 10 + static_cast<std::uint64_t>(c - '0');
        const std::uint64_t digit = remainder / kUnitsPerEuro;
        remainder %= kUnitsPerEuro;
        if (!quotient.empty() || digit != 0) quotient.push_back(static_cast<char>('0' + digit));
    }
    if (quotient.empty()) return std::string("0");
    // Pads to 25 digits so that one stands before the point. For "115200000" units the quotient is
    // a 5 followed by 23 zeros; one zero goes in front, and the point then lands after it, giving
    // "0.5" followed by 23 zeros.
    if (static_cast<long long>(quotient.size()) <= kFractionDigits) {
        quotient.insert(0, static_cast<std::size_t>(kFractionDigits + 1) - quotient.size(), '0');
    }
    quotient.insert(quotient.size() - static_cast<std::size_t>(kFractionDigits), 1, '.');
    // The sign is added last because the padding and the point are placed by counting digits.
    if (units.negative) quotient.insert(0, 1, '-');
    return quotient;
}

// ---- HTTP dates ----

std::optional<int> twoDigits(std::string_view text, std::size_t& i) {
    // Exactly two digits are needed, so a day written "6" instead of "06" fails. The index moves
    // only on success and then stands just past the pair, where the caller checks the separator.
    if (i + 2 > text.size() || !text::isASCIIDigit(text[i]) || !text::isASCIIDigit(text[i + 1])) return std::nullopt;
    const int value = (text[i] - '0') * 10 + (text[i + 1] - '0');
    i += 2;
    return value;
}

// The zone's offset from UTC in seconds: "GMT", "UTC", "UT", "GMT+1", "GMT-05:30", "+0100", or a
// North American zone abbreviation.
std::optional<long long> zoneOffset(std::string_view zone) {
    // Offsets in whole hours, negative west of Greenwich. The names match only in capitals, unlike
    // the day and month names in parseHTTPDate.
    static constexpr std::array<std::pair<std::string_view, int>, 11> kNamed{{
        {"GMT", 0},
        {"UTC", 0},
        {"UT", 0},
        {"EST", -5},
        {"EDT", -4},
        {"CST", -6},
        {"CDT", -5},
        {"MST", -7},
        {"MDT", -6},
        {"PST", -8},
        {"PDT", -7},
    }};
    for (const auto& [name, hours] : kNamed) {
        if (zone == name) return static_cast<long long>(hours) * 3600;
    }
    std::string_view rest = zone;
    // The prefix is optional, so "GMT+1" and "+0100" take the same path from here. What remains
    // has to begin with a sign.
    if (rest.starts_with("GMT") || rest.starts_with("UTC")) rest.remove_prefix(3);
    if (rest.empty() || (rest[0] != '+' && rest[0] != '-')) return std::nullopt;
    const int sign = rest[0] == '-' ? -1 : 1;
    rest.remove_prefix(1);
    int hours = 0;
    int minutes = 0;
    std::size_t i = 0;
    while (i < rest.size() && text::isASCIIDigit(rest[i]) && i < 4) ++i;
    // At most four digits are taken. A fifth would stay in the tail and fail both forms below, and
    // so would a count of three.
    const std::string_view digits = rest.substr(0, i);
    std::string_view tail = rest.substr(i);
    // The compact form: "+0530" gives 5 hours and 30 minutes, so 19,800 seconds.
    if (digits.size() == 4 && tail.empty()) {
        hours = (digits[0] - '0') * 10 + (digits[1] - '0');
        minutes = (digits[2] - '0') * 10 + (digits[3] - '0');
    } else if (digits.size() == 1 || digits.size() == 2) {
        hours = digits.size() == 1 ? digits[0] - '0' : (digits[0] - '0') * 10 + (digits[1] - '0');
        // After one or two hour digits the tail is either empty, as in "GMT+1" (3,600 seconds), or
        // exactly a colon and two digits, as in "GMT-05:30" (-19,800 seconds).
        if (!tail.empty()) {
            if (tail.size() != 3 || tail[0] != ':' || !text::isASCIIDigit(tail[1]) || !text::isASCIIDigit(tail[2]))
                return std::nullopt;
            minutes = (tail[1] - '0') * 10 + (tail[2] - '0');
        }
    } else {
        return std::nullopt;
    }
    // Two digits can reach 99, so the range is checked once here for both forms.
    if (hours > 23 || minutes > 59) return std::nullopt;
    return sign * (static_cast<long long>(hours) * 3600 + minutes * 60);
}

// "EEE, dd MMM yyyy HH:mm:ss zzz" with English day and month names.
std::optional<TimePoint> parseHTTPDate(std::string_view text) {
    static constexpr std::array<std::string_view, 7> kDays{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static constexpr std::array<std::string_view, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The fixed part up to and including the space before the zone is 26 characters long, so
    // shorter texts can't match and the substr calls below stay in range. At exactly 26 the zone
    // is empty, and zoneOffset refuses it.
    if (text.size() < 26) return std::nullopt;
    const std::string_view day = text.substr(0, 3);
    // Any of the seven abbreviations passes in any letter case; the moment is computed from day,
    // month and year alone.
    if (std::none_of(kDays.begin(), kDays.end(),
                     [&](std::string_view d) { return text::equalsIgnoringASCIICase(d, day); }))
        return std::nullopt;
    if (text.substr(3, 2) != ", ") return std::nullopt;
    std::size_t i = 5;
    const auto dayOfMonth = twoDigits(text, i);
    if (!dayOfMonth || i >= text.size() || text[i] != ' ') return std::nullopt;
    ++i;
    // Covers the three letters of the month and the space after them, so reading text[i + 3] below
    // stays within the text.
    if (i + 4 > text.size()) return std::nullopt;
    const std::string_view monthName = text.substr(i, 3);
    // Zero means that no name matched; real months are numbered from 1, as std::chrono::month
    // expects.
    unsigned month = 0;
    for (unsigned m = 0; m < kMonths.size(); ++m) {
        if (text::equalsIgnoringASCIICase(kMonths[m], monthName)) month = m + 1;
    }
    if (month == 0 || text[i + 3] != ' ') return std::nullopt;
    i += 4;
    int year = 0;
    for (int k = 0; k < 4; ++k, ++i) {
        if (i >= text.size() || !text::isASCIIDigit(text[i])) return std::nullopt;
        year = year * 10 + (text[i] - '0');
    }
    if (i >= text.size() || text[i] != ' ') return std::nullopt;
    ++i;
    const auto hour = twoDigits(text, i);
    if (!hour || i >= text.size() || text[i] != ':') return std::nullopt;
    ++i;
    const auto minute = twoDigits(text, i);
    if (!minute || i >= text.size() || text[i] != ':') return std::nullopt;
    ++i;
    const auto second = twoDigits(text, i);
    if (!second || i >= text.size() || text[i] != ' ') return std::nullopt;
    ++i;
    const auto offset = zoneOffset(text.substr(i));
    // twoDigits lets values up to 99 through, so the clock ranges are checked here. A leap second
    // written as 60 is refused.
    if (!offset || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(month),
                                           std::chrono::day(static_cast<unsigned>(*dayOfMonth))};
    // ok() rejects days the month doesn't have, such as 00 or 31 Feb, and has to be asked before
    // the date becomes sys_days.
    if (!date.ok() || year < 1700) return std::nullopt;
    // Local time is UTC plus the offset, so the offset is subtracted: 08:00 EST has offset -5
    // hours and becomes 13:00 UTC.
    const auto seconds = std::chrono::sys_days(date).time_since_epoch() + std::chrono::hours(*hour) +
                         std::chrono::minutes(*minute) + std::chrono::seconds(*second) - std::chrono::seconds(*offset);
    return TimePoint(std::chrono::duration_cast<TimePoint::duration>(seconds));
}

// Flattens one JSON scalar to text. `keep` separates a value to leave out from a genuine empty
// string, since both return an empty text.
std::string detailText(const nlohmann::json& value, bool& keep) {
    keep = true;
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? "1" : "0";
    // Has to precede the integer test: nlohmann's is_number_integer is also true for unsigned
    // values, and those above the signed 64-bit maximum would not survive get<std::int64_t>().
    if (value.is_number_unsigned()) return std::to_string(value.get<std::uint64_t>());
    if (value.is_number_integer()) return std::to_string(value.get<std::int64_t>());
    // dump() may write an exponent, as in "1e+20", which parseDecimal can read if the detail is a
    // money amount.
    if (value.is_number_float()) return value.dump();
    // Null, arrays and nested objects end up here, and fromReply skips them.
    keep = false;
    return {};
}

}  // namespace

// The description is built in the body because errorDescription() reads code_ and detail_, which
// must already be set. The stored text keeps the locale of this moment, while a later
// errorDescription() call looks the locale up again.
PlatformError::PlatformError(std::string code, Detail detail, std::optional<double> retryAfter)
    : code_(std::move(code)), detail_(std::move(detail)), retryAfter_(retryAfter) {
    setDescription(errorDescription());
}

// Two shapes of body are understood: {"error": {"code": "rate_limited", "detail": {...}}} and
// {"error": "invalid_grant"}. errorValue is set for either shape, errorObject only for the first,
// and only the first can carry details.
PlatformError PlatformError::fromReply(const HTTPResponse& reply, const nlohmann::json* body, TimePoint now) {
    const nlohmann::json* errorObject = nullptr;
    const nlohmann::json* errorValue = nullptr;
    if (body != nullptr && body->is_object()) {
        if (const auto it = body->find("error"); it != body->end()) {
            errorValue = &*it;
            if (it->is_object()) errorObject = &*it;
        }
    }
    Detail detail;
    if (errorObject != nullptr) {
        if (const auto it = errorObject->find("detail"); it != errorObject->end() && it->is_object()) {
            for (auto entry = it->begin(); entry != it->end(); ++entry) {
                bool keep = false;
                std::string text = detailText(entry.value(), keep);
                if (keep) detail.emplace(entry.key(), std::move(text));
            }
        }
    }
    std::optional<double> retryAfter;
    // A field that can't be parsed leaves retryAfter empty, the same as a reply without the
    // header.
    if (const auto field = reply.headers.value("Retry-After")) retryAfter = parseGatewayRetryAfter(*field, now);

    std::optional<std::string> code;
    // An error object whose code is absent or not a string doesn't try the string shape; it goes
    // on to the status default, and its details are still kept.
    if (errorObject != nullptr) {
        if (const auto it = errorObject->find("code"); it != errorObject->end() && it->is_string()) {
            code = it->get<std::string>();
        }
    } else if (errorValue != nullptr && errorValue->is_string()) {
        code = errorValue->get<std::string>();
    }
    if (!code) code = defaultCode(reply.status);
    return PlatformError(std::move(*code), std::move(detail), retryAfter);
}

PlatformError PlatformError::fromReply(const HTTPResponse& reply, const Bytes& body, TimePoint now) {
    const auto parsed = body.empty() ? std::nullopt : tryParseJson(body);
    // Points into `parsed`, which therefore has to stay alive until the other overload has
    // returned; that overload copies what it keeps.
    const nlohmann::json* object = parsed && parsed->is_object() ? &*parsed : nullptr;
    return fromReply(reply, object, now);
}

std::string PlatformError::errorDescription() const { return errorDescription(currentLocaleIdentifier()); }

// Tries the composed usage-limit text first, then the table, and finally a sentence that quotes
// the code, so a code unknown to the tables still yields a readable message.
std::string PlatformError::errorDescription(std::string_view locale) const {
    if (code_ == "usage_limit_reached") {
        const auto detailValue = [&](const char* key) -> std::optional<std::string> {
            const auto it = detail_.find(key);
            if (it == detail_.end()) return std::nullopt;
            return it->second;
        };
        const std::string usageType = detailValue("usage_type").value_or("");
        // Only these four words from the platform may appear in the sentence; a missing or
        // different type reads as "usage".
        const std::string label =
            usageType == "text" || usageType == "image" || usageType == "video" || usageType == "audio" ? usageType
                                                                                                        : "usage";
        // A limit of zero means switched off, not used up. The comparison is with the exact text
        // "0", which detailText produces for a JSON 0; an absent detail doesn't equal it and falls
        // through to the monthly-limit message.
        if (detailValue("limit_units") == std::optional<std::string>("0")) {
            std::string capitalised = label;
            // The label is never empty, because an unrecognised type was replaced by "usage", so
            // its first character exists. "image" starts the sentence as "Image".
            capitalised[0] = text::asciiUppercase(capitalised[0]);
            return capitalised +
                   " requests are turned off for this account. Change the limit in your Orvan Account. Nothing was "
                   "charged.";
        }
        std::string message =
            "You reached this month\u2019s " + label + " limit. Change it in your Orvan Account. Nothing was charged.";
        // The sentence is added only when the platform says how much the request needs:
        // "460800000" units come out as 2 euros.
        if (const auto needed = detailValue("needed_units")) {
            message += " This request needs " + euros(*needed, locale) + " of room.";
        }
        return message;
    }
    if (const auto message = lookUp(kMessages, code_)) return std::string(*message);
    return "Orvan Account could not finish the request (" + code_ + ").";
}

std::string_view PlatformError::recovery() const noexcept { return lookUp(kRecoveries, code_).value_or("retry"); }

std::string_view PlatformError::portalPage() const noexcept { return lookUp(kPortalPages, code_).value_or("credit"); }

// Depends on the code alone; a Retry-After value does not make an error transient.
bool PlatformError::transient() const noexcept {
    return std::find(kTransientCodes.begin(), kTransientCodes.end(), code_) != kTransientCodes.end();
}

// Built on the first call and then shared; C++ makes that initialisation thread-safe. std::less<>
// allows lookup with a string_view without building a string.
const std::set<std::string, std::less<>>& PlatformError::teamSignInCodes() {
    static const std::set<std::string, std::less<>> codes{
        "organization_sso_required", "organization_sso_reauthentication_required", "organization_sso_unavailable"};
    return codes;
}

URL PlatformError::portalURL(const std::optional<URL>& session) const {
    return OrvanEnvironment::current().portalPage(portalPage(), session);
}

URL PlatformError::portalURL(bool team, const std::optional<URL>& session) const {
    // Only this code depends on the team flag. Its "apps" row in kPortalPages still serves the
    // overload that has no flag.
    if (code_ == "entitlement_required") return OrvanEnvironment::current().appsPage(team, session);
    return portalURL(session);
}

// Fails in two ways with the same text: the input is no number, or the amount has more than 160
// integer digits. "576000000" units divide to 2.5 and are passed on with all 24 fraction digits,
// so rounding happens once, in the formatting.
std::string euros(std::string_view units, std::string_view locale) {
    const auto parsed = parseDecimal(units);
    if (!parsed) return "Unavailable";
    const auto amount = euroDecimal(*parsed);
    if (!amount) return "Unavailable";
    return eurosAmount(*amount, locale);
}

std::string eurosAmount(std::string_view decimalEuros, std::string_view locale) {
    return currencyText(decimalEuros, "EUR", locale).value_or("Unavailable");
}

std::string eurosAmount(std::string_view decimalEuros) { return eurosAmount(decimalEuros, currentLocaleIdentifier()); }

std::string euros(std::string_view units) { return euros(units, currentLocaleIdentifier()); }

std::optional<double> parseGatewayRetryAfter(std::string_view field, TimePoint now) {
    // A decimal floating-point number: an optional sign, then what from_chars reads, up to the end.
    std::string_view number = field;
    // std::from_chars accepts a leading minus but no plus, so the plus is removed by hand.
    if (number.starts_with('+')) {
        number.remove_prefix(1);
        // Without this check "+-5" would be read as -5 once the plus is gone. An emptied number
        // skips the numeric attempt.
        if (number.starts_with('+') || number.starts_with('-')) number = {};
    }
    if (!number.empty()) {
        double seconds = 0;
        const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), seconds);
        // The whole text has to be consumed, so "120 " or "12s" is no number. from_chars also
        // reads "inf" and "nan", which isfinite turns away, and an overflowing value reports an
        // error.
        if (error == std::errc() && end == number.data() + number.size() && std::isfinite(seconds)) return seconds;
    }
    // Reads the original field, not the one with its plus removed. A date already past asks for no
    // wait, so a negative difference becomes 0.
    if (const auto date = parseHTTPDate(field)) {
        const double seconds = std::chrono::duration<double>(*date - now).count();
        return seconds > 0 ? seconds : 0.0;
    }
    return std::nullopt;
}

}  // namespace orvan
