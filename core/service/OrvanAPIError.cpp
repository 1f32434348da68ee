/*
 * Turns a failed reply into one error value, whichever shape its body has. Both decode overloads
 * only find the Retry-After value in their own header type and then share decodeWithRetryAfter,
 * which tries a structured error object, then a plain detail text, then the status alone. A
 * structured detail is stored as JSON text and parsed again when detail() is asked for a key.
 */
#include "core/service/OrvanAPIError.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/Json.h"
#include "base/Text.h"
#include "os/http/HTTP.h"

namespace orvan {

namespace {

std::string describe(std::int64_t status, const std::string& code) {
    return "service error " + code + " (status " + std::to_string(status) + ")";
}

// Shortest decimal text that reads back as the same double.
std::string shortestDecimal(double value) {
    // The longest shortest-form double takes 24 characters, so the buffer cannot run out and the
    // error code needs no check. to_chars writes no terminating zero, hence the end pointer below.
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// The sources are tried from most to least specific, and each sets the retryable flag by its own
// rule. A body that is empty, is not JSON or is no object goes straight to the status table.
OrvanAPIError decodeWithRetryAfter(std::int64_t status, const Bytes& body, std::optional<double> retryAfter) {
    const auto parsed = tryParseJson(body);
    if (parsed && parsed->is_object()) {
        const auto& object = *parsed;
        auto error = object.find("error");
        if (error != object.end() && error->is_object()) {
            auto code = error->find("code");
            // Without a text code the error object is passed over, not rejected:
            // {"error":{"code":7},"detail":"bad_input"} with status 400 ends up with the code
            // "bad_input".
            if (code != error->end() && code->is_string()) {
                std::optional<std::string> detailJSON;
                auto detail = error->find("detail");
                // Only an object or array is kept; a text detail inside the error object is
                // dropped.
                if (detail != error->end() && (detail->is_object() || detail->is_array()))
                    detailJSON = writeJson(*detail);
                // The service's own flag decides here and the status is not consulted, so a 503
                // without the flag is not retryable.
                bool retryable = false;
                auto flag = error->find("retryable");
                if (flag != error->end() && flag->is_boolean()) retryable = flag->get<bool>();
                std::optional<std::string> requestID;
                auto id = error->find("request_id");
                if (id != error->end() && id->is_string()) requestID = id->get<std::string>();
                return OrvanAPIError(status, code->get<std::string>(), retryable, std::move(requestID),
                                     std::move(detailJSON), retryAfter);
            }
        }
        // The detail text itself becomes the code. Only the status range counts for retrying, so a
        // 429 with such a text is not retryable, unlike a 429 that reaches the table below.
        auto detail = object.find("detail");
        if (detail != object.end() && detail->is_string())
            return OrvanAPIError(status, detail->get<std::string>(), status >= 500, std::nullopt, std::nullopt,
                                 retryAfter);
    }
    std::string code;
    // The exact statuses must come before the range test, which would otherwise take them. What
    // remains below 500, such as 302 or 403, becomes "invalid_request".
    if (status == 429) code = "rate_limited";
    else if (status == 404) code = "not_found";
    else if (status == 401) code = "not_authenticated";
    else if (status < 500) code = "invalid_request";
    else code = "unavailable";
    return OrvanAPIError(status, std::move(code), status >= 500 || status == 429, std::nullopt, std::nullopt,
                         retryAfter);
}

}  // namespace

// The base class is initialised before the members, so describe still reads `code` before it is
// moved into code_.
OrvanAPIError::OrvanAPIError(std::int64_t status, std::string code, bool retryable,
                             std::optional<std::string> requestID, std::optional<std::string> detailJSON,
                             std::optional<double> retryAfter)
    : Error(describe(status, code)),
      status_(status),
      code_(std::move(code)),
      retryable_(retryable),
      requestID_(std::move(requestID)),
      detailJSON_(std::move(detailJSON)),
      retryAfter_(retryAfter) {}

OrvanAPIError OrvanAPIError::transport(std::string code) { return OrvanAPIError(0, std::move(code), true); }

OrvanAPIError OrvanAPIError::invalidResponse(std::int64_t status) {
    return OrvanAPIError(status, "invalid_response", false);
}

std::optional<double> parseRetryAfterSeconds(std::string_view value) {
    if (value.empty()) return std::nullopt;
    // Digits with an optional sign, fraction and exponent; nothing before or after.
    const char first = value.front();
    // from_chars would accept "inf" and "nan", so the first character is checked beforehand. This
    // also refuses leading spaces.
    if (!(text::isASCIIDigit(first) || first == '.' || first == '+' || first == '-')) return std::nullopt;
    std::string_view text = value;
    // from_chars does not take a plus sign, so it is removed here; a second sign after it, as in
    // "+-1", is refused.
    if (text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
    }
    double seconds = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), seconds, std::chars_format::general);
    // The number must use up the whole text: "0x10" stops after the 0 and "1s" after the 1, so
    // both give nothing. "1e999" fails as out of range.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
    if (!std::isfinite(seconds)) return std::nullopt;
    return seconds;
}

OrvanAPIError OrvanAPIError::decode(std::int64_t status, const Bytes& body,
                                    const std::map<std::string, std::string>& headers) {
    std::optional<double> retryAfter;
    // The map's own lookup is case-sensitive, hence the scan. The first match ends it even if its
    // value does not parse.
    for (const auto& [name, value] : headers) {
        if (text::equalsIgnoringASCIICase(name, "Retry-After")) {
            retryAfter = parseRetryAfterSeconds(value);
            break;
        }
    }
    return decodeWithRetryAfter(status, body, retryAfter);
}

OrvanAPIError OrvanAPIError::decode(std::int64_t status, const Bytes& body, const HTTPHeaders& headers) {
    std::optional<double> retryAfter;
    if (auto value = headers.value("Retry-After")) retryAfter = parseRetryAfterSeconds(*value);
    return decodeWithRetryAfter(status, body, retryAfter);
}

std::optional<std::string> OrvanAPIError::detail(std::string_view key) const {
    if (!detailJSON_) return std::nullopt;
    // The constructor accepts any text as detail, so a parse failure or an array means "no such
    // key" here, not an exception.
    const auto parsed = tryParseJson(std::string_view(*detailJSON_));
    if (!parsed || !parsed->is_object()) return std::nullopt;
    auto it = parsed->find(std::string(key));
    if (it == parsed->end()) return std::nullopt;
    const auto& value = *it;
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? "1" : "0";
    if (value.is_number_integer()) return value.dump();
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // Whole values print without a fraction or exponent, so 42.0 gives "42". The bound lies
        // just under 2^53, up to which a double holds every whole number exactly, and keeps the
        // cast in range; 1e16 takes the shortest form instead.
        if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 9.0e15)
            return std::to_string(static_cast<long long>(number));
        return shortestDecimal(number);
    }
    // Objects, arrays and null arrive here, so a key holding null gives JSON text and is not
    // reported as absent.
    return writeJson(value);
}

// The details are compared as text, so two equal objects with differently ordered keys or spacing
// count as different.
bool OrvanAPIError::operator==(const OrvanAPIError& other) const {
    return status_ == other.status_ && code_ == other.code_ && retryable_ == other.retryable_ &&
           requestID_ == other.requestID_ && detailJSON_ == other.detailJSON_ && retryAfter_ == other.retryAfter_;
}

}  // namespace orvan
