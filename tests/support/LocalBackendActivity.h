#pragma once

// The local backend's activity list ("/api/v1/activity/jobs"): the account's jobs on the service, newest first,
// read in pages of at most 100 with a cursor, and their cancel ("/api/v1/activity/jobs/<id>/cancel"). The
// fixture keeps it in step with what it runs (its AI operations outside chats and the folder questions it
// queued) and with jobs a test or a run by hand adds; every change of a job's record is handed back so that the
// account stream tells it as "job.changed". Not thread-safe: the fixture calls it under its lock.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/LoopbackServer.h"

namespace orvan::testing {

class LocalBackendActivity {
public:
    struct Reply {
        int status = 200;
        nlohmann::json body;
        std::optional<nlohmann::json> changed;  // the job whose record changed: its "job.changed" event
    };

    // Whether the request is the activity list's.
    static bool serves(const std::vector<std::string>& parts);
    Reply handle(const LoopbackRequest& request, const std::vector<std::string>& parts);

    // Adds the job or brings a known one (by "id") up to the members given; the job's new record when anything
    // changed, else none. A job without "id" gets one; "state" defaults to "queued", "can_cancel" to true.
    std::optional<nlohmann::json> put(nlohmann::json job);
    // The job's record, if it is listed.
    std::optional<nlohmann::json> job(const std::string& id) const;

    static bool isTerminal(const std::string& state);

private:
    Reply list(const LoopbackRequest& request) const;
    Reply cancel(const std::string& id);

    std::vector<nlohmann::json> jobs_;  // newest first
    std::int64_t next_ = 1;
};

}  // namespace orvan::testing
