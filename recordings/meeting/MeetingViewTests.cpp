/*
 * Drives the meeting status presenter with recorder and service reports written as JSON, and
 * compares what a screen would show. The reports pass through the presenter's own JSON decoding
 * before MeetingView::of sees them, so a broken decoder fails the rule tests too. The tables pin
 * which rule wins when several apply, and where a limit falls. Later tests look at lanes, spoken
 * durations, text keys and the JSON round trip. The tests share no state, and time enters as an
 * argument, so their order doesn't matter.
 */
#include "recordings/meeting/MeetingView.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace orvan {
namespace {

using Local = MeetingView::Local;
using Server = MeetingView::Server;

// The text must be valid JSON: parse throws on bad text, and get throws on a field of the wrong
// type. The result holds a value whenever the call returns, so "no report" has to be chosen by the
// caller.
std::optional<Local> local(const char* json) { return nlohmann::json::parse(json).get<Local>(); }
std::optional<Server> parsedServer(const char* json) { return nlohmann::json::parse(json).get<Server>(); }

// One row of the rule table: the inputs as JSON ("" for none), now, and what the result must show.
struct Case {
    const char* name;
    const char* local;
    const char* server;
    // Milliseconds, on the same scale as updated_at; the difference is the age of the local
    // report. At 10,000 the report no longer counts: updated_at 5000 with now 14'999 has age 9,999
    // and still shows paused, while updated_at 0 with now 10'000 has age 10,000 and the service's
    // complete phase decides. A missing updated_at counts as 0.
    double now;
    // Finer than the pill: recording.blocked and recording.slow are separate states under the same
    // recording pill.
    const char* state;
    // Can't be derived from the prefix of the state: stopped.mic_silent gets the attention pill,
    // stopped.budget the finishing one.
    const char* pillID;
    // The full English text, compared exactly. Numbers in it are worked out from the input:
    // 320,000 held samples at 16,000 a second read "20 s", and a backfill from 75.9 to 4500
    // seconds reads 1:15 to 75:00, with the fraction cut off and minutes running on past the hour.
    const char* line;
    bool banner;
};

TEST(MeetingViewTest, RulesDecideStatePillAndLine) {
    // Neighbouring rows often differ in one value to fix a limit: 15,999 missing samples give the
    // general finishing line and 16,000 give "1 s"; 48,000 unsent samples still read as starting
    // and 48,001 as behind. Other rows fix precedence: blocked wins over slow, slow wins over
    // offline, a user stop leaves the capture state in charge, and a finished capture hands over
    // to the service's phase. Backfill spans that are complete are passed over, so the second span
    // is the one shown.
    const Case cases[] = {
        {"nothing known", "", "", 0, "recording.remote", "recording", "Live text starting", false},
        {"streaming", "", R"({"phase":"recording","live":{"status":"streaming"}})", 0, "recording.remote", "recording",
         "Live", false},
        {"stale local", R"({"worker_alive":false,"updated_at":0,"capture":"paused"})", R"({"phase":"complete"})",
         10'000, "ready", "ready", "", false},
        {"no age counts as 0", R"({"capture":"paused"})", "", 10'000, "recording.remote", "recording",
         "Live text starting", false},
        {"fresh local", R"({"updated_at":5000,"capture":"paused"})", "", 14'999, "paused", "paused",
         "Paused · no audio is kept", false},
        {"finished capture", R"({"worker_alive":true,"capture":"finished"})", R"({"phase":"processing"})", 0,
         "transcribing", "transcribing", "Finishing the last words", false},
        {"user stop", R"({"worker_alive":true,"stop_reason":"user","capture":"starting"})", "", 0, "starting",
         "starting", "Starting…", false},
        {"problem stop", R"({"worker_alive":true,"stop_reason":"mic_silent"})", "", 0, "stopped.mic_silent",
         "attention", "The microphone delivers no sound · check the input and record again", true},
        {"finishing stop", R"({"worker_alive":true,"stop_reason":"budget"})", "", 0, "stopped.budget", "finishing",
         "The recording reached its limit · what was recorded is being finished", false},
        {"unknown stop", R"({"worker_alive":true,"stop_reason":"disk_gone_away"})", "", 0, "stopped.disk_gone_away",
         "attention", "The recording stopped · disk gone away", true},
        {"suspended with samples", R"({"worker_alive":true,"capture":"suspended","clock_samples":5})", "", 0,
         "suspended", "paused", "No audio is arriving · the computer or browser paused the recording", false},
        {"suspended at start", R"({"worker_alive":true,"capture":"suspended","clock_samples":0})", "", 0, "suspended",
         "paused", "Waiting for audio from the microphone", false},
        {"finishing short", R"({"worker_alive":true,"capture":"finishing","finish":{"missing_samples":15999}})", "", 0,
         "finishing.sending", "finishing", "Finishing your recording…", false},
        {"finishing one second", R"({"worker_alive":true,"capture":"finishing","finish":{"missing_samples":16000}})",
         "", 0, "finishing.sending", "finishing", "Sending the last 1 s", false},
        {"finish without capture", R"({"worker_alive":true,"finish":{"state":"waiting_network"}})", "", 0,
         "finishing.offline", "finishing", "Waiting for a connection · saved on this device", false},
        {"no safety", R"({"worker_alive":true,"capture":"recording","held_samples":320000})", "", 0,
         "recording.at_risk", "recording", "Audio at risk · 20 s held in memory", true},
        {"not saving but live", R"({"worker_alive":true,"live":{"state":"behind"}})", "", 0, "recording.not_saving",
         "recording", "Not saving on this device · sending live", false},
        {"offline safe", R"({"worker_alive":true,"offline_recording":true,"safety":{"state":"ok"}})", "", 0,
         "recording.offline_recording", "offline_recording", "Saved on this device only", false},
        {"offline at risk", R"({"worker_alive":true,"offline_recording":true})", "", 0, "recording.offline_at_risk",
         "offline_recording", "Audio at risk · 0 s held in memory", true},
        {"slow and blocked",
         R"({"worker_alive":true,"safety":{"state":"ok"},"live":{"state":"blocked","slow":true,"error":"workspace_not_ready"}})",
         "", 0, "recording.blocked", "recording",
         "Your workspace isn't ready · the recording goes on and live text resumes when it is", false},
        {"blocked unknown code",
         R"({"worker_alive":true,"safety":{"state":"ok"},"live":{"state":"blocked","error":""}})", "", 0,
         "recording.blocked", "recording", "Live text is paused · blocked", false},
        {"slow and offline", R"({"worker_alive":true,"safety":{"state":"ok"},"live":{"state":"offline","slow":true}})",
         "", 0, "recording.slow", "recording", "Your connection is too slow for live text", false},
        {"behind at the limit",
         R"({"worker_alive":true,"safety":{"state":"ok"},"live":{"state":"behind","unsent_samples":48000}})", "", 0,
         "recording.starting", "recording", "Live text starting", false},
        {"behind past the limit",
         R"({"worker_alive":true,"safety":{"state":"ok"},"live":{"state":"behind","unsent_samples":48001}})", "", 0,
         "recording.behind", "recording", "Live text 3 s behind · catching up", false},
        {"live status text", R"({"worker_alive":true,"safety":{"state":"ok"}})",
         R"({"live":{"status":"pending_credit"}})", 0, "recording.pending_credit", "recording",
         "Live text paused · waiting for credit", false},
        {"live stopped", R"({"worker_alive":true,"safety":{"state":"ok"}})", R"({"live":{"status":"blocked"}})", 0,
         "recording.live_stopped", "recording", "Live text stopped · the transcript is finished after the meeting",
         false},
        {"backfill", R"({"worker_alive":true,"safety":{"state":"ok"}})",
         R"({"backfill":[{"start_seconds":1,"end_seconds":2,"status":"complete"},{"start_seconds":75.9,"end_seconds":4500,"status":"running"}]})",
         0, "recording.backfill", "recording", "Filling in 1:15\u201375:00", false},
        {"all backfill complete", R"({"worker_alive":true,"safety":{"state":"ok"},"mode":"upload"})",
         R"({"backfill":[{"start_seconds":1,"end_seconds":2,"status":"complete"}]})", 0, "recording.upload",
         "recording", "Saved on this device as you speak", false},
        {"server streaming", R"({"worker_alive":true,"safety":{"state":"ok"}})", R"({"live":{"status":"streaming"}})",
         0, "recording.live", "recording", "Saved on this device as you speak", false},
        {"server waiting", R"({"worker_alive":true,"safety":{"state":"ok"}})", R"({"live":{"status":"waiting"}})", 0,
         "recording.starting", "recording", "Live text starting", false},
        {"attention", "", R"({"phase":"needs_attention"})", 0, "attention", "attention",
         "Transcription needs attention", true},
        {"attention from live", "", R"({"phase":"processing","live":{"status":"needs_recovery"}})", 0, "attention",
         "attention", "Transcription needs attention", true},
        {"issue text", "", R"({"phase":"needs_attention","issue":{"text":"Audio was damaged"}})", 0, "attention",
         "attention", "Audio was damaged", true},
        {"credit", "", R"({"phase":"pending_credit"})", 0, "credit", "credit",
         "Waiting for credit · transcription starts once your workspace has credit in your Orvan Account", false},
        {"sealed", "", R"({"phase":"recording","sealed":true})", 0, "transcribing.live", "transcribing",
         "Finishing the last words", false},
        {"expired", "", R"({"phase":"audio_expired"})", 0, "expired", "expired",
         "Server audio expired · recover from your saved device copy", false},
        {"cancelled", "", R"({"phase":"cancelled"})", 0, "cancelled", "cancelled", "Processing cancelled", false},
        {"unknown phase", "", R"({"phase":"waiting_for_gpu"})", 0, "phase.waiting_for_gpu", "transcribing",
         "waiting for gpu", false},
    };
    for (const Case& c : cases) {
        // The checks below are shared by the whole table, so a failure would not tell which row it
        // came from without this name.
        SCOPED_TRACE(c.name);
        // The test on the first character picks nullopt before the parser runs; parsing a blank
        // text would throw instead of meaning "no report".
        const auto l = *c.local ? local(c.local) : std::nullopt;
        const auto s = *c.server ? parsedServer(c.server) : std::nullopt;
        // A fixed locale keeps the result independent of the settings of the machine running the
        // test.
        const MeetingView::Result result = MeetingView::of(l, s, c.now, "en_US");
        EXPECT_EQ(result.state, c.state);
        EXPECT_EQ(result.pillID, c.pillID);
        // An unknown id makes pill() return the transcribing pill, so this comparison is
        // meaningful together with the pillID check above it.
        EXPECT_EQ(result.pill, MeetingView::pill(c.pillID));
        EXPECT_EQ(result.line, c.line);
        // Compares presence alone; banner text and keys are checked in the tests further down.
        EXPECT_EQ(result.banner.has_value(), c.banner);
    }
}

TEST(MeetingViewTest, DetailActionsAndParams) {
    // Both sides report here: the recorder's stop reason decides the state although the service
    // still says recording.
    auto stopped = MeetingView::of(local(R"({"worker_alive":true,"stop_reason":"mic_silent"})"),
                                   parsedServer(R"({"phase":"recording"})"), 0);
    // The order of the rows counts. Code carries the stop reason here, and the service's phase is
    // listed even though it didn't decide the state.
    EXPECT_EQ(stopped.detail, (std::vector<std::vector<std::string>>{{"Code", "mic_silent"}, {"Phase", "recording"}}));
    // The banner repeats the status line word for word, so the two must change together.
    EXPECT_EQ(stopped.banner, (MeetingView::Banner{stopped.line, "danger"}));

    auto attention = MeetingView::of(
        std::nullopt, parsedServer(R"({"phase":"needs_attention","live":{"error_code":""},"error_code":"bad_audio"})"),
        0);
    EXPECT_EQ(attention.actions, std::vector<std::string>{"retry"});
    // With no local stop reason, the Code row takes the service's top-level error_code.
    EXPECT_EQ(attention.detail,
              (std::vector<std::vector<std::string>>{{"Code", "bad_audio"}, {"Phase", "needs_attention"}}));
    EXPECT_TRUE(attention.params.empty());

    // The lane itself is "live"; the slow flag alone brings up the choice between going on offline
    // and staying live.
    auto slow = MeetingView::recorderLane("live", 0, true, std::nullopt, "ok", 0);
    EXPECT_EQ(slow.actions, (std::vector<std::string>{"continue_offline", "stay_live"}));
    auto off = MeetingView::recorderLane("off", 0, false, std::nullopt, "ok", 0);
    EXPECT_EQ(off.actions, std::vector<std::string>{"go_live"});

    // 3,600,000 ms after the start of 1970 is 01:00 UTC, the time expected below. The report has
    // no safety entry, which would otherwise give an at-risk state, so this also shows that lost
    // audio takes precedence.
    auto lost = MeetingView::of(local(R"({"worker_alive":true,"lost_since":3600000})"), std::nullopt, 0, "en_US");
    EXPECT_EQ(lost.state, "recording.lost");
    // The gap before AM is U+202F, a narrow no-break space, as locale data writes it for en_US; an
    // ordinary space would not match.
    EXPECT_EQ(lost.params.at("time"), "1:00\u202fAM");
    EXPECT_EQ(lost.line, "Audio not being saved since 1:00\u202fAM");
}

// recorderLane can return states that laneStates leaves out, so a caller has to look a state up in
// the set before showing it.
TEST(MeetingViewTest, LaneStatesAreTheOnesShown) {
    // A lane that calls itself live still reads as starting, because no service status confirms
    // streaming; the rule table gets recording.live once the service reports it.
    EXPECT_EQ(MeetingView::recorderLane("live", 0, false, std::nullopt, "ok", 0).state, "recording.starting");
    EXPECT_FALSE(MeetingView::laneStates().contains("recording.starting"));
    // Differs from the first call in the safety argument alone: without it, the same lane reads as
    // not saving.
    EXPECT_EQ(MeetingView::recorderLane("live", 0, false, std::nullopt, std::nullopt, 0).state, "recording.not_saving");
    EXPECT_TRUE(MeetingView::laneStates().contains("recording.not_saving"));
}

TEST(MeetingViewTest, SpokenDurations) {
    // Seconds are rounded before the unit is chosen: 952,000 samples are 59.5 s, which becomes 60
    // and reads "1 min", not "60 s". Negative counts read as zero. The largest value guards the
    // arithmetic: adding half a second's worth of samples before dividing would overflow.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0 s"},
        {-5, "0 s"},
        {944'000, "59 s"},
        {952'000, "1 min"},
        {57'600'000, "1 h 00 min"},
        {58'560'000, "1 h 01 min"},
        {INT64_MAX, "160127986750 h 57 min"},
    };
    // The sample count is streamed into the failure message to identify the row.
    for (const auto& [samples, text] : cases) EXPECT_EQ(MeetingView::spoken(samples), text) << samples;
}

TEST(MeetingViewTest, WordsGiveTextKeys) {
    // Expects keys and parameters instead of English, so that a screen can fill in a translated
    // text.
    struct WordsCase {
        const char* local;
        const char* server;
        const char* line;  // "" for none
        // Values to be put into the text of the key, already formatted: 32,000 missing samples
        // arrive as "2 s", and an unknown code arrives with spaces for underscores.
        MeetingView::Params params;
        // Often the same key as the line, but the two at-risk states have banner keys of their
        // own.
        const char* banner;  // "" for none
    };
    // Known codes have a key to themselves and need no parameter, as with mic_silent and
    // organization_sso_required. Unknown ones share a general key and carry the code as reason.
    // Finishing without a sample count uses a different key from finishing with one, since there
    // is no number to fill in.
    const WordsCase cases[] = {
        {R"({"worker_alive":true,"stop_reason":"mic_silent"})",
         "",
         "recorder.stop.mic_silent",
         {},
         "recorder.stop.mic_silent"},
        {R"({"worker_alive":true,"stop_reason":"odd_thing"})",
         "",
         "recorder.stop.other",
         {{"reason", "odd thing"}},
         "recorder.stop.other"},
        {"", R"({"phase":"new_phase"})", "recorder.line.phase", {{"phase", "new phase"}}, ""},
        {R"({"worker_alive":true,"capture":"finishing"})", "", "state.stopping.sealing", {}, ""},
        {R"({"worker_alive":true,"capture":"finishing","finish":{"missing_samples":32000}})",
         "",
         "recorder.line.finishing.sending",
         {{"n", "2 s"}},
         ""},
        {"",
         R"({"phase":"needs_attention","issue":{"text":"x"}})",
         "recorder.line.attention.issue",
         {{"issue", "x"}},
         "recorder.line.attention.issue"},
        {"", R"({"phase":"needs_attention"})", "recorder.line.attention", {}, "recorder.line.attention"},
        {"", R"({"phase":"complete"})", "", {}, ""},
        {R"({"worker_alive":true,"safety":{"state":"ok"},"live":{"state":"blocked","error":"organization_sso_required"}})",
         "",
         "recorder.line.recording.team_signin",
         {},
         ""},
        {R"({"worker_alive":true,"safety":{"state":"ok"},"live":{"state":"blocked","error":"quota_gone"}})",
         "",
         "recorder.line.recording.blocked",
         {{"reason", "quota gone"}},
         ""},
        {R"({"worker_alive":true})", "", "recorder.line.recording.at_risk", {{"n", "0 s"}}, "banner.at_risk"},
        {R"({"worker_alive":true,"offline_recording":true})",
         "",
         "recorder.line.recording.offline_at_risk",
         {{"n", "0 s"}},
         "banner.offline_at_risk"},
    };
    for (const WordsCase& c : cases) {
        SCOPED_TRACE(c.line);
        // No locale is passed, which is harmless as none of these rows produces a time of day.
        const auto result = MeetingView::of(*c.local ? local(c.local) : std::nullopt,
                                            *c.server ? parsedServer(c.server) : std::nullopt, 0);
        const MeetingView::Words words = result.words();
        // The pill key follows from pillID by a fixed prefix, so the rows don't list it.
        EXPECT_EQ(words.pill, "recorder.pill." + result.pillID);
        // A blank entry stands for an absent key: a completed recording must give nullopt, not an
        // empty string.
        EXPECT_EQ(words.line, *c.line ? std::optional<std::string>(c.line) : std::nullopt);
        EXPECT_EQ(words.params, c.params);
        EXPECT_EQ(words.banner, *c.banner ? std::optional<std::string>(c.banner) : std::nullopt);
    }
}

TEST(MeetingViewTest, ServerDecodingIsStrictOnlyWhereItMustBe) {
    // A null phase equals a missing one, and an unknown key is ignored, so a service that adds
    // fields doesn't break decoding.
    EXPECT_EQ(parsedServer(R"({"phase":null,"unknown":1})"), Server{});
    // The span lacks end_seconds. Spans are the strict part: without both ends there is no range
    // to show.
    EXPECT_THROW(parsedServer(R"({"backfill":[{"start_seconds":1,"status":"complete"}]})"), std::exception);
    EXPECT_THROW(parsedServer(R"({"sealed":"yes"})"), std::exception);
    // Sets the optional fields, with sealed as false on purpose: a writer that dropped false
    // values would bring it back as none and fail the comparison. The value is copied out of the
    // temporary optional, which ends with this statement.
    const Server full = *parsedServer(
        R"({"phase":"recording","live":{"status":"streaming","error_code":"x"},"backfill":[{"start_seconds":1,"end_seconds":2,"status":"complete"}],"sealed":false,"issue":{"text":"t"},"error_code":"e"})");
    EXPECT_EQ(nlohmann::json(full).get<Server>(), full);
    // An empty safety object is present without a state, which differs from having no safety at
    // all; the round trip must keep that difference.
    const Local someLocal = *local(
        R"({"worker_alive":true,"updated_at":1.5,"finish":{"missing_samples":3},"live":{"slow":true},"safety":{}})");
    EXPECT_EQ(nlohmann::json(someLocal).get<Local>(), someLocal);
    // Fixes the written form: absent fields are left out instead of written as null, and keys come
    // out in alphabetical order, because nlohmann::json keeps objects sorted by key, not in the
    // order of the input.
    EXPECT_EQ(
        nlohmann::json(someLocal).dump(),
        R"({"finish":{"missing_samples":3},"live":{"slow":true},"safety":{},"updated_at":1.5,"worker_alive":true})");
}

}  // namespace
}  // namespace orvan
