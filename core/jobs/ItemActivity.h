#pragma once

// The one activity badge a library item shows in the sidebar: a recording runs, the item needs attention,
// work on it waits (and for what) or runs (and what kind), or a recording is ready. Pure functions of what
// this Mac knows, the service's activity report and the item's running operation.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/Time.h"
#include "core/jobs/CopyRef.h"
#include "core/jobs/JobState.h"

namespace orvan {

struct ItemActivity {
    // What this Mac knows of the item.
    struct Local {
        std::optional<std::string> captureElapsed;  // present while a capture runs here: the elapsed text
        std::optional<std::string> attention;       // this Mac's own reason why the item needs attention
        std::vector<JobState> jobs;                 // this Mac's jobs for the item, in the caller's order

        // Nothing known.
        static const Local& none();

        bool operator==(const Local&) const = default;
    };

    // The service's activity report for one item; read from JSON only.
    struct Server {
        std::string state;                               // "state"
        std::optional<std::string> reason;               // "reason"
        std::optional<std::string> label;                // "label"
        std::optional<std::int64_t> count;               // "count"
        std::optional<JobProgress> progress;             // "progress"
        std::optional<std::string> since;                // "since": ISO 8601 internet date-time
        std::optional<std::vector<std::string>> jobIDs;  // "job_ids"

        static Server make(std::string state, std::optional<std::string> reason = std::nullopt,
                           std::optional<std::string> label = std::nullopt,
                           std::optional<std::int64_t> count = std::nullopt,
                           std::optional<JobProgress> progress = std::nullopt,
                           std::optional<std::string> since = std::nullopt);

        bool operator==(const Server&) const = default;
    };

    // Where the badge is shown; only a "ready" report depends on it.
    enum class Surface { sidebar, recordings };

    // The eleven working-step names that have a badge of their own ("badge.working." + name).
    static const std::set<std::string, std::less<>>& workingSteps();

    // The badge of an item, or nullopt. `deviceName` names the device that waiting work needs.
    static std::optional<CopyRef> badge(const Local& local, const std::optional<Server>& server,
                                        const std::optional<std::string>& runningOperationID, TimePoint now,
                                        const std::optional<std::string>& deviceName, Surface surface);

    // formatClock of the seconds (core/jobs/ClockText.h).
    static std::string elapsed(double seconds);

    // The percentage of a progress: 0 without one, `done` for the unit "percent", 0 for a total below 1,
    // else done / total * 100; shown values are held to 0-100.
    static std::int64_t percentage(const std::optional<JobProgress>& progress);
};

std::string_view toString(ItemActivity::Surface surface) noexcept;
std::optional<ItemActivity::Surface> parseItemActivitySurface(std::string_view text) noexcept;

// Strict: "state" required; an optional member of the wrong type throws JsonError.
void from_json(const nlohmann::json& json, ItemActivity::Server& server);

}  // namespace orvan
