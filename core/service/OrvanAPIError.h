#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/Bytes.h"
#include "base/Error.h"

namespace orvan {

struct HTTPHeaders;

// The one error of every call to the account backend and the account platform. A plain value compared
// field by field; callers read its code, retryable flag, retry-after and detail keys to decide what to do.
// It is never shown to the user: user texts are made from the code by tables.
class OrvanAPIError : public Error {
public:
    OrvanAPIError(std::int64_t status, std::string code, bool retryable,
                  std::optional<std::string> requestID = std::nullopt,
                  std::optional<std::string> detailJSON = std::nullopt,
                  std::optional<double> retryAfter = std::nullopt);

    // A transport failure ("timeout", "network"): status 0, retryable, nothing else.
    static OrvanAPIError transport(std::string code);

    // The error for a non-2xx reply; never fails. `headers` are matched case-insensitively.
    static OrvanAPIError decode(std::int64_t status, const Bytes& body,
                                const std::map<std::string, std::string>& headers);
    static OrvanAPIError decode(std::int64_t status, const Bytes& body, const HTTPHeaders& headers);

    // A 2xx reply that did not decode as the expected type.
    static OrvanAPIError invalidResponse(std::int64_t status);

    // The value of `key` in the detail object as text: texts as they are, whole numbers in decimal ("42"),
    // other numbers in their shortest form ("2.5"), booleans as "1"/"0", other values as compact JSON.
    // Absent when there is no detail object or no such key.
    std::optional<std::string> detail(std::string_view key) const;

    std::int64_t status() const noexcept { return status_; }
    const std::string& code() const noexcept { return code_; }
    bool retryable() const noexcept { return retryable_; }
    const std::optional<std::string>& requestID() const noexcept { return requestID_; }
    const std::optional<std::string>& detailJSON() const noexcept { return detailJSON_; }
    const std::optional<double>& retryAfter() const noexcept { return retryAfter_; }

    bool operator==(const OrvanAPIError& other) const;

private:
    std::int64_t status_;
    std::string code_;
    bool retryable_;
    std::optional<std::string> requestID_;
    std::optional<std::string> detailJSON_;
    std::optional<double> retryAfter_;
};

// Reads a "Retry-After" value as a plain decimal number of seconds; anything else (an HTTP date, spaces,
// trailing text) gives nothing.
std::optional<double> parseRetryAfterSeconds(std::string_view value);

}  // namespace orvan
