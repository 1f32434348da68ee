/*
 * Works out the four steps of a recording's delivery (saved, audio, transcript, actions) from what
 * this device knows and what an optional server reply says. compute() asks one helper per step;
 * the helpers test their cases in order and return at the first match, giving a state and a
 * CopyRef that names the text and its parameters. The server's side comes from
 * fromRecordingReply(), which decodes a reply through the from_json functions. No progress is
 * remembered between calls.
 */
#include "core/jobs/DeliverySteps.h"

#include "base/Json.h"

namespace orvan {

namespace {

using State = DeliverySteps::State;
using Step = DeliverySteps::Step;

// Sixty seconds of audio at 16,000 samples a second.
constexpr std::int64_t kSamplesPerMinute = 60 * 16'000;

Step step(State state, std::string key, std::map<std::string, CopyValue> params = {}) {
    return Step{state, CopyRef(std::move(key), std::move(params))};
}

// A missing value still becomes a parameter, so its placeholder counts as filled. Were it left
// out, CopyTable would look for a device value and, finding none, drop that part of the text or
// leave the placeholder standing.
CopyValue textOr(const std::optional<std::string>& value) { return CopyValue::text(value.value_or("")); }
CopyValue numberOr(const std::optional<std::int64_t>& value) { return CopyValue::number(value.value_or(0)); }

// Gives no step when this device holds no audio. A safety problem is tested before capturing, so
// it shows even while recording goes on. Once capturing ends, an offline recording is done at
// once, while another one stays in progress until all its ranges are stored.
std::optional<Step> savedStep(const DeliverySteps::Local& local) {
    if (!local.holdsAudio) return std::nullopt;
    if (local.safety == "unavailable") return step(State::attention, "delivery.saved.attention");
    if (local.safety == "retrying")
        return step(State::attention, "delivery.saved.at_risk", {{"n", textOr(local.held)}});
    if (local.capturing) return step(State::inProgress, "delivery.saved.in_progress");
    if (!local.offlineRecording && !local.allRangesStored) return step(State::inProgress, "delivery.saved.in_progress");
    return step(State::done, "delivery.saved.done", {{"duration", textOr(local.duration)}});
}

Step waitingNetwork(std::int64_t done, std::int64_t total) {
    return step(State::waiting, "delivery.audio.waiting.network",
                {{"done", CopyValue::number(done)}, {"total", CopyValue::number(total)}});
}

// The local delivery job's say on the audio step, when its phase decides.
std::optional<Step> audioStepOfJob(const DeliverySteps::Local::DeliveryJob& job) {
    switch (job.phase) {
        case JobPhase::queued:
        case JobPhase::recovering: return waitingNetwork(job.done.value_or(0), job.total.value_or(0));
        case JobPhase::waiting:
            if (job.reason == "wifi_only") return step(State::waiting, "delivery.audio.waiting.wifi_only");
            return waitingNetwork(job.done.value_or(0), job.total.value_or(0));
        case JobPhase::running:
        case JobPhase::stopping: {
            std::int64_t percent = job.percent ? shownPercent(static_cast<double>(*job.percent)) : 0;
            return step(State::inProgress, "delivery.audio.in_progress", {{"percent", CopyValue::number(percent)}});
        }
        case JobPhase::finished: return step(State::done, "delivery.audio.done");
        case JobPhase::needsAttention:
            return step(State::attention, "delivery.audio.attention", {{"reason", textOr(job.code)}});
        // These phases decide nothing here, so audioStep() goes on to the server's view.
        case JobPhase::starting:
        case JobPhase::paused:
        case JobPhase::stopped:
        case JobPhase::failed: return std::nullopt;
    }
    return std::nullopt;
}

Step audioStep(std::string_view thisDevice, const DeliverySteps::Local& local,
               const std::optional<DeliverySteps::Server>& server) {
    // The local job is asked first, so its answer stands whatever the server reports. Without held
    // audio the job is ignored.
    if (local.holdsAudio && local.deliveryJob) {
        if (auto decided = audioStepOfJob(*local.deliveryJob)) return *decided;
    }
    if (!server) return step(State::notStarted, "delivery.audio.not_started");
    const auto& a = server->audioSent;
    if (a.state == "done") {
        // The transcript's state matters here too: sent audio that has since expired is still done
        // but gets its own text.
        if (server->transcript.state == "audio_expired") return step(State::done, "delivery.audio.expired");
        return step(State::done, "delivery.audio.done");
    }
    // Needs a named device. When the server gives no id, or names this device, the general waiting
    // case below applies, with both counts 0.
    if (a.state == "waiting" && a.onDeviceID && *a.onDeviceID != thisDevice) {
        return step(State::waiting, "delivery.audio.waiting.elsewhere");
    }
    if (a.state == "sending" && !local.holdsAudio) {
        // Whole minutes, rounded down: 2,400,000 samples / 960,000 gives 2, not 2.5.
        std::int64_t minutes = a.durableSamples ? *a.durableSamples / kSamplesPerMinute : 0;
        return step(State::inProgress, "delivery.audio.in_progress.remote", {{"n", CopyValue::number(minutes)}});
    }
    if (a.state == "waiting" || a.state == "sending") return waitingNetwork(0, 0);
    return step(State::notStarted, "delivery.audio.not_started");
}

std::int64_t transcriptPercent(const DeliverySteps::Server::Transcript& t) {
    // Guards the division below: without at least one retained sample the answer is 0. The counts
    // become doubles first, as whole-number division would lose the fraction; 480,000 of 1,920,000
    // passes 25.0 to shownPercent().
    if (!t.retainedSamples || *t.retainedSamples < 1) return 0;
    double committed = static_cast<double>(t.committedSamples.value_or(0));
    return shownPercent(committed / static_cast<double>(*t.retainedSamples) * 100.0);
}

// The states are plain strings from the server, and one that matches no case reads as not started
// instead of failing. Waiting for a slot and waiting for credit share a state and differ only in
// text.
Step transcriptStep(const std::optional<DeliverySteps::Server>& server) {
    if (!server) return step(State::notStarted, "delivery.transcript.not_started");
    const auto& t = server->transcript;
    if (t.state == "live") return step(State::inProgress, "delivery.transcript.live");
    if (t.state == "transcribing") {
        return step(State::inProgress, "delivery.transcript.in_progress",
                    {{"percent", CopyValue::number(transcriptPercent(t))}});
    }
    if (t.state == "waiting_for_slot") return step(State::waiting, "delivery.transcript.waiting.capacity");
    if (t.state == "waiting_for_credit") return step(State::waiting, "delivery.transcript.waiting.credit");
    if (t.state == "needs_attention") return step(State::attention, "delivery.transcript.attention");
    if (t.state == "done") return step(State::done, "delivery.transcript.done", {{"n", numberOr(t.passages)}});
    if (t.state == "audio_expired") {
        return step(State::done, "delivery.transcript.done.expired", {{"n", numberOr(t.passages)}});
    }
    return step(State::notStarted, "delivery.transcript.not_started");
}

// Falls back as transcriptStep() does: no server view, or a state not listed, reads as not
// started. "ready" maps to done, while "available" keeps a state of its own.
Step actionsStep(const std::optional<DeliverySteps::Server>& server) {
    if (!server) return step(State::notStarted, "delivery.actions.not_started");
    const auto& c = server->actions;
    if (c.state == "available") return step(State::available, "delivery.actions.available");
    if (c.state == "running")
        return step(State::inProgress, "delivery.actions.in_progress", {{"action", textOr(c.action)}});
    if (c.state == "ready") return step(State::done, "delivery.actions.done");
    if (c.state == "needs_attention") return step(State::attention, "delivery.actions.attention");
    return step(State::notStarted, "delivery.actions.not_started");
}

// Serves both directions, so a listed state's name parses back to the same state. A new State
// needs a row here and a larger array size: without the row toString() would call it
// "not_started", which reads back as notStarted.
constexpr std::array<std::pair<State, std::string_view>, 6> kStateNames = {{
    {State::notStarted, "not_started"},
    {State::inProgress, "in_progress"},
    {State::waiting, "waiting"},
    {State::attention, "attention"},
    {State::done, "done"},
    {State::available, "available"},
}};

}  // namespace

const DeliverySteps::Local& DeliverySteps::Local::elsewhere() {
    static const Local value{};
    return value;
}

DeliverySteps DeliverySteps::compute(std::string_view thisDevice, const Local& local,
                                     const std::optional<Server>& server) {
    // The saved step rests on local data alone, transcript and actions on the server alone, and
    // audio on both. With no server, a local job can still decide the audio step.
    DeliverySteps steps;
    steps.saved = savedStep(local);
    steps.audio = audioStep(thisDevice, local, server);
    steps.transcript = transcriptStep(server);
    steps.actions = actionsStep(server);
    return steps;
}

std::string_view toString(DeliverySteps::State state) noexcept {
    for (const auto& [value, name] : kStateNames) {
        if (value == state) return name;
    }
    return "not_started";
}

std::optional<DeliverySteps::State> parseDeliveryStepState(std::string_view text) noexcept {
    for (const auto& [value, name] : kStateNames) {
        if (name == text) return value;
    }
    return std::nullopt;
}

void to_json(nlohmann::json& json, const DeliverySteps::State& state) { json = std::string(toString(state)); }

void from_json(const nlohmann::json& json, DeliverySteps::State& state) {
    auto text = jsonDecode<std::string>(json);
    auto parsed = parseDeliveryStepState(text);
    // Stricter than toString(), which has a fallback: an unlisted name throws. The assignment
    // comes last, so a failure leaves the old value in place.
    if (!parsed) throw JsonError::invalidValue("", "not a delivery step state: " + text);
    state = *parsed;
}

void from_json(const nlohmann::json& json, DeliverySteps::Server::AudioSent& audio) {
    // Kept as a string, so a value audioStep() does not know still decodes and ends in its
    // not-started answer.
    audio.state = jsonRequire<std::string>(json, "state");
    audio.onDeviceID = jsonOptional<std::string>(json, "on_device_id");
    audio.durableSamples = jsonOptional<std::int64_t>(json, "durable_samples");
}

void from_json(const nlohmann::json& json, DeliverySteps::Server::Transcript& transcript) {
    transcript.state = jsonRequire<std::string>(json, "state");
    transcript.committedSamples = jsonOptional<std::int64_t>(json, "committed_samples");
    transcript.retainedSamples = jsonOptional<std::int64_t>(json, "retained_samples");
    transcript.passages = jsonOptional<std::int64_t>(json, "passages");
    transcript.errorCode = jsonOptional<std::string>(json, "error_code");
}

void from_json(const nlohmann::json& json, DeliverySteps::Server::Actions& actions) {
    actions.state = jsonRequire<std::string>(json, "state");
    actions.running = jsonOptional<std::int64_t>(json, "running");
    actions.results = jsonOptional<std::int64_t>(json, "results");
    actions.action = jsonOptional<std::string>(json, "action");
}

void from_json(const nlohmann::json& json, DeliverySteps::Server& server) {
    server.audioSent = jsonRequire<DeliverySteps::Server::AudioSent>(json, "audio_sent");
    server.transcript = jsonRequire<DeliverySteps::Server::Transcript>(json, "transcript");
    server.actions = jsonRequire<DeliverySteps::Server::Actions>(json, "actions");
}

// A body that is not a JSON object, a missing or null "delivery", and one that does not decode
// give the same nullopt, which compute() takes as having no server view. The caller cannot tell
// these cases apart.
std::optional<DeliverySteps::Server> DeliverySteps::Server::fromRecordingReply(const Bytes& body) {
    const std::optional<nlohmann::json> reply = tryParseJson(body);
    if (!reply || !reply->is_object()) return std::nullopt;
    const auto delivery = reply->find("delivery");
    if (delivery == reply->end() || delivery->is_null()) return std::nullopt;
    try {
        return jsonDecode<Server>(*delivery);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace orvan
