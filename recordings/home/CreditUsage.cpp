/*
 * Decodes three account replies, turns their decimal texts into euro texts, and holds the current
 * replies for the views to observe. refresh() sends the three requests together and applies the
 * answers after the last has arrived. A generation id guards that step: clear() and a later
 * refresh() draw a new one, and an older refresh stops when it sees the change. Displayed amounts
 * stay decimal text all the way to ICU; doubles serve the near-limit check alone.
 */
#include "recordings/home/CreditUsage.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "base/async/Attempt.h"
#include "base/async/WhenAll.h"

namespace orvan {

// No field is required, so a balance reply that says nothing decodes to a balance with all its
// fields absent.
void from_json(const nlohmann::json& json, CreditBalance& balance) {
    balance.payerLabel = jsonOptional<std::string>(json, "payer_label");
    balance.availableEur = jsonOptional<std::string>(json, "available_eur");
    balance.heldEur = jsonOptional<std::string>(json, "held_eur");
    balance.reason = jsonOptional<std::string>(json, "reason");
    balance.paymentHold = jsonOptional<bool>(json, "payment_hold");
    balance.portalUrl = jsonOptional<std::string>(json, "portal_url");
}

// A limit may lack its cap and the remainder, which has no meaning without one; the other amounts
// are required. An absent cap makes nearLimit() false and creditUnitsEuros() say "No limit".
void from_json(const nlohmann::json& json, MonthlyUsageLimits::Limit& limit) {
    limit.usageType = jsonRequire<std::string>(json, "usage_type");
    limit.limitUnits = jsonOptional<std::string>(json, "limit_units");
    limit.usedUnits = jsonRequire<std::string>(json, "used_units");
    limit.inProgressUnits = jsonRequire<std::string>(json, "in_progress_units");
    limit.remainingUnits = jsonOptional<std::string>(json, "remaining_units");
    limit.overUnits = jsonRequire<std::string>(json, "over_units");
}

void from_json(const nlohmann::json& json, MonthlyUsageLimits& limits) {
    limits.periodEnd = jsonRequire<std::string>(json, "period_end");
    limits.limits = jsonRequire<std::vector<MonthlyUsageLimits::Limit>>(json, "limits");
}

void from_json(const nlohmann::json& json, CreditUsageReport::Row& row) {
    row.usageType = jsonOptional<std::string>(json, "usage_type");
    row.model = jsonOptional<std::string>(json, "model");
    row.person = jsonOptional<std::string>(json, "person");
    row.eur = jsonRequire<std::string>(json, "eur");
    row.operations = jsonRequire<std::int64_t>(json, "operations");
}

void from_json(const nlohmann::json& json, CreditUsageReport& report) {
    report.scope = jsonRequire<std::string>(json, "scope");
    report.totalEur = jsonRequire<std::string>(json, "total_eur");
    report.operations = jsonRequire<std::int64_t>(json, "operations");
    report.rows = jsonRequire<std::vector<CreditUsageReport::Row>>(json, "rows");
    report.portalUrl = jsonOptional<std::string>(json, "portal_url");
}

namespace {

// One number in the C locale's syntax, the whole text.
std::optional<double> cNumber(const std::string& text) {
    // The cast matters: isspace() is undefined for a negative char, which a byte of UTF-8 text can
    // be.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
    double value = 0;
    const char* begin = text.data();
    if (*begin == '+') ++begin;  // strtod's syntax allows a plus sign; from_chars does not
    const auto [end, ec] = std::from_chars(begin, text.data() + text.size(), value);
    // Parsing has to use up the whole text. "70x" stops at the x and "100 " at the space, and both
    // are refused rather than read as 70 and 100.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A decimal text: an optional sign, digits with at most one ".", and no more than 38 significant digits (the
// precision the amounts are kept in). Gives the sign and the digits with the position of the decimal point.
struct Decimal {
    bool negative = false;
    std::string digits;    // without leading zeros ("" for zero)
    std::size_t fraction;  // how many of the digits are after the point
};

// Reads the text into sign, digits and scale, the value being the digits divided by ten to the
// power of `fraction`. "-0.05" drops the zero before the point and gives negative, "05" and 2. "0"
// gives no digits at all. Exponents, spaces and grouping marks are refused.
std::optional<Decimal> readDecimal(const std::string& text) {
    std::size_t i = 0;
    Decimal out{false, {}, 0};
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) out.negative = text[i++] == '-';
    bool point = false;
    bool any = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') return std::nullopt;
        // Set for a skipped zero too, which tells "0" from texts without a digit, such as "-" or
        // ".".
        any = true;
        // A zero after the point is kept even when no other digit came before it, because it holds
        // a decimal place.
        if (out.digits.empty() && c == '0' && !point) continue;
        out.digits.push_back(c);
        if (point) ++out.fraction;
    }
    if (!any) return std::nullopt;
    // Leading zeros of the fraction are not significant.
    std::size_t lead = 0;
    while (lead < out.digits.size() && out.digits[lead] == '0') ++lead;
    if (out.digits.size() - lead > 38) return std::nullopt;
    return out;
}

// Writes the digits back with the point in place, padding so that at least one digit stands before
// it. Digits "05" with fraction 2 become "005" and then "0.05"; empty digits become "0".
std::string plainText(const Decimal& d) {
    std::string digits = d.digits;
    if (digits.size() <= d.fraction) digits.insert(0, d.fraction - digits.size() + 1, '0');
    std::string out = (d.negative ? "-" : "") + digits.substr(0, digits.size() - d.fraction);
    if (d.fraction) out += "." + digits.substr(digits.size() - d.fraction);
    return out;
}

// The decimal divided by `divisor`, to 40 places after the point (far below the cent the display keeps).
std::string dividedText(const Decimal& d, std::uint64_t divisor) {
    constexpr std::size_t places = 40;
    std::string digits = d.digits.empty() ? "0" : d.digits;
    std::string quotient;
    unsigned __int128 rest = 0;
    // Zeros are appended until 40 decimal places are reached; an amount with more places than that
    // keeps its own. Dividing 115200000 by 230400000 takes 9 + 40 steps: the first nine quotient
    // digits are 0, the tenth is 1152000000 / 230400000 = 5, and the text reads 0.5 after its
    // leading zeros.
    const std::size_t total = digits.size() + (places > d.fraction ? places - d.fraction : 0);
    for (std::size_t k = 0; k < total; ++k) {
        const int digit = k < digits.size() ? digits[k] - '0' : 0;
        // The remainder is below the divisor before each step, so the quotient is a single digit
        // from 0 to 9.
        rest = rest * 10 + static_cast<unsigned>(digit);
        quotient.push_back(static_cast<char>('0' + static_cast<int>(rest / divisor)));
        rest %= divisor;
    }
    const std::size_t fraction = d.fraction + (total - digits.size());
    Decimal q{d.negative, quotient, fraction};
    return plainText(q);
}

std::string currency(const std::string& decimal, const std::string& locale) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale where(locale.c_str());
    const icu::number::LocalizedNumberFormatter format =
        icu::number::NumberFormatter::withLocale(where.isBogus() ? icu::Locale::getRoot() : where)
            .unit(icu::CurrencyUnit(u"EUR", status));
    // ICU gets the decimal as text, so a long amount is not rounded through a double first. ICU
    // calls do nothing once the status has failed, so one check at the end covers the steps above;
    // a failure gives an empty text.
    const icu::number::FormattedNumber formatted = format.formatDecimal(decimal.c_str(), status);
    std::string out;
    formatted.toString(status).toUTF8String(out);
    return U_FAILURE(status) ? std::string() : out;
}

}  // namespace

bool MonthlyUsageLimits::Limit::nearLimit() const {
    if (!limitUnits) return false;
    const std::optional<double> limit = cNumber(*limitUnits);
    const std::optional<double> used = cNumber(usedUnits);
    const std::optional<double> running = cNumber(inProgressUnits);
    // An unreadable amount counts as not near. The test is written as not greater than zero so
    // that it also turns away a NaN, which from_chars can produce.
    if (!limit || !used || !running || !(*limit > 0)) return false;
    // With a limit of 100 the mark is 80: 70 used and 10 running reach it, 70 and 9.99 do not.
    return *limit * 0.8 <= *used + *running;
}

std::string creditEuros(const std::optional<std::string>& text, const std::string& locale) {
    const std::optional<Decimal> value = text ? readDecimal(*text) : std::nullopt;
    if (!value) return "Unavailable";
    return currency(plainText(*value), locale);
}

std::string creditUnitsEuros(const std::optional<std::string>& text, const std::string& locale) {
    const std::optional<Decimal> value = text ? readDecimal(*text) : std::nullopt;
    if (!value) return "No limit";
    // The result is rounded to cents by the currency format, so a few units show as zero euros.
    return currency(dividedText(*value, 230'400'000), locale);
}

CreditUsage::CreditUsage(const ServiceClient& client) : client_(client) {}

void CreditUsage::activate(const AccessGrant& grant, std::string token) {
    const bool same = identity_ && identity_->userID == grant.identity.userID &&
                      identity_->workspaceID == grant.identity.workspaceID && token_ == token;
    // Clearing comes before the assignments because clear() also empties the identity and the
    // token. Activating again with the same user, workspace and token keeps what is loaded and
    // lets a running refresh finish.
    if (!same) clear();
    identity_ = grant.identity;
    token_ = std::move(token);
}

void CreditUsage::clear() {
    // The new id makes a running refresh drop its answers. Such a refresh no longer lowers the
    // loading flag, so clear() does it below.
    generation_ = UUID::random();
    token_.reset();
    identity_.reset();
    balance_.set(std::nullopt);
    limits_.set(std::nullopt);
    report_.set(std::nullopt);
    error_.set(std::nullopt);
    limitsError_.set(std::nullopt);
    loading_.set(false);
}

// Sorts a failure into one of three results. An unauthorized answer empties the store and tells
// the owner, with no error text; status 403 gives the role text; anything else falls through to
// the connection text. The pointer must not be null, as it is rethrown.
void CreditUsage::failed(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ServiceError& service) {
        if (service.kind() == ServiceError::Kind::unauthorized) {
            clear();
            if (onAccessRevoked_) onAccessRevoked_();
            return;
        }
    } catch (const AssistantFailure& failure) {
        if (failure.status == 403) {
            error_.set(std::string(roleText));
            return;
        }
    } catch (...) {}
    error_.set(std::string(connectionText));
}

Task<void> CreditUsage::refresh(std::string group, std::string timezone) {
    if (!token_) co_return;
    // A copy, because clear() may empty the member while this coroutine is suspended.
    const std::string token = *token_;
    const UUID generation = UUID::random();
    generation_ = generation;
    loading_.set(true);
    error_.set(std::nullopt);
    limitsError_.set(std::nullopt);
    report_.set(std::nullopt);
    // attempt() turns a failure into part of the result, so one failed request leaves the other
    // two answers usable.
    auto [balance, limits, report] = co_await whenAll(
        attempt(client_.assistant<CreditBalance>("credit", token, "GET")),
        attempt(client_.assistant<MonthlyUsageLimits>("credit/limits", token, "GET")),
        attempt(client_.assistant<CreditUsageReport>("usage/report", token, "GET", std::nullopt, std::nullopt,
                                                     {{"group_by", group}, {"tz", timezone}})));
    if (generation_ != generation) co_return;
    // Set even when the request failed, which removes the balance of an earlier refresh.
    balance_.set(balance.value);
    if (balance.failure) failed(balance.failure);
    // failed() may have called clear(). Going on would put the limits of a revoked session back
    // into the emptied store.
    if (generation_ != generation) co_return;
    limits_.set(limits.value);
    if (limits.failure) {
        bool unauthorized = false;
        std::optional<int> status;
        try {
            std::rethrow_exception(limits.failure);
        } catch (const ServiceError& service) {
            unauthorized = service.kind() == ServiceError::Kind::unauthorized;
        } catch (const AssistantFailure& failure) {
            status = failure.status;
        } catch (...) {}
        // Lost access concerns the whole store and goes through failed(); other failures stay in
        // the text for the limits.
        if (unauthorized) failed(limits.failure);
        else limitsError_.set(std::string(status == 403 ? roleText : connectionText));
    }
    if (generation_ != generation) co_return;
    if (report.value) report_.set(report.value);
    // Handled last, so when the balance and the report both fail, the report's text is the one
    // that remains.
    if (report.failure) failed(report.failure);
    if (generation_ == generation) loading_.set(false);
}

}  // namespace orvan
