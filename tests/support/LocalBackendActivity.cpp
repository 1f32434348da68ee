/*
 * Keeps a list of job records in memory and answers the requests that page through it or cancel a
 * job. Jobs enter or change through put, which shares the id lookup, the revision count and the
 * newest-first order with cancel, list and job. A record that really changes gets the next
 * revision and is handed back to the caller; a call that changes nothing hands back no change.
 */
#include "tests/support/LocalBackendActivity.h"

#include <algorithm>
#include <chrono>

#include "base/Time.h"
#include "tests/support/LocalBackendRefusal.h"

namespace orvan::testing {

using nlohmann::json;
using ActivityReply = LocalBackendActivity::Reply;

namespace {

// None when the parameter is missing, so the caller's default applies. Text that is no whole
// number becomes -1, which list refuses for both of its parameters: "12x" parses as 12 but uses 2
// of 3 characters.
std::optional<std::int64_t> integer(const LoopbackRequest& request, const std::string& name) {
    auto found = request.params.find(name);
    if (found == request.params.end()) return std::nullopt;
    try {
        std::size_t used = 0;
        const long long value = std::stoll(found->second, &used);
        if (used != found->second.size()) return -1;
        return value;
    } catch (const std::exception&) {
        return -1;
    }
}

}  // namespace

bool LocalBackendActivity::serves(const std::vector<std::string>& parts) {
    return parts.size() >= 4 && parts[0] == "api" && parts[1] == "v1" && parts[2] == "activity" && parts[3] == "jobs";
}

bool LocalBackendActivity::isTerminal(const std::string& state) {
    return state == "succeeded" || state == "partial" || state == "failed" || state == "cancelled" ||
           state == "canceled";
}

ActivityReply LocalBackendActivity::handle(const LoopbackRequest& request, const std::vector<std::string>& parts) {
    if (request.method == "GET" && parts.size() == 4) return list(request);
    if (request.method == "POST" && parts.size() == 6 && parts[5] == "cancel") return cancel(parts[4]);
    return detailRefusal<ActivityReply>(404, "not_found");
}

ActivityReply LocalBackendActivity::list(const LoopbackRequest& request) const {
    const std::int64_t limit = integer(request, "limit").value_or(100);
    const std::int64_t cursor = integer(request, "cursor").value_or(0);
    if (limit < 1 || limit > 100 || cursor < 0) return detailRefusal<ActivityReply>(400, "invalid_request");
    json items = json::array();
    // The cursor is an index into jobs_. With 250 jobs, cursor 200 and limit 100, the page holds
    // 50 items and end is 250, so no next_cursor follows. A cursor past the end gives an empty
    // page.
    for (std::size_t i = static_cast<std::size_t>(cursor); i < jobs_.size() && std::ssize(items) < limit; ++i)
        items.push_back(jobs_[i]);
    json page = {{"items", items}};
    const std::int64_t end = cursor + std::ssize(items);
    if (end < std::ssize(jobs_)) page["next_cursor"] = std::to_string(end);
    return {200, page, std::nullopt};
}

ActivityReply LocalBackendActivity::cancel(const std::string& id) {
    auto found = std::ranges::find_if(jobs_, [&](const json& job) { return job.value("id", "") == id; });
    if (found == jobs_.end()) return detailRefusal<ActivityReply>(404, "job_not_found");
    json& job = *found;
    if (isTerminal(job.value("state", ""))) return {200, job, std::nullopt};  // already over: nothing to stop
    if (!job.value("can_cancel", true)) return detailRefusal<ActivityReply>(409, "job_not_cancellable");
    job["state"] = "cancelled";
    job["can_cancel"] = false;
    job["revision"] = job.value("revision", 0) + 1;
    job["last_progress_at"] = formatRFC3339(std::chrono::system_clock::now(), 3);
    // The second copy of the job fills `changed`; the replies above leave it empty because no
    // record moved.
    return {200, job, job};
}

std::optional<json> LocalBackendActivity::put(json given) {
    if (!given.is_object()) return std::nullopt;
    if (!given.contains("id") || !given["id"].is_string()) given["id"] = "job-" + std::to_string(next_++);
    const std::string id = given["id"];
    auto found = std::ranges::find_if(jobs_, [&](const json& job) { return job.value("id", "") == id; });
    if (found == jobs_.end()) {
        json job = {{"state", "queued"},
                    {"can_cancel", true},
                    {"revision", 1},
                    {"created_at", formatRFC3339(std::chrono::system_clock::now(), 3)}};
        // The given members win over the defaults, a given "revision" included.
        job.update(given);
        jobs_.insert(jobs_.begin(), job);
        return job;
    }
    json updated = *found;
    updated.update(given);
    // Compared before the revision is raised; otherwise a repeated put would always count as a
    // change.
    if (updated == *found) return std::nullopt;
    // Set after the merge, so a known job's revision goes up by one from the stored value whatever
    // the caller sent.
    updated["revision"] = found->value("revision", 0) + 1;
    *found = updated;
    return updated;
}

std::optional<json> LocalBackendActivity::job(const std::string& id) const {
    auto found = std::ranges::find_if(jobs_, [&](const json& job) { return job.value("id", "") == id; });
    if (found == jobs_.end()) return std::nullopt;
    return *found;
}

}  // namespace orvan::testing
