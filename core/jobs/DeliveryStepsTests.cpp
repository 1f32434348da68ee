/*
 * Checks DeliverySteps::compute and the strict JSON reading of the service's report. Small
 * builders make a local job, a report and a baseline Mac that holds audio; each test changes one
 * or two facts and compares a single step of the result with an expected state, copy key and
 * parameters. The first tests cover what this Mac knows, the next ones the report, and the last
 * one decoding. Since compute is a pure function, the tests share no state and can run in any
 * order.
 */
#include "core/jobs/DeliverySteps.h"

#include <gtest/gtest.h>

#include "base/Json.h"

namespace orvan {
namespace {

using State = DeliverySteps::State;
using StepsLocal = DeliverySteps::Local;
using LocalJob = DeliverySteps::Local::DeliveryJob;
using P = std::map<std::string, CopyValue>;

// Builds a local job by position, so its arguments must follow the field order of DeliveryJob.
// Reason and code share a type, as do percent, done and total, so a swapped pair would still
// compile and quietly test something else.
LocalJob dj(JobPhase phase, std::optional<std::string> reason = {}, std::optional<std::string> code = {},
       std::optional<std::int64_t> percent = {}, std::optional<std::int64_t> done = {},
       std::optional<std::int64_t> total = {}) {
    return LocalJob{phase, std::move(reason), std::move(code), percent, done, total};
}

// Fills in only the three state texts and leaves the optional members empty. The defaults describe
// a recording whose audio is the interesting part: a "queued" transcript is expected to read as
// not started, and the actions are available.
DeliverySteps::Server report(std::string audio, std::string transcript = "queued", std::string actions = "available") {
    DeliverySteps::Server s;
    s.audioSent.state = std::move(audio);
    s.transcript.state = std::move(transcript);
    s.actions.state = std::move(actions);
    return s;
}

// The baseline of a Mac with everything saved: left unchanged, it gives a saved step of done with
// the duration "12 min". Tests that need another outcome alter a copy of it.
StepsLocal holding() {
    StepsLocal local;
    local.holdsAudio = true;
    local.allRangesStored = true;
    local.duration = "12 min";
    return local;
}

DeliverySteps::Step step(State state, std::string key, P params = {}) {
    return {state, CopyRef(std::move(key), std::move(params))};
}

// With no audio here and no report, the saved step is absent altogether, while the other three are
// present and not started.
TEST(DeliveryStepsTests, ElsewhereWithoutReportHasNothingStarted) {
    auto steps = DeliverySteps::compute("mac-1", StepsLocal::elsewhere(), std::nullopt);
    EXPECT_EQ(steps.saved, std::nullopt);
    EXPECT_EQ(steps.audio, step(State::notStarted, "delivery.audio.not_started"));
    EXPECT_EQ(steps.transcript, step(State::notStarted, "delivery.transcript.not_started"));
    EXPECT_EQ(steps.actions, step(State::notStarted, "delivery.actions.not_started"));
    EXPECT_EQ(DeliverySteps::labels[0], "Saved on this device");
}

// Pins the precedence of the saved step: the safety text first, then whether recording is still
// going on or ranges are missing, and done only when none of these applies.
TEST(DeliveryStepsTests, SavedStep) {
    struct Case {
        std::string safety;
        std::optional<std::string> held;
        bool capturing;
        bool offline;
        bool allStored;
        DeliverySteps::Step expected;
    };
    // The first three rows show that a safety problem outranks capturing, and that "unavailable"
    // drops the held text while "retrying" shows it, or empty text when there is none. The offline
    // flag excuses missing ranges only once capturing has ended: capturing with offline set stays
    // in progress, but not capturing with offline set and ranges missing is done. "fine" shows
    // that an unknown safety text counts as safe.
    const std::vector<Case> cases = {
        {"unavailable", "5 min", true, false, true, step(State::attention, "delivery.saved.attention")},
        {"retrying", std::nullopt, true, false, true,
         step(State::attention, "delivery.saved.at_risk", {{"n", CopyValue::text("")}})},
        {"retrying", "5 min", false, false, true,
         step(State::attention, "delivery.saved.at_risk", {{"n", CopyValue::text("5 min")}})},
        {"ok", std::nullopt, true, true, true, step(State::inProgress, "delivery.saved.in_progress")},
        {"ok", std::nullopt, false, false, false, step(State::inProgress, "delivery.saved.in_progress")},
        {"ok", std::nullopt, false, true, false,
         step(State::done, "delivery.saved.done", {{"duration", CopyValue::text("12 min")}})},
        {"fine", std::nullopt, false, false, true,
         step(State::done, "delivery.saved.done", {{"duration", CopyValue::text("12 min")}})},
    };
    for (const auto& c : cases) {
        // A fresh baseline for each row keeps one row's changes from leaking into the next.
        StepsLocal local = holding();
        local.safety = c.safety;
        local.held = c.held;
        local.capturing = c.capturing;
        local.offlineRecording = c.offline;
        local.allRangesStored = c.allStored;
        EXPECT_EQ(DeliverySteps::compute("mac-1", local, std::nullopt).saved, c.expected) << c.safety;
    }
    // A missing duration still yields the parameter, as empty text, so the copy's placeholder
    // always has a value.
    StepsLocal noDuration = holding();
    noDuration.duration.reset();
    EXPECT_EQ(DeliverySteps::compute("mac-1", noDuration, std::nullopt).saved,
              step(State::done, "delivery.saved.done", {{"duration", CopyValue::text("")}}));
}

// Runs on a Mac that holds the audio, where the job's phase is asked before the report. Some
// phases settle the step alone and others pass it on to the report.
TEST(DeliveryStepsTests, AudioStepFromTheLocalJob) {
    // Absent counts are expected as explicit zeros, not as missing parameters.
    auto zeros = P{{"done", CopyValue::number(0)}, {"total", CopyValue::number(0)}};
    struct Case {
        LocalJob job;
        std::optional<DeliverySteps::Server> server;
        DeliverySteps::Step expected;
    };
    // Queued, recovering and waiting without a reason all read as waiting for the network, with
    // the job's own counts; "wifi_only" has its own copy and no counts. A percent of 140 is shown
    // as 100 and a missing one as 0. The finished row carries a report that still says "waiting",
    // which proves that the job wins there. The stopped row shows that a transcript state of
    // "audio_expired" changes the copy of a done audio step.
    const std::vector<Case> cases = {
        {dj(JobPhase::queued, {}, {}, {}, 2, 9),
         {},
         step(State::waiting, "delivery.audio.waiting.network",
              {{"done", CopyValue::number(2)}, {"total", CopyValue::number(9)}})},
        {dj(JobPhase::recovering), {}, step(State::waiting, "delivery.audio.waiting.network", zeros)},
        {dj(JobPhase::waiting, "wifi_only"), {}, step(State::waiting, "delivery.audio.waiting.wifi_only")},
        {dj(JobPhase::waiting, "network", {}, {}, 1, 3),
         {},
         step(State::waiting, "delivery.audio.waiting.network",
              {{"done", CopyValue::number(1)}, {"total", CopyValue::number(3)}})},
        {dj(JobPhase::waiting), {}, step(State::waiting, "delivery.audio.waiting.network", zeros)},
        {dj(JobPhase::running, {}, {}, 42),
         {},
         step(State::inProgress, "delivery.audio.in_progress", {{"percent", CopyValue::number(42)}})},
        {dj(JobPhase::running),
         {},
         step(State::inProgress, "delivery.audio.in_progress", {{"percent", CopyValue::number(0)}})},
        {dj(JobPhase::stopping, {}, {}, 140),
         {},
         step(State::inProgress, "delivery.audio.in_progress", {{"percent", CopyValue::number(100)}})},
        {dj(JobPhase::finished), report("waiting"), step(State::done, "delivery.audio.done")},
        {dj(JobPhase::needsAttention, {}, "disk_full"),
         {},
         step(State::attention, "delivery.audio.attention", {{"reason", CopyValue::text("disk_full")}})},
        {dj(JobPhase::needsAttention),
         {},
         step(State::attention, "delivery.audio.attention", {{"reason", CopyValue::text("")}})},
        // These phases leave the step to the report.
        {dj(JobPhase::failed), report("done"), step(State::done, "delivery.audio.done")},
        {dj(JobPhase::starting), std::nullopt, step(State::notStarted, "delivery.audio.not_started")},
        {dj(JobPhase::paused), report("sending"), step(State::waiting, "delivery.audio.waiting.network", zeros)},
        {dj(JobPhase::stopped), report("done", "audio_expired"), step(State::done, "delivery.audio.expired")},
    };
    for (const auto& c : cases) {
        StepsLocal local = holding();
        local.deliveryJob = c.job;
        // The phase is printed as its number on failure, since the rows have no names; several
        // rows share a phase, so compare the expected copy too.
        EXPECT_EQ(DeliverySteps::compute("mac-1", local, c.server).audio, c.expected) << static_cast<int>(c.job.phase);
    }
    // Without audio on this Mac the job has no say.
    StepsLocal elsewhere = StepsLocal::elsewhere();
    // A finished job would give done if it were consulted, so a result of not started proves it
    // was ignored.
    elsewhere.deliveryJob = dj(JobPhase::finished);
    EXPECT_EQ(DeliverySteps::compute("mac-1", elsewhere, std::nullopt).audio,
              step(State::notStarted, "delivery.audio.not_started"));
}

// No local job is set here, so the audio step comes from the report, together with whether this
// Mac holds the audio and whether its identifier matches the reported device.
TEST(DeliveryStepsTests, AudioStepFromTheReport) {
    auto zeros = P{{"done", CopyValue::number(0)}, {"total", CopyValue::number(0)}};
    auto withDevice = [](std::optional<std::string> device) {
        auto r = report("waiting");
        r.audioSent.onDeviceID = std::move(device);
        return r;
    };
    // Samples that the service has stored; at 16,000 a second, one minute is 960,000 samples.
    auto sending = [](std::optional<std::int64_t> samples) {
        auto r = report("sending");
        r.audioSent.durableSamples = samples;
        return r;
    };
    // The expected copy when another device is sending; n is the number of whole minutes stored so
    // far.
    auto remote = [](std::int64_t n) {
        return step(State::inProgress, "delivery.audio.in_progress.remote", {{"n", CopyValue::number(n)}});
    };
    const StepsLocal here = holding();
    const StepsLocal away = StepsLocal::elsewhere();
    EXPECT_EQ(DeliverySteps::compute("mac-1", here, report("done")).audio, step(State::done, "delivery.audio.done"));
    EXPECT_EQ(DeliverySteps::compute("mac-1", away, report("done", "audio_expired")).audio,
              step(State::done, "delivery.audio.expired"));
    // The same "sending" state reads differently by place: with the audio here but no job moving
    // it, the step waits for the network, while elsewhere it is remote progress.
    EXPECT_EQ(DeliverySteps::compute("mac-1", here, report("sending")).audio,
              step(State::waiting, "delivery.audio.waiting.network", zeros));
    EXPECT_EQ(DeliverySteps::compute("mac-1", away, sending(std::nullopt)).audio, remote(0));
    // Minutes are rounded down: 959,999 samples are still 0 minutes, 960,000 make 1, and 1,920,001
    // make 2. A missing count is 0.
    EXPECT_EQ(DeliverySteps::compute("mac-1", away, sending(959'999)).audio, remote(0));
    EXPECT_EQ(DeliverySteps::compute("mac-1", away, sending(960'000)).audio, remote(1));
    EXPECT_EQ(DeliverySteps::compute("mac-1", away, sending(1'920'001)).audio, remote(2));
    // A waiting report that names this Mac is waiting for the network; one that names another
    // device is waiting elsewhere.
    EXPECT_EQ(DeliverySteps::compute("mac-1", away, withDevice("mac-1")).audio,
              step(State::waiting, "delivery.audio.waiting.network", zeros));
    EXPECT_EQ(DeliverySteps::compute("mac-1", away, withDevice("mac-2")).audio,
              step(State::waiting, "delivery.audio.waiting.elsewhere"));
    // Identifiers are compared exactly, so a difference in case makes it another device.
    EXPECT_EQ(DeliverySteps::compute("mac-1", away, withDevice("MAC-1")).audio,
              step(State::waiting, "delivery.audio.waiting.elsewhere"));
    // With no device named, the step falls back to the network copy instead of claiming that the
    // audio is elsewhere.
    EXPECT_EQ(DeliverySteps::compute("mac-1", away, withDevice(std::nullopt)).audio,
              step(State::waiting, "delivery.audio.waiting.network", zeros));
    // A state the code does not know falls back to not started and is no error.
    EXPECT_EQ(DeliverySteps::compute("mac-1", away, report("uploading")).audio,
              step(State::notStarted, "delivery.audio.not_started"));
}

TEST(DeliveryStepsTests, TranscriptAndActionsSteps) {
    // The audio is fixed as done and the Mac holds nothing, so only the transcript part of the
    // report varies.
    auto transcript = [](std::string state, std::optional<std::int64_t> committed = {},
                         std::optional<std::int64_t> retained = {}, std::optional<std::int64_t> passages = {}) {
        auto r = report("done", std::move(state));
        r.transcript.committedSamples = committed;
        r.transcript.retainedSamples = retained;
        r.transcript.passages = passages;
        return DeliverySteps::compute("mac-1", StepsLocal::elsewhere(), r).transcript;
    };
    auto percent = [](std::int64_t p) {
        return step(State::inProgress, "delivery.transcript.in_progress", {{"percent", CopyValue::number(p)}});
    };
    EXPECT_EQ(transcript("live"), step(State::inProgress, "delivery.transcript.live"));
    // Committed over retained samples, rounded to the nearest whole: 1 of 8 is 12.5 and shows 13,
    // 1 of 3 is 33.3 and shows 33. A zero or missing count on either side shows 0, so there is no
    // division by zero.
    EXPECT_EQ(transcript("transcribing", 1, 8), percent(13));
    EXPECT_EQ(transcript("transcribing", 1, 3), percent(33));
    EXPECT_EQ(transcript("transcribing", 1, 0), percent(0));
    EXPECT_EQ(transcript("transcribing", 1, std::nullopt), percent(0));
    EXPECT_EQ(transcript("transcribing", std::nullopt, 8), percent(0));
    // Overlapping counts are shown as at most 100 and at least 0.
    EXPECT_EQ(transcript("transcribing", 12, 8), percent(100));
    EXPECT_EQ(transcript("transcribing", -5, 8), percent(0));
    // Guards the arithmetic: multiplying this count by 100 as an integer would overflow before the
    // limit of 100 could apply.
    EXPECT_EQ(transcript("transcribing", INT64_MAX, 1), percent(100));
    EXPECT_EQ(transcript("waiting_for_slot"), step(State::waiting, "delivery.transcript.waiting.capacity"));
    EXPECT_EQ(transcript("waiting_for_credit"), step(State::waiting, "delivery.transcript.waiting.credit"));
    EXPECT_EQ(transcript("needs_attention"), step(State::attention, "delivery.transcript.attention"));
    EXPECT_EQ(transcript("done", {}, {}, 4),
              step(State::done, "delivery.transcript.done", {{"n", CopyValue::number(4)}}));
    EXPECT_EQ(transcript("done"), step(State::done, "delivery.transcript.done", {{"n", CopyValue::number(0)}}));
    // Expired audio still counts as a done transcript and keeps its passage count; only the copy
    // differs.
    EXPECT_EQ(transcript("audio_expired", {}, {}, 2),
              step(State::done, "delivery.transcript.done.expired", {{"n", CopyValue::number(2)}}));
    EXPECT_EQ(transcript("queued"), step(State::notStarted, "delivery.transcript.not_started"));

    // Audio and transcript are both done, which leaves the actions state and the optional action
    // name as the only inputs that vary.
    auto actions = [](std::string state, std::optional<std::string> action = {}) {
        auto r = report("done", "done", std::move(state));
        r.actions.action = std::move(action);
        return DeliverySteps::compute("mac-1", StepsLocal::elsewhere(), r).actions;
    };
    EXPECT_EQ(actions("available"), step(State::available, "delivery.actions.available"));
    EXPECT_EQ(actions("running"),
              step(State::inProgress, "delivery.actions.in_progress", {{"action", CopyValue::text("")}}));
    EXPECT_EQ(actions("running", "Summary"),
              step(State::inProgress, "delivery.actions.in_progress", {{"action", CopyValue::text("Summary")}}));
    EXPECT_EQ(actions("ready"), step(State::done, "delivery.actions.done"));
    EXPECT_EQ(actions("needs_attention"), step(State::attention, "delivery.actions.attention"));
    // State texts are case-sensitive, so "Ready" is treated as unknown.
    EXPECT_EQ(actions("Ready"), step(State::notStarted, "delivery.actions.not_started"));
}

TEST(DeliveryStepsTests, ReadsTheReportStrictly) {
    // Parses and decodes in one go. The bad texts further down are all well-formed JSON, so the
    // error expected for them comes from decoding, not from parsing.
    auto read = [](std::string_view text) { return jsonDecode<DeliverySteps::Server>(parseJson(text)); };
    // A null optional member reads as absent, and the unknown member "extra" is ignored.
    auto full = read(R"({"audio_sent":{"state":"sending","on_device_id":"d","durable_samples":5},
                         "transcript":{"state":"live","committed_samples":1,"retained_samples":2,"passages":null,"error_code":"x"},
                         "actions":{"state":"running","running":1,"results":0,"action":"Notes"},"extra":1})");
    EXPECT_EQ(full.audioSent.onDeviceID, "d");
    EXPECT_EQ(full.transcript.passages, std::nullopt);
    EXPECT_EQ(full.transcript.errorCode, "x");
    EXPECT_EQ(full.actions.action, "Notes");
    // Each text breaks one rule: a missing section, a section that is not an object, a missing
    // state, a count given as text, a fractional count, and an action given as a number.
    for (
        const char* bad : {
            R"({"transcript":{"state":"live"},"actions":{"state":"ready"}})",
            R"({"audio_sent":"done","transcript":{"state":"live"},"actions":{"state":"ready"}})",
            R"({"audio_sent":{},"transcript":{"state":"live"},"actions":{"state":"ready"}})",
            R"({"audio_sent":{"state":"done","durable_samples":"5"},"transcript":{"state":"live"},"actions":{"state":"ready"}})",
            R"({"audio_sent":{"state":"done"},"transcript":{"state":"live","passages":1.5},"actions":{"state":"ready"}})",
            R"({"audio_sent":{"state":"done"},"transcript":{"state":"live"},"actions":{"state":"ready","action":3}})",
        }) {
        EXPECT_THROW(read(bad), JsonError) << bad;
    }
    // The names in JSON are lower case with underscores, unlike the enumerators, and must match
    // exactly.
    EXPECT_EQ(jsonDecode<State>(nlohmann::json("in_progress")), State::inProgress);
    EXPECT_THROW(jsonDecode<State>(nlohmann::json("In_progress")), JsonError);
    EXPECT_EQ(nlohmann::json(State::available), nlohmann::json("available"));
}

}  // namespace
}  // namespace orvan
