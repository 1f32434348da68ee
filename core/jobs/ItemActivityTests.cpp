/*
 * Pins which badge an item shows for given local facts, service report, running operation and
 * surface. The cases go through small helpers that fill in neutral defaults and fix the clock, so
 * each line names just the inputs that matter to it. The precedence comes first, then the badges
 * of jobs, those of reports, the elapsed text and the reading of a report from JSON. Expected
 * badges are compared as whole CopyRefs, so a missing or extra parameter fails a case as surely as
 * a wrong key.
 */
#include "core/jobs/ItemActivity.h"

#include <gtest/gtest.h>

#include "base/Json.h"

namespace orvan {
namespace {

using Local = ItemActivity::Local;
using Server = ItemActivity::Server;
using Surface = ItemActivity::Surface;

// Fixed so that the elapsed texts below can be worked out by hand; each `since` value is measured
// against this noon.
const TimePoint kNow = parseRFC3339("2025-03-01T12:00:00Z");

// The defaults stand for no report, no operation, no device name and the sidebar, so a case that
// expects a "ready" badge must pass the surface itself.
std::optional<CopyRef> badge(const Local& local, const std::optional<Server>& server = std::nullopt,
                             std::optional<std::string> operation = std::nullopt,
                             std::optional<std::string> device = std::nullopt, Surface surface = Surface::sidebar) {
    return ItemActivity::badge(local, server, operation, kNow, device, surface);
}

// Local is filled by position: elapsed text, attention, jobs. The two nullopts keep the
// higher-ranking facts out of the way of the job badges.
Local jobs(std::vector<JobState> states) { return Local{std::nullopt, std::nullopt, std::move(states)}; }

CopyRef key(std::string k, std::map<std::string, CopyValue> params = {}) {
    return CopyRef(std::move(k), std::move(params));
}

// The factory demands a reason, so it is removed afterwards to get a waiting job without one.
JobState reasonlessWaiting() {
    JobState state = JobState::waiting("x");
    state.reason.reset();
    return state;
}

// Each step takes away the winner of the step before: capture, attention, jobs, report and last
// the operation.
TEST(ItemActivityTests, LocalFactsComeFirst) {
    // All three local facts are set and the report asks for attention as well, yet the recording
    // badge wins.
    Local capturing{"03:10", "disk", {JobState::queued("slot")}};
    EXPECT_EQ(badge(capturing, Server::make("needs_attention")),
              key("badge.recording", {{"elapsed", CopyValue::text("03:10")}}));
    Local attention{std::nullopt, "disk", {JobState::queued("slot")}};
    EXPECT_EQ(badge(attention), key("badge.attention"));
    // Jobs in list order; the first with a badge wins, and a job badge beats the report.
    EXPECT_EQ(badge(jobs({JobState::finished(), JobState::waiting("credit")})), key("badge.waiting.credit"));
    // A queued job shows its reason under the waiting keys, although the report says that work is
    // running.
    EXPECT_EQ(badge(jobs({JobState::queued("slot")}), Server::make("working")), key("badge.waiting.slot"));
    // Neither a paused nor a failed job has a badge, so the search runs off the end of the list
    // and the report decides.
    EXPECT_EQ(badge(jobs({JobState::paused("person"), JobState::failed("x")}), Server::make("working", {}, "indexing")),
              key("badge.working.indexing"));
    EXPECT_EQ(badge(Local::none()), std::nullopt);
    // With nothing else known, a running operation counts as writing; the id itself does not
    // appear in the badge.
    EXPECT_EQ(badge(Local::none(), std::nullopt, "op-1"), key("badge.working.writing"));
}

// Runs one job at a time without a report, so the expected value is the badge of that state alone;
// nullopt means that it has none.
TEST(ItemActivityTests, JobBadges) {
    auto percent = [](std::int64_t p) {
        return key("badge.working.sending_audio", {{"percent", CopyValue::number(p)}});
    };
    auto sending = [](JobProgress p) { return JobState::running(std::string("sending_audio"), p); };
    struct Case {
        JobState state;
        std::optional<CopyRef> expected;
    };
    // The step is set by hand to show that a stopping job is still badged by the step it is in,
    // not by the reason it stops for.
    JobState stopping = JobState::stopping("sealing");
    stopping.step = "exporting";
    // The percentages are rounded, not cut: 1 of 3 is 33.3 and gives 33, 1 of 8 is 12.5 and gives
    // 13. The unit "percent" takes `done` as it is, so its total of 0 does no harm, while 1 of 0
    // parts gives 0. 5 of 4 parts would be 125 and is held to 100. Steps without a badge of their
    // own, such as "summarizing", or no step at all, fall back to writing.
    const std::vector<Case> cases = {
        {JobState::running(std::string("transcribing")), key("badge.working.transcribing")},
        {JobState::running(std::string("summarizing")), key("badge.working.writing")},
        {JobState::running(), key("badge.working.writing")},
        {JobState::running(std::string("research_queued")), key("badge.working.researching")},
        {JobState::running(std::string("research_running")), key("badge.working.researching")},
        {JobState::running(std::string("threads")), key("badge.working.threads")},
        {JobState::running(std::string("walkthrough_sections")), key("badge.working.walkthrough_sections")},
        {JobState::starting(), key("badge.working.writing")},
        {JobState::recovering(), key("badge.working.writing")},
        {stopping, key("badge.working.exporting")},
        {sending({1, 3, "parts"}), percent(33)},
        {sending({1, 8, "parts"}), percent(13)},
        {sending({40, 0, "percent"}), percent(40)},
        {sending({1, 0, "parts"}), percent(0)},
        {sending({5, 4, "parts"}), percent(100)},
        {sending({250, 0, "percent"}), percent(100)},
        {JobState::running(std::string("sending_audio")), percent(0)},
        {JobState::waiting("sign_in"), key("badge.waiting.network")},
        {JobState::waiting("network"), key("badge.waiting.network")},
        {JobState::waiting("wifi_only"), key("badge.waiting.wifi_only")},
        {JobState::waiting("audio"), key("badge.waiting.audio")},
        {JobState::waiting("slot"), key("badge.waiting.slot")},
        {JobState::waiting("device"), key("badge.waiting.capacity")},
        {reasonlessWaiting(), key("badge.waiting.capacity")},
        {JobState::needsAttention("bug"), key("badge.attention")},
        {JobState::stopped(), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(badge(jobs({c.state})), c.expected) << toString(c.state.phase) << " " << c.state.step.value_or("-");
    }
}

// The local side is empty throughout, so these badges come from the report or, where it has none,
// from the operation.
TEST(ItemActivityTests, ReportBadges) {
    auto since = [](std::string s) { return Server::make("recording", {}, {}, {}, {}, std::move(s)); };
    auto elapsed = [](std::string text) {
        return key("badge.recording", {{"elapsed", CopyValue::text(std::move(text))}});
    };
    // From 11:58:30 to 12:00:00 are 90 seconds, hence 01:30.
    EXPECT_EQ(badge(Local::none(), since("2025-03-01T11:58:30Z")), elapsed("01:30"));
    // The start lies 3724.75 seconds back. The fraction is cut, not rounded, which leaves 3724
    // seconds or 1:02:04; the next case, a full 3725, gives 1:02:05.
    EXPECT_EQ(badge(Local::none(), since("2025-03-01T10:57:55.250Z")), elapsed("1:02:04"));
    EXPECT_EQ(badge(Local::none(), since("2025-03-01T10:57:55Z")), elapsed("1:02:05"));
    // A start in the future, an unreadable one and a missing one all show zero instead of dropping
    // the recording badge.
    EXPECT_EQ(badge(Local::none(), since("2025-03-01T13:00:00Z")), elapsed("00:00"));
    EXPECT_EQ(badge(Local::none(), since("yesterday")), elapsed("00:00"));
    EXPECT_EQ(badge(Local::none(), Server::make("recording")), elapsed("00:00"));

    EXPECT_EQ(badge(Local::none(), Server::make("working")), key("badge.working.writing"));
    // Unlike the badge of a job at the same step, the one from a report carries a count, with 0
    // when the report has none.
    EXPECT_EQ(badge(Local::none(), Server::make("working", {}, "threads")),
              key("badge.working.threads", {{"n", CopyValue::number(0)}}));
    EXPECT_EQ(badge(Local::none(), Server::make("working", {}, "threads", 4)),
              key("badge.working.threads", {{"n", CopyValue::number(4)}}));
    EXPECT_EQ(
        badge(Local::none(), Server::make("working", {}, "walkthrough_sections", {}, JobProgress{2, 5, "sections"})),
        key("badge.working.walkthrough_sections", {{"done", CopyValue::number(2)}, {"total", CopyValue::number(5)}}));
    EXPECT_EQ(
        badge(Local::none(), Server::make("working", {}, "walkthrough_sections")),
        key("badge.working.walkthrough_sections", {{"done", CopyValue::number(0)}, {"total", CopyValue::number(0)}}));
    EXPECT_EQ(badge(Local::none(), Server::make("working", {}, "sending_audio", {}, JobProgress{1, 2, "parts"})),
              key("badge.working.sending_audio", {{"percent", CopyValue::number(50)}}));
    EXPECT_EQ(badge(Local::none(), Server::make("working", {}, "translating")), key("badge.working.translating"));
    // A report's label is not mapped as a job's step is: "research_running" gives researching for
    // a job but writing here.
    EXPECT_EQ(badge(Local::none(), Server::make("working", {}, "research_running")), key("badge.working.writing"));

    EXPECT_EQ(badge(Local::none(), Server::make("waiting", "device"), {}, "Studio"),
              key("badge.waiting.device", {{"device_name", CopyValue::text("Studio")}}));
    // The parameter stays present with an empty text when no device name is known.
    EXPECT_EQ(badge(Local::none(), Server::make("waiting", "device")),
              key("badge.waiting.device", {{"device_name", CopyValue::text("")}}));
    // For a job the same reason has a badge of its own; in a report it falls back to capacity, as
    // a missing reason does.
    EXPECT_EQ(badge(Local::none(), Server::make("waiting", "network")), key("badge.waiting.capacity"));
    EXPECT_EQ(badge(Local::none(), Server::make("waiting", "credit")), key("badge.waiting.credit"));
    EXPECT_EQ(badge(Local::none(), Server::make("waiting", "audio")), key("badge.waiting.audio"));
    EXPECT_EQ(badge(Local::none(), Server::make("waiting")), key("badge.waiting.capacity"));
    EXPECT_EQ(badge(Local::none(), Server::make("needs_attention")), key("badge.attention"));

    EXPECT_EQ(badge(Local::none(), Server::make("ready"), {}, {}, Surface::recordings), key("badge.ready"));
    EXPECT_EQ(badge(Local::none(), Server::make("ready")), std::nullopt);
    // "ready" has no badge in the sidebar, so the running operation shows through.
    EXPECT_EQ(badge(Local::none(), Server::make("ready"), "op-1"), key("badge.working.writing"));
    EXPECT_EQ(badge(Local::none(), Server::make("idle")), std::nullopt);
}

// Hours appear from 3600 seconds on and are not wrapped at a day: 90000 seconds are 25:00:00.
// Negative and NaN input gives zero.
TEST(ItemActivityTests, ElapsedText) {
    EXPECT_EQ(ItemActivity::elapsed(59.9), "00:59");
    EXPECT_EQ(ItemActivity::elapsed(90), "01:30");
    EXPECT_EQ(ItemActivity::elapsed(3599), "59:59");
    EXPECT_EQ(ItemActivity::elapsed(3600), "1:00:00");
    EXPECT_EQ(ItemActivity::elapsed(90000), "25:00:00");
    EXPECT_EQ(ItemActivity::elapsed(-5), "00:00");
    EXPECT_EQ(ItemActivity::elapsed(std::nan("")), "00:00");
    EXPECT_EQ(ItemActivity::elapsed(-1e300), "00:00");
    // No exact text is fixed for a huge value, just that some text comes back.
    EXPECT_FALSE(ItemActivity::elapsed(1e300).empty());
}

// A null optional member reads as absent, whereas one of the wrong type must throw and not be
// dropped quietly.
TEST(ItemActivityTests, ReadsTheReportStrictly) {
    auto read = [](std::string_view text) { return jsonDecode<Server>(parseJson(text)); };
    Server full = read(R"({"state":"working","reason":null,"label":"threads","count":3,
                           "progress":{"done":1,"total":2,"unit":"parts"},"since":"2025-01-01T00:00:00Z","job_ids":["a"]})");
    EXPECT_EQ(full.count, 3);
    EXPECT_EQ(full.reason, std::nullopt);
    EXPECT_EQ(full.jobIDs, std::vector<std::string>{"a"});
    // In turn: no state, a state that is a number, a count given as text, a progress without total
    // and unit, and a plain string in place of the id list.
    for (const char* bad : {R"({})", R"({"state":1})", R"({"state":"working","count":"3"})",
                            R"({"state":"working","progress":{"done":1}})", R"({"state":"waiting","job_ids":"a"})"}) {
        EXPECT_THROW(read(bad), JsonError) << bad;
    }
}

}  // namespace
}  // namespace orvan
