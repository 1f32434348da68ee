/*
 * Chooses the one badge shown for an item, or none. The badge function asks its sources in a fixed
 * order: a capture on this device, local attention, the local jobs, the service's report, and last
 * a running operation. The helpers for jobs and reports return nothing when they have no badge to
 * offer, which lets the next source speak. Both draw on the same set of working step names and the
 * same percentage rule, so local and reported work look alike. The code keeps no changing state.
 */
#include "core/jobs/ItemActivity.h"

#include "base/Json.h"
#include "core/jobs/ClockText.h"
#include "core/jobs/ShownPercent.h"

namespace orvan {

namespace {

CopyRef ref(std::string key) { return CopyRef(std::move(key)); }

// Shared by local jobs and the report, so both show the same percentage for the same progress.
CopyRef sendingAudio(const std::optional<JobProgress>& progress) {
    return CopyRef("badge.working.sending_audio", {{"percent", CopyValue::number(ItemActivity::percentage(progress))}});
}

// Table A: a working job's step.
CopyRef workingJobBadge(const std::optional<std::string>& step, const std::optional<JobProgress>& progress) {
    if (!step) return ref("badge.working.writing");
    // These two steps are not in workingSteps, so without this line they would fall through to the
    // writing badge.
    if (*step == "research_queued" || *step == "research_running") return ref("badge.working.researching");
    // Must come before the set lookup: "sending_audio" is in the set too, and would otherwise get
    // a badge without its percentage.
    if (*step == "sending_audio") return sendingAudio(progress);
    if (ItemActivity::workingSteps().count(*step) != 0) return ref("badge.working." + *step);
    return ref("badge.working.writing");
}

// Table B: a waiting job's reason.
CopyRef waitingJobBadge(const std::optional<std::string>& reason) {
    // A missing reason and an unknown one both end as capacity, so a new reason still gives a
    // badge.
    if (!reason) return ref("badge.waiting.capacity");
    const std::string& r = *reason;
    if (r == "network" || r == "sign_in") return ref("badge.waiting.network");
    if (r == "wifi_only") return ref("badge.waiting.wifi_only");
    if (r == "credit") return ref("badge.waiting.credit");
    if (r == "audio") return ref("badge.waiting.audio");
    if (r == "slot") return ref("badge.waiting.slot");
    return ref("badge.waiting.capacity");
}

// Paused, finished, stopped and failed jobs give no badge, so they never hide a later job or the
// report. The switch has no default, which lets a compiler warn when a phase is added.
std::optional<CopyRef> jobBadge(const JobState& job) {
    switch (job.phase) {
        case JobPhase::queued: return ref("badge.waiting.slot");
        case JobPhase::starting:
        case JobPhase::running:
        case JobPhase::stopping:
        case JobPhase::recovering: return workingJobBadge(job.step, job.progress);
        case JobPhase::waiting: return waitingJobBadge(job.reason);
        case JobPhase::needsAttention: return ref("badge.attention");
        case JobPhase::paused:
        case JobPhase::finished:
        case JobPhase::stopped:
        case JobPhase::failed: return std::nullopt;
    }
    return std::nullopt;
}

// The instant of an ISO 8601 internet date-time, with or without fractional seconds.
std::optional<TimePoint> readSince(const std::optional<std::string>& since) {
    // A missing or unreadable time gives none instead of an error, and the recording badge then
    // shows an elapsed time of zero.
    if (!since) return std::nullopt;
    try {
        return parseRFC3339(*since);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<CopyRef> reportBadge(const ItemActivity::Server& report, TimePoint now,
                                   const std::optional<std::string>& deviceName, ItemActivity::Surface surface) {
    const std::string& state = report.state;
    if (state == "needs_attention") return ref("badge.attention");
    if (state == "recording") {
        double seconds = 0;
        if (auto began = readSince(report.since)) {
            // Converts the clock's own unit to seconds with fractions: a start at 12:00:00 and a
            // now of 12:01:30 give 90.0.
            seconds = std::chrono::duration<double>(now - *began).count();
        }
        return CopyRef("badge.recording", {{"elapsed", CopyValue::text(ItemActivity::elapsed(seconds))}});
    }
    if (state == "working") {
        // A missing label is treated as "writing", which is also where an unknown label ends.
        std::string label = report.label.value_or("writing");
        // The labels that need parameters are tested before the set lookup, because the set
        // contains them as well and the lookup adds only the bare name.
        if (label == "threads") {
            return CopyRef("badge.working.threads", {{"n", CopyValue::number(report.count.value_or(0))}});
        }
        if (label == "walkthrough_sections") {
            std::int64_t done = report.progress ? report.progress->done : 0;
            std::int64_t total = report.progress ? report.progress->total : 0;
            return CopyRef("badge.working.walkthrough_sections",
                           {{"done", CopyValue::number(done)}, {"total", CopyValue::number(total)}});
        }
        if (label == "sending_audio") return sendingAudio(report.progress);
        if (ItemActivity::workingSteps().count(label) != 0) return ref("badge.working." + label);
        return ref("badge.working.writing");
    }
    if (state == "waiting") {
        // The report knows fewer reasons than a local job: "network", "wifi_only" and "slot" all
        // become capacity here.
        if (!report.reason) return ref("badge.waiting.capacity");
        const std::string& r = *report.reason;
        if (r == "credit") return ref("badge.waiting.credit");
        if (r == "audio") return ref("badge.waiting.audio");
        if (r == "device") {
            return CopyRef("badge.waiting.device", {{"device_name", CopyValue::text(deviceName.value_or(""))}});
        }
        return ref("badge.waiting.capacity");
    }
    if (state == "ready") {
        // Elsewhere a ready item gives none, so the caller goes on and may still show a running
        // operation.
        if (surface == ItemActivity::Surface::recordings) return ref("badge.ready");
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

const ItemActivity::Local& ItemActivity::Local::none() {
    // Built once on first use and alive until the program ends, so callers may keep the reference.
    static const Local value{};
    return value;
}

ItemActivity::Server ItemActivity::Server::make(std::string state, std::optional<std::string> reason,
                                                std::optional<std::string> label, std::optional<std::int64_t> count,
                                                std::optional<JobProgress> progress, std::optional<std::string> since) {
    // The values follow the field order of Server; the last field has no parameter here and starts
    // empty.
    return Server{std::move(state),    std::move(reason), std::move(label), count,
                  std::move(progress), std::move(since),  std::nullopt};
}

// Each name here doubles as the end of a copy key, "badge.working." plus the name, so adding one
// also calls for copy under that key.
const std::set<std::string, std::less<>>& ItemActivity::workingSteps() {
    static const std::set<std::string, std::less<>> steps = {
        "exporting", "filling_in",   "indexing",    "publishing",           "researching", "sending_audio",
        "threads",   "transcribing", "translating", "walkthrough_sections", "writing",
    };
    return steps;
}

std::optional<CopyRef> ItemActivity::badge(const Local& local, const std::optional<Server>& server,
                                           const std::optional<std::string>& runningOperationID, TimePoint now,
                                           const std::optional<std::string>& deviceName, Surface surface) {
    // Capture comes first, so an item being recorded shows its elapsed time even when it needs
    // attention or has jobs.
    if (local.captureElapsed) return CopyRef("badge.recording", {{"elapsed", CopyValue::text(*local.captureElapsed)}});
    if (local.attention) return ref("badge.attention");
    // The first job with a badge wins, so the order of the list matters: a finished job followed
    // by a running one shows the running one.
    for (const JobState& job : local.jobs) {
        if (auto found = jobBadge(job)) return found;
    }
    if (server) {
        if (auto found = reportBadge(*server, now, deviceName, surface)) return found;
    }
    if (runningOperationID) return ref("badge.working.writing");
    return std::nullopt;
}

std::string ItemActivity::elapsed(double seconds) { return formatClock(seconds); }

std::int64_t ItemActivity::percentage(const std::optional<JobProgress>& progress) {
    if (!progress) return 0;
    // Here done already is the percentage and total is ignored: done 42 passes on 42.
    if (progress->unit == "percent") return shownPercent(static_cast<double>(progress->done));
    // Keeps a zero or negative total out of the division below.
    if (progress->total < 1) return 0;
    // Both counts are converted first, since integer division would turn 3 of 8 into 0; this way
    // 37.5 reaches shownPercent.
    return shownPercent(static_cast<double>(progress->done) / static_cast<double>(progress->total) * 100.0);
}

std::string_view toString(ItemActivity::Surface surface) noexcept {
    return surface == ItemActivity::Surface::recordings ? "recordings" : "sidebar";
}

// Matches exactly and by case; any other text gives none, and no surface is assumed.
std::optional<ItemActivity::Surface> parseItemActivitySurface(std::string_view text) noexcept {
    if (text == "sidebar") return ItemActivity::Surface::sidebar;
    if (text == "recordings") return ItemActivity::Surface::recordings;
    return std::nullopt;
}

void from_json(const nlohmann::json& json, ItemActivity::Server& server) {
    // Only the state is required. Its text is not checked here: an unknown state still reads, and
    // reportBadge then gives no badge for it.
    server.state = jsonRequire<std::string>(json, "state");
    server.reason = jsonOptional<std::string>(json, "reason");
    server.label = jsonOptional<std::string>(json, "label");
    server.count = jsonOptional<std::int64_t>(json, "count");
    server.progress = jsonOptional<JobProgress>(json, "progress");
    server.since = jsonOptional<std::string>(json, "since");
    server.jobIDs = jsonOptional<std::vector<std::string>>(json, "job_ids");
}

}  // namespace orvan
