/*
 * Turns the recording device's report and the service's report into one displayed state with a
 * pill, a line and, where they apply, a banner, detail rows, actions and parameters. A current
 * local report passes through the stop, capture and live rules in that order, and the first answer
 * wins; otherwise the service rules decide alone. The state id then drives words(), which maps the
 * result to text keys, so the id strings tie the two halves together. The fixed texts live in
 * tables built on first use and shared by the rules. The JSON functions at the end read and write
 * the two reports and the banner.
 */
#include "recordings/meeting/MeetingView.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <nlohmann/json.hpp>

#include "base/Json.h"

namespace orvan {

namespace {

using Map = std::map<std::string, std::string, std::less<>>;
using Local = MeetingView::Local;
using Server = MeetingView::Server;
using Result = MeetingView::Result;

// Samples per second. Every sample count in this code is turned into seconds with this rate.
constexpr std::int64_t kSampleRate = 16'000;

std::string underscoresAsSpaces(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c == '_') c = ' ';
    return out;
}

// m:ss of whole seconds, minutes not wrapped into hours.
std::string clockText(double seconds) {
    // Rounds down, so 75.9 gives "1:15". Negative, infinite, NaN and huge values all become
    // "0:00"; the upper bound keeps the cast to a 64-bit integer defined.
    const double whole = std::floor(seconds);
    const auto t = std::isfinite(whole) && whole > 0 && whole < 9.0e15 ? static_cast<std::int64_t>(whole) : 0;
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(t / 60), static_cast<long long>(t % 60));
    return text;
}

// The time is in milliseconds since the epoch and is shown in the default time zone. An empty
// locale name means the default locale, and an unusable one falls back to the root locale. The
// result is empty if ICU can't create a formatter.
std::string shortTimeOfDay(double milliseconds, std::string_view locale) {
    icu::Locale icuLocale = locale.empty() ? icu::Locale::getDefault() : icu::Locale(std::string(locale).c_str());
    if (icuLocale.isBogus()) icuLocale = icu::Locale::getRoot();
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, icuLocale));
    if (!format) return {};
    icu::UnicodeString formatted;
    format->format(static_cast<UDate>(milliseconds), formatted);
    std::string out;
    formatted.toUTF8String(out);
    return out;
}

// Texts for a live lane that is blocked while the recording itself goes on, keyed by error code.
// Two of them are taken from stopTexts(), so the wording is the same whether the code pauses live
// text or stops the recording. Those two keys must stay in that table, because at() throws when a
// key is missing.
const Map& pausedLiveTexts() {
    static const Map table = [] {
        const Map& stops = MeetingView::stopTexts();
        const std::string sso =
            "Sign in again with your team's Microsoft account · the recording goes on and live text resumes when "
            "you do";
        return Map{
            {"recording_account_changed", stops.at("recording_account_changed")},
            {"workspace_not_ready",
             "Your workspace isn't ready · the recording goes on and live text resumes when it is"},
            {"organization_sso_required", sso},
            {"organization_sso_reauthentication_required", sso},
            {"organization_sso_unavailable",
             "Your team's sign-in can't be checked right now · the recording goes on and live text resumes when it "
             "can"},
            {"access_revoked", stops.at("access_revoked")},
        };
    }();
    return table;
}

// Service statuses that have a line of their own, used by both liveRules and serviceRules. Each
// key also becomes the end of a state id, such as "recording.killed", and from there part of the
// text key that words() builds.
const Map& liveStatusTexts() {
    static const Map table = {
        {"waiting_capacity", "Transcription is waiting for a slot"},
        {"pending_credit", "Live text paused · waiting for credit"},
        {"killed", "Live text stopped"},
    };
    return table;
}

// The pointer refers into the map, so it lasts as long as the map does. The callers pass tables
// that live until the program ends.
const Map::mapped_type* find(const Map& map, std::string_view key) {
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

// The pill is looked up by id, but the id is also kept as given, because words() builds the pill's
// text key from it.
Result make(std::string state, std::string_view pillID, std::string line) {
    Result result;
    result.state = std::move(state);
    result.pill = MeetingView::pill(pillID);
    result.pillID = std::string(pillID);
    result.line = std::move(line);
    return result;
}

// Stops after which the recorded audio is still being finished. stopRules shows these with the
// finishing pill and no banner; other reasons get the attention pill, a danger banner and the code
// as a detail row.
bool isFinishingStop(std::string_view reason) {
    return reason == "input_ended" || reason == "duration_limit" || reason == "budget" || reason == "stopped_elsewhere";
}

// A stop by the user, or no stop reason, yields nothing, so the capture rules get to describe the
// finishing. An unknown reason such as "disk_full" still gets a line: "The recording stopped ·
// disk full".
std::optional<Result> stopRules(const Local& local) {
    if (!local.stop_reason || *local.stop_reason == "user") return std::nullopt;
    const std::string& r = *local.stop_reason;
    const std::string* text = find(MeetingView::stopTexts(), r);
    std::string line = text ? *text : "The recording stopped · " + underscoresAsSpaces(r);
    if (isFinishingStop(r)) return make("stopped." + r, "finishing", std::move(line));
    Result result = make("stopped." + r, "attention", line);
    result.banner = MeetingView::Banner{line, "danger"};
    result.detail = {{"Code", r}};
    return result;
}

// Covers the capture states in which audio is not simply running. An empty result means that
// recording goes on and liveRules must decide.
std::optional<Result> captureRules(const Local& local) {
    const std::string capture = local.capture.value_or("");
    if (capture == "starting") return make("starting", "starting", "Starting…");
    if (capture == "paused") return make("paused", "paused", "Paused · no audio is kept");
    if (capture == "suspended") {
        // A clock that has counted samples means audio had been arriving before; a missing or zero
        // clock means that none has come yet.
        if (local.clock_samples && *local.clock_samples != 0)
            return make("suspended", "paused", "No audio is arriving · the computer or browser paused the recording");
        return make("suspended", "paused", "Waiting for audio from the microphone");
    }
    // The presence of a finish report is enough to count as finishing, whatever the capture state
    // says.
    if (capture != "finishing" && !local.finish) return std::nullopt;
    if (!local.finish) return make("finishing.sending", "finishing", "Finishing your recording…");
    if (local.finish->state == "waiting_network")
        return make("finishing.offline", "finishing", "Waiting for a connection · saved on this device");
    // Amounts under one second are not named. With 40,000 samples missing the line reads "Sending
    // the last 3 s", as spoken() rounds 2.5 up. The "n" parameter set here is also what words()
    // looks for to choose between two texts for this same state.
    if (local.finish->missing_samples && *local.finish->missing_samples >= kSampleRate) {
        const std::string n = MeetingView::spoken(*local.finish->missing_samples);
        Result result = make("finishing.sending", "finishing", "Sending the last " + n);
        result.params["n"] = n;
        return result;
    }
    return make("finishing.sending", "finishing", "Finishing your recording…");
}

// The first backfill span the service has not completed, in list order.
const Server::Backfill* openBackfill(const std::optional<Server>& server) {
    // A null result covers three cases: no server report, no backfill list, and a list whose spans
    // are all complete. The pointer refers into the caller's report and must not outlive it.
    if (!server || !server->backfill) return nullptr;
    for (const Server::Backfill& span : *server->backfill)
        if (span.status != "complete") return &span;
    return nullptr;
}

// A span from 65 to 130.5 seconds gives "Filling in 1:05–2:10".
Result backfillResult(const Server::Backfill& span) {
    const std::string text = clockText(span.start_seconds) + "\u2013" + clockText(span.end_seconds);
    Result result = make("recording.backfill", "recording", "Filling in " + text);
    result.params["span"] = text;
    return result;
}

// Shared by liveRules and serviceRules, which both report the state "recording.live_stopped".
constexpr std::string_view kLiveStopped = "Live text stopped · the transcript is finished after the meeting";

// The first match wins, so the order is the priority: lost audio, then audio not stored on the
// device, then trouble with the live lane, then what the service says. Moving a check changes
// which problem is shown when several hold at once.
Result liveRules(const Local& local, const std::optional<Server>& server, std::string_view locale) {
    const bool offline = local.offline_recording.value_or(false);
    // Used as the pill id for lost audio, so an offline recording keeps its own pill there, while
    // the state stays "recording.lost" in both cases.
    const std::string_view p = offline ? "offline_recording" : "recording";
    const std::int64_t held = local.held_samples.value_or(0);
    // A missing safety report counts as not ok, so the code below never claims that audio is saved
    // without being told so.
    const bool ok = local.safety && local.safety->state == "ok";
    const std::optional<std::string> liveState = local.live ? local.live->state : std::nullopt;

    if (local.lost_since) {
        const std::string time = shortTimeOfDay(*local.lost_since, locale);
        Result result = make("recording.lost", p, "Audio not being saved since " + time);
        result.banner = MeetingView::Banner{result.line, "danger"};
        result.params["time"] = time;
        return result;
    }
    if (offline && ok) return make("recording.offline_recording", "offline_recording", "Saved on this device only");
    if (offline) {
        const std::string n = MeetingView::spoken(held);
        Result result =
            make("recording.offline_at_risk", "offline_recording", "Audio at risk · " + n + " held in memory");
        result.banner =
            MeetingView::Banner{"Audio can't be saved on this device · free up storage to keep recording", "danger"};
        result.params["n"] = n;
        return result;
    }
    // The device can't save, but the audio still has a way out through a live lane or an upload,
    // so this shows no banner. Without either, the next check reports the audio as at risk.
    if (!ok && ((liveState && (*liveState == "live" || *liveState == "behind" || *liveState == "connecting")) ||
                local.mode == "upload"))
        return make("recording.not_saving", "recording", "Not saving on this device · sending live");
    if (!ok) {
        const std::string n = MeetingView::spoken(held);
        Result result = make("recording.at_risk", "recording", "Audio at risk · " + n + " held in memory");
        result.banner = MeetingView::Banner{"Audio at risk · reconnect or free up storage", "danger"};
        result.params["n"] = n;
        return result;
    }
    // From here on the device is saving. Comparing an empty optional with a text gives false, so a
    // match also proves that local.live is present and may be dereferenced.
    if (liveState == "blocked") {
        // The error code, or the word "blocked" when it is missing or empty, goes into the "Code"
        // row. words() reads that row back to find the sign-in texts.
        const std::string c = local.live->error && !local.live->error->empty() ? *local.live->error : "blocked";
        const std::string* text = find(pausedLiveTexts(), c);
        Result result =
            make("recording.blocked", "recording", text ? *text : "Live text is paused · " + underscoresAsSpaces(c));
        result.detail = {{"Code", c}};
        result.params["reason"] = underscoresAsSpaces(c);
        return result;
    }
    if (liveState == "off") {
        Result result =
            make("recording.continued_offline", "recording", "Recording offline · transcript after the meeting");
        result.actions = {"go_live"};
        return result;
    }
    // Comes after the blocked and off checks, so the choice between going offline and staying live
    // is not offered once the lane is in either state.
    if (local.live && local.live->slow.value_or(false)) {
        Result result = make("recording.slow", "recording", "Your connection is too slow for live text");
        result.actions = {"continue_offline", "stay_live"};
        return result;
    }
    if (liveState == "offline") return make("recording.offline", "recording", "Offline · saving on this device");
    // The threshold equals 3 seconds at kSampleRate and must be exceeded, so shorter lags fall
    // through to the later checks. At 64,000 unsent samples the line reads "Live text 4 s behind ·
    // catching up".
    if (liveState == "behind" && local.live->unsent_samples && *local.live->unsent_samples > 48'000) {
        const std::string n = MeetingView::spoken(*local.live->unsent_samples);
        Result result = make("recording.behind", "recording", "Live text " + n + " behind · catching up");
        result.params["n"] = n;
        return result;
    }
    // The lane has nothing to report at this point, so the service's live status is consulted.
    const std::optional<std::string> s = server && server->live ? server->live->status : std::nullopt;
    if (s) {
        if (const std::string* text = find(liveStatusTexts(), *s)) return make("recording." + *s, "recording", *text);
        if (*s == "blocked" || *s == "needs_recovery") {
            Result result = make("recording.live_stopped", "recording", std::string(kLiveStopped));
            const std::optional<std::string>& code = server->live->error_code;
            // Without an error code the status itself is shown, so the row is never empty.
            result.detail = {{"Code", code && !code->empty() ? *code : *s}};
            return result;
        }
    }
    if (const Server::Backfill* span = openBackfill(server)) return backfillResult(*span);
    if (local.mode == "upload") return make("recording.upload", "recording", "Saved on this device as you speak");
    if (liveState == "connecting") return make("recording.starting", "recording", "Live text starting");
    // Any status that got past the checks above, other than "waiting" or an empty one, counts as
    // live text running. With no server report the result is "Live text starting", even if the
    // local lane says "live".
    if (s && *s != "waiting" && !s->empty())
        return make("recording.live", "recording", "Saved on this device as you speak");
    return make("recording.starting", "recording", "Live text starting");
}

// Used when no current local report exists. A missing report or phase is treated as "recording",
// which leads to "recording.remote" when nothing else is known.
Result serviceRules(const std::optional<Server>& server) {
    const std::string phase = server && server->phase ? *server->phase : "recording";
    const std::string s = server && server->live ? server->live->status.value_or("") : "";
    std::optional<std::string> c;
    if (server) {
        // The live lane's error code takes precedence over the report's general one; empty codes
        // count as absent.
        if (server->live && server->live->error_code && !server->live->error_code->empty())
            c = server->live->error_code;
        else if (server->error_code && !server->error_code->empty()) c = server->error_code;
    }
    const bool stopped = s == "needs_recovery" || s == "blocked";

    // A stopped live lane needs attention once the recording phase is over, even if the phase says
    // "complete". During the recording phase it is reported further down as stopped live text,
    // without a banner or a retry.
    if (phase == "needs_attention" || (phase != "recording" && stopped)) {
        const std::optional<std::string> issue = server && server->issue ? server->issue->text : std::nullopt;
        Result result = make("attention", "attention", issue.value_or("Transcription needs attention"));
        result.banner = MeetingView::Banner{result.line, "danger"};
        result.actions = {"retry"};
        if (c) result.detail = {{"Code", *c}};
        // Set only when the service sent a text, so words() can tell that text from the general
        // line used in its place.
        if (issue) result.params["issue"] = *issue;
        return result;
    }
    if (phase == "pending_credit") {
        Result result =
            make("credit", "credit",
                 "Waiting for credit · transcription starts once your workspace has credit in your Orvan Account");
        result.actions = {"retry"};
        return result;
    }
    if (phase == "recording") {
        if (const std::string* text = find(liveStatusTexts(), s)) return make("recording." + s, "recording", *text);
        if (stopped) {
            Result result = make("recording.live_stopped", "recording", std::string(kLiveStopped));
            if (c) result.detail = {{"Code", *c}};
            return result;
        }
        if (const Server::Backfill* span = openBackfill(server)) return backfillResult(*span);
        // Until the service marks the recording as sealed it is taken to be running elsewhere;
        // afterwards only the last words are outstanding.
        if (!(server && server->sealed.value_or(false)))
            return make("recording.remote", "recording", s == "streaming" ? "Live" : "Live text starting");
        return make("transcribing.live", "transcribing", "Finishing the last words");
    }
    if (phase == "pending" || phase == "processing")
        return make("transcribing", "transcribing", "Finishing the last words");
    if (phase == "complete") return make("ready", "ready", "");
    if (phase == "audio_expired")
        return make("expired", "expired", "Server audio expired · recover from your saved device copy");
    if (phase == "cancelled") return make("cancelled", "cancelled", "Processing cancelled");
    // An unknown phase is shown by name instead of being dropped: "quality_check" gives the state
    // "phase.quality_check" and the line "quality check".
    Result result = make("phase." + phase, "transcribing", underscoresAsSpaces(phase));
    result.params["phase"] = underscoresAsSpaces(phase);
    return result;
}

// ---- JSON ----

template <class T>
void putIfSet(nlohmann::json& json, const char* key, const std::optional<T>& value) {
    // An absent value leaves its key out of the object instead of writing null.
    if (value) json[key] = *value;
}

}  // namespace

// An unknown id gets the "transcribing" pill, so that entry must stay in the table: the fallback's
// at() would throw without it.
const MeetingView::Pill& MeetingView::pill(std::string_view id) {
    static const std::map<std::string, Pill, std::less<>> table = {
        {"starting", {"Starting", "info", false}},
        {"recording", {"Recording", "danger", true}},
        {"offline_recording", {"Recording offline", "warning", true}},
        {"paused", {"Paused", "neutral", false}},
        {"finishing", {"Saving", "info", false}},
        {"transcribing", {"Transcription pending", "info", false}},
        {"credit", {"Waiting for credit", "warning", false}},
        {"ready", {"Ready", "success", false}},
        {"attention", {"Needs attention", "danger", false}},
        {"expired", {"Audio needs recovery", "danger", false}},
        {"cancelled", {"Processing cancelled", "neutral", false}},
    };
    auto it = table.find(id);
    return it == table.end() ? table.at("transcribing") : it->second;
}

// Lines for the known stop reasons. A reason added here also needs an entry in stopKeys(), or
// words() falls back to the general stop text for it.
const Map& MeetingView::stopTexts() {
    static const Map table = {
        {"stopped_elsewhere", "Recording was stopped on another device"},
        {"deleted_elsewhere", "This recording was deleted on another device"},
        {"access_revoked", "Signed out · sign in again to finish this recording"},
        {"recording_account_changed",
         "This recording belongs to another account or workspace · switch back to finish it"},
        {"mic_silent", "The microphone delivers no sound · check the input and record again"},
        {"input_ended", "Audio input disconnected · what was recorded is being finished"},
        {"duration_limit", "Recordings run up to four hours · this one is being finished"},
        {"budget", "The recording reached its limit · what was recorded is being finished"},
        {"storage_unavailable", "Audio can't be saved on this device or sent · the recording stopped"},
    };
    return table;
}

const Map& MeetingView::stopKeys() {
    static const Map table = {
        {"stopped_elsewhere", "recorder.stop.stopped_elsewhere"},
        {"deleted_elsewhere", "recorder.stop.deleted_elsewhere"},
        {"access_revoked", "recorder.stop.signed_out"},
        {"recording_account_changed", "state.attention.account_changed"},
        {"mic_silent", "recorder.stop.mic_silent"},
        {"input_ended", "recorder.stop.input_ended"},
        {"duration_limit", "recorder.stop.duration_limit"},
        {"budget", "recorder.stop.budget"},
        {"storage_unavailable", "recorder.stop.unavailable"},
    };
    return table;
}

// Two of the three codes share one text key, as they share one English line in pausedLiveTexts().
const Map& MeetingView::teamSignInKeys() {
    static const Map table = {
        {"organization_sso_required", "recorder.line.recording.team_signin"},
        {"organization_sso_reauthentication_required", "recorder.line.recording.team_signin"},
        {"organization_sso_unavailable", "recorder.line.recording.team_signin_unavailable"},
    };
    return table;
}

// Matches the states that recorderLane() can produce, apart from "recording.starting", which it
// returns when nothing is wrong with the lane.
const std::set<std::string, std::less<>>& MeetingView::laneStates() {
    static const std::set<std::string, std::less<>> states = {
        "recording.blocked", "recording.continued_offline", "recording.slow",    "recording.offline",
        "recording.behind",  "recording.not_saving",        "recording.at_risk",
    };
    return states;
}

// Seconds are rounded half up, but minutes are then cut: 24,000 samples give "2 s", 119 seconds
// give "1 min", and 3,725 seconds give "1 h 02 min". Zero and negative counts give "0 s". Working
// with quotient and remainder avoids the overflow that adding half a second to a very large count
// could cause.
std::string MeetingView::spoken(std::int64_t samples) {
    const std::int64_t s =
        samples <= 0 ? 0 : samples / kSampleRate + (samples % kSampleRate >= kSampleRate / 2 ? 1 : 0);
    char text[64];
    if (s < 60) {
        std::snprintf(text, sizeof text, "%lld s", static_cast<long long>(s));
    } else if (s < 3600) {
        std::snprintf(text, sizeof text, "%lld min", static_cast<long long>(s / 60));
    } else {
        std::snprintf(text, sizeof text, "%lld h %02lld min", static_cast<long long>(s / 3600),
                      static_cast<long long>((s / 60) % 60));
    }
    return text;
}

bool MeetingView::localCurrent(const std::optional<Local>& local, double now) {
    if (!local) return false;
    // A living worker makes the report current regardless of its age.
    if (local->worker_alive.value_or(false)) return true;
    // A report exactly as old as the limit is already stale. A missing update time reads as 0, so
    // its age is the whole value of now.
    return now - local->updated_at.value_or(0) < staleLocalMilliseconds;
}

MeetingView::Result MeetingView::of(const std::optional<Local>& local, const std::optional<Server>& server, double now,
                                    std::string_view locale) {
    Result result;
    // A stale report and one whose capture has finished are treated alike: the local rules are
    // skipped and the service's view is shown. Past this check the local report is known to be
    // present, so the branches below may dereference it.
    if (!localCurrent(local, now) || local->capture == "finished") {
        result = serviceRules(server);
    } else if (auto stop = stopRules(*local)) {
        result = std::move(*stop);
    } else if (auto capture = captureRules(*local)) {
        result = std::move(*capture);
    } else {
        result = liveRules(*local, server, locale);
    }
    // Added after the rules have run, because they assign the detail rows as a whole and would
    // overwrite it. The "Code" row therefore comes first when there is one.
    if (server && server->phase) result.detail.push_back({"Phase", *server->phase});
    return result;
}

// Describes the live lane from the recorder's own values by filling a local report and running it
// through of(), so both follow the same rules. The living worker makes the report current, which
// is why now can be 0, and capture "recording" with no stop reason leads straight to liveRules. An
// absent safety value counts as not ok.
MeetingView::Result MeetingView::recorderLane(std::string_view state, std::int64_t unsentSamples, bool slow,
                                              const std::optional<std::string>& error,
                                              const std::optional<std::string>& safety, std::int64_t heldSamples) {
    Local local;
    local.worker_alive = true;
    local.capture = "recording";
    local.held_samples = heldSamples;
    local.live = Local::Live{std::string(state), unsentSamples, slow, error};
    local.safety = Local::Safety{safety};
    return of(local, std::nullopt, 0);
}

// Derives text keys from the state id, with the parameters to fill in. The English line is not
// consulted, so a renamed state needs a matching change here and in the texts behind the keys.
MeetingView::Words MeetingView::Result::words() const {
    Words words;
    words.pill = "recorder.pill." + pillID;
    words.params = params;
    const std::string_view s = state;
    if (s.starts_with("stopped.")) {
        // 8 is the length of "stopped.", which leaves the bare reason as the lookup key.
        const std::string_view r = s.substr(8);
        if (const std::string* key = find(stopKeys(), r)) {
            words.line = *key;
        } else {
            words.line = "recorder.stop.other";
            words.params["reason"] = underscoresAsSpaces(r);
        }
    } else if (s.starts_with("phase.")) {
        // The phase's name travels in the "phase" parameter, so one key serves all unknown phases.
        words.line = "recorder.line.phase";
    } else if (s == "finishing.sending" && !params.contains("n")) {
        words.line = "state.stopping.sealing";
    } else if (s == "attention" && params.contains("issue")) {
        words.line = "recorder.line.attention.issue";
    } else if (s == "ready") {
        // This state has an empty English line, so it has no key either.
        words.line = std::nullopt;
    } else if (s == "recording.blocked") {
        std::string code;
        // Takes the first "Code" row and its last element; the code stays empty if there is no
        // such row, and the lookup then finds nothing.
        for (const auto& row : detail) {
            if (!row.empty() && row.front() == "Code") {
                code = row.back();
                break;
            }
        }
        if (const std::string* key = find(teamSignInKeys(), code)) {
            words.line = *key;
            // The sign-in texts name the cause themselves, so the reason is dropped from the
            // parameters.
            words.params.erase("reason");
        } else {
            words.line = "recorder.line.recording.blocked";
        }
    } else {
        // The other states are part of the key as they stand: "paused" becomes
        // "recorder.line.paused".
        words.line = "recorder.line." + state;
    }
    if (banner) {
        // In these two states the banner's text differs from the line. Wherever else a banner is
        // set it repeats the line, so it can share the line's key.
        if (s == "recording.at_risk") words.banner = "banner.at_risk";
        else if (s == "recording.offline_at_risk") words.banner = "banner.offline_at_risk";
        else words.banner = words.line;
    }
    return words;
}

// ---- JSON ----

void from_json(const nlohmann::json& json, MeetingView::Local::Finish& finish) {
    finish.state = jsonOptional<std::string>(json, "state");
    finish.missing_samples = jsonOptional<std::int64_t>(json, "missing_samples");
}

void from_json(const nlohmann::json& json, MeetingView::Local::Live& live) {
    live.state = jsonOptional<std::string>(json, "state");
    live.unsent_samples = jsonOptional<std::int64_t>(json, "unsent_samples");
    live.slow = jsonOptional<bool>(json, "slow");
    live.error = jsonOptional<std::string>(json, "error");
}

void from_json(const nlohmann::json& json, MeetingView::Local::Safety& safety) {
    safety.state = jsonOptional<std::string>(json, "state");
}

void from_json(const nlohmann::json& json, MeetingView::Local& local) {
    local.worker_alive = jsonOptional<bool>(json, "worker_alive");
    local.updated_at = jsonOptional<double>(json, "updated_at");
    local.capture = jsonOptional<std::string>(json, "capture");
    local.stop_reason = jsonOptional<std::string>(json, "stop_reason");
    local.clock_samples = jsonOptional<std::int64_t>(json, "clock_samples");
    local.held_samples = jsonOptional<std::int64_t>(json, "held_samples");
    local.lost_since = jsonOptional<double>(json, "lost_since");
    local.mode = jsonOptional<std::string>(json, "mode");
    local.offline_recording = jsonOptional<bool>(json, "offline_recording");
    local.finish = jsonOptional<MeetingView::Local::Finish>(json, "finish");
    local.live = jsonOptional<MeetingView::Local::Live>(json, "live");
    local.safety = jsonOptional<MeetingView::Local::Safety>(json, "safety");
}

void to_json(nlohmann::json& json, const MeetingView::Local& local) {
    // Starting from an object makes an empty report come out as {} and not as null.
    json = nlohmann::json::object();
    putIfSet(json, "worker_alive", local.worker_alive);
    putIfSet(json, "updated_at", local.updated_at);
    putIfSet(json, "capture", local.capture);
    putIfSet(json, "stop_reason", local.stop_reason);
    putIfSet(json, "clock_samples", local.clock_samples);
    putIfSet(json, "held_samples", local.held_samples);
    putIfSet(json, "lost_since", local.lost_since);
    putIfSet(json, "mode", local.mode);
    putIfSet(json, "offline_recording", local.offline_recording);
    if (local.finish) {
        // Written even if both of its values are absent, because the presence of a finish report
        // alone makes captureRules treat the recording as finishing.
        nlohmann::json& finish = json["finish"] = nlohmann::json::object();
        putIfSet(finish, "state", local.finish->state);
        putIfSet(finish, "missing_samples", local.finish->missing_samples);
    }
    if (local.live) {
        nlohmann::json& live = json["live"] = nlohmann::json::object();
        putIfSet(live, "state", local.live->state);
        putIfSet(live, "unsent_samples", local.live->unsent_samples);
        putIfSet(live, "slow", local.live->slow);
        putIfSet(live, "error", local.live->error);
    }
    if (local.safety) {
        nlohmann::json& safety = json["safety"] = nlohmann::json::object();
        putIfSet(safety, "state", local.safety->state);
    }
}

void from_json(const nlohmann::json& json, MeetingView::Server::Live& live) {
    live.status = jsonOptional<std::string>(json, "status");
    live.error_code = jsonOptional<std::string>(json, "error_code");
}

void from_json(const nlohmann::json& json, MeetingView::Server::Backfill& span) {
    // Unlike the other parts of the report, a span must be complete: the rules use its times and
    // status without checking for absence.
    span.start_seconds = jsonRequire<double>(json, "start_seconds");
    span.end_seconds = jsonRequire<double>(json, "end_seconds");
    span.status = jsonRequire<std::string>(json, "status");
}

void from_json(const nlohmann::json& json, MeetingView::Server::Issue& issue) {
    issue.text = jsonOptional<std::string>(json, "text");
}

void from_json(const nlohmann::json& json, MeetingView::Server& server) {
    server.phase = jsonOptional<std::string>(json, "phase");
    server.live = jsonOptional<MeetingView::Server::Live>(json, "live");
    server.backfill = jsonOptional<std::vector<MeetingView::Server::Backfill>>(json, "backfill");
    server.sealed = jsonOptional<bool>(json, "sealed");
    server.issue = jsonOptional<MeetingView::Server::Issue>(json, "issue");
    server.error_code = jsonOptional<std::string>(json, "error_code");
}

void to_json(nlohmann::json& json, const MeetingView::Server& server) {
    json = nlohmann::json::object();
    putIfSet(json, "phase", server.phase);
    if (server.live) {
        nlohmann::json& live = json["live"] = nlohmann::json::object();
        putIfSet(live, "status", server.live->status);
        putIfSet(live, "error_code", server.live->error_code);
    }
    if (server.backfill) {
        // Creating the array first writes an empty list as [], which keeps it distinct from an
        // absent one.
        nlohmann::json& spans = json["backfill"] = nlohmann::json::array();
        for (const auto& span : *server.backfill)
            spans.push_back(
                {{"start_seconds", span.start_seconds}, {"end_seconds", span.end_seconds}, {"status", span.status}});
    }
    putIfSet(json, "sealed", server.sealed);
    if (server.issue) {
        nlohmann::json& issue = json["issue"] = nlohmann::json::object();
        putIfSet(issue, "text", server.issue->text);
    }
    putIfSet(json, "error_code", server.error_code);
}

void from_json(const nlohmann::json& json, MeetingView::Banner& banner) {
    banner.text = jsonRequire<std::string>(json, "text");
    banner.tone = jsonRequire<std::string>(json, "tone");
}

void to_json(nlohmann::json& json, const MeetingView::Banner& banner) {
    // A list of pairs that each begin with a string becomes a JSON object, not an array of arrays.
    json = {{"text", banner.text}, {"tone", banner.tone}};
}

}  // namespace orvan
