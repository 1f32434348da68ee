#pragma once

// Dates as the system reads and writes them: RFC 3339 texts on the wire, seconds since the Unix epoch or
// since the reference date (2001-01-01T00:00:00Z) in stored documents.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/Error.h"

namespace orvan {

using TimePoint = std::chrono::system_clock::time_point;

// 2001-01-01T00:00:00Z in Unix seconds.
inline constexpr std::int64_t kReferenceDateUnixSeconds = 978307200;

// Thrown by parseRFC3339. what() is exactly "Not an RFC 3339 time: " followed by the text.
class TimeParseError : public Error {
public:
    explicit TimeParseError(std::string_view text);
    const std::string& text() const noexcept { return text_; }

private:
    std::string text_;
};

// Reads "YYYY-MM-DDTHH:MM:SS", an optional fraction of 1 to 9 digits, then "Z" or "+HH:MM"/"-HH:MM".
// Strict: upper-case "T" and "Z" only, every field in range (leap years honoured, second 60 refused),
// offsets up to ±23:59, nothing after the zone. Dates outside what TimePoint can hold (about 1678–2262)
// are refused too.
TimePoint parseRFC3339(std::string_view text);  // throws TimeParseError
std::optional<TimePoint> tryParseRFC3339(std::string_view text) noexcept;

// UTC with "Z": "2024-05-01T12:00:00Z", or with fractionDigits (0..9, clamped) fraction digits, truncated
// toward the past: formatRFC3339(t, 3) == "2024-05-01T12:00:00.250Z".
std::string formatRFC3339(TimePoint time, int fractionDigits = 0);

// Seconds since 2001-01-01T00:00:00Z. fromReferenceSeconds keeps microseconds; NaN reads as the reference
// date itself and values beyond TimePoint's range are clamped to it.
double toReferenceSeconds(TimePoint time);
TimePoint fromReferenceSeconds(double seconds);

// Seconds since 1970-01-01T00:00:00Z, same rules as above.
double toUnixSeconds(TimePoint time);
TimePoint fromUnixSeconds(double seconds);

}  // namespace orvan
