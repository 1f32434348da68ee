#pragma once

// The backend's time-saved records: the account's month (or range of days) added up over its devices, and
// the reply of a write. The calls are members of OrvanBackend (see its "time-saved" block):
//
//   timeSaved(month, token)                 GET    api/v1/me/time-saved?month=M
//   timeSaved(from, to, token)              GET    api/v1/me/time-saved?from=D1&to=D2
//   putTimeSavedDay(device, day, ...)       PUT    api/v1/me/time-saved/<device lower-cased>/<day>
//   putTimeSavedMonth(device, month, ...)   PUT    api/v1/me/time-saved/<device lower-cased>/<month>
//   resetTimeSaved(key, token)              DELETE api/v1/me/time-saved   (Idempotency-Key: key)
//   sendTimeSaved(ledger, device, token)    writes every unsent day of a ledger; never fails

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/service/OrvanBackend.h"
#include "core/service/TimeSaved.h"

namespace orvan {

struct OrvanBackend::TimeSavedMonth {
    struct Total {
        std::int64_t actions = 0;  // "actions"
        std::int64_t seconds = 0;  // "seconds"
        bool operator==(const Total&) const = default;
    };
    struct Device {
        std::string deviceID;                        // "device_id"
        std::optional<std::int64_t> revision;        // "revision"
        std::map<std::string, std::int64_t> counts;  // "counts": {kind: {"count": n}}; empty when missing
        bool operator==(const Device&) const = default;
    };
    struct Day {
        std::string date;          // "date"
        std::int64_t actions = 0;  // "actions"
        std::int64_t seconds = 0;  // "seconds"
        bool operator==(const Day&) const = default;
    };

    Total total;                           // "total"
    std::vector<Device> devices;           // "devices"
    std::optional<std::string> from;       // "from"
    std::optional<std::string> to;         // "to"
    std::optional<std::vector<Day>> days;  // "days"
    std::optional<std::string> month;      // "month"

    bool operator==(const TimeSavedMonth&) const = default;
};

struct OrvanBackend::TimeSavedWrite {
    std::optional<std::string> date;   // "date"
    std::optional<std::string> month;  // "month"
    std::int64_t revision = 0;         // "revision": the written key's revision now
    bool operator==(const TimeSavedWrite&) const = default;
};

// The outcome of sendTimeSaved.
enum class OrvanBackend::TimeSavedSent {
    days,        // every unsent day was written day by day, or there was nothing to write
    months,      // the backend takes only monthly totals, and every month total was written
    incomplete,  // at least one write failed; what failed stays unsent
};

std::string_view toString(OrvanBackend::TimeSavedSent outcome);

// Codes of the time-saved writes.
inline constexpr const char* kTimeSavedRevisionConflict = "time_saved_revision_conflict";

// Reads a revision from a conflict's detail: an optional "+" or "-", then decimal digits only, within 64 bits.
std::optional<std::int64_t> parseRevisionDetail(std::string_view text);

void from_json(const nlohmann::json& json, OrvanBackend::TimeSavedMonth::Total& value);
void to_json(nlohmann::json& json, const OrvanBackend::TimeSavedMonth::Total& value);
void from_json(const nlohmann::json& json, OrvanBackend::TimeSavedMonth::Device& value);
void to_json(nlohmann::json& json, const OrvanBackend::TimeSavedMonth::Device& value);
void from_json(const nlohmann::json& json, OrvanBackend::TimeSavedMonth::Day& value);
void to_json(nlohmann::json& json, const OrvanBackend::TimeSavedMonth::Day& value);
void from_json(const nlohmann::json& json, OrvanBackend::TimeSavedMonth& value);
void to_json(nlohmann::json& json, const OrvanBackend::TimeSavedMonth& value);
void from_json(const nlohmann::json& json, OrvanBackend::TimeSavedWrite& value);
void to_json(nlohmann::json& json, const OrvanBackend::TimeSavedWrite& value);

}  // namespace orvan
