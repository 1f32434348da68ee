/*
 * Gathers a stream's events, visibility changes and lag samples in memory and turns them into one
 * JSON document on request. The recording calls append to bounded lists, and the two that carry a
 * time pass it through atMs, which counts from startedAt_. report copies those lists into a Report
 * value, works out lag percentiles, and lets the to_json overloads build the JSON. The overloads
 * sit in namespace orvan because the JSON library finds them there by argument-dependent lookup,
 * including for the elements of the vectors.
 */
#include "recordings/live/CaptureDiagnostics.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/Json.h"

namespace orvan {

namespace {

// Satisfies the test in code() itself, so passing an already normalised code through again changes
// nothing.
constexpr std::string_view kUnexpected = "unexpected_error";

// Plain range comparisons keep the answer independent of the locale, and the bytes of a non-ASCII
// UTF-8 character match none of them.
bool codeCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == ':' || c == '-';
}

bool knownSeverity(std::string_view s) { return s == "info" || s == "warning" || s == "error" || s == "bug"; }

// Seconds below 0 and NaN count as 0.
double nonNegative(double seconds) { return std::isnan(seconds) || seconds < 0 ? 0 : seconds; }

}  // namespace

CaptureDiagnostics::CaptureDiagnostics(double startedAt, std::string device, std::string client)
    : startedAt_(startedAt), device_(std::move(device)), client_(std::move(client)) {}

std::string CaptureDiagnostics::code(std::string_view text) {
    // The empty check has to come first, since text[0] must not be read from an empty view.
    if (text.empty() || text.size() > 80 || text[0] < 'a' || text[0] > 'z') return std::string(kUnexpected);
    if (!std::all_of(text.begin(), text.end(), codeCharacter)) return std::string(kUnexpected);
    return std::string(text);
}

// Rounds half away from zero: with a start of 100, an `at` of 100.0625 gives 62.5 and so 63. Times
// before the start count as 0.
std::int64_t CaptureDiagnostics::atMs(double at) const {
    const double ms = std::round((at - startedAt_) * 1000);
    // NaN needs its own test because it compares false with everything and would otherwise reach
    // the cast below, which is undefined for values an int64 cannot hold.
    if (std::isnan(ms) || ms <= 0) return 0;
    // 2^63 as a double: anything at or beyond it is held at the largest count.
    if (ms >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(ms);
}

void CaptureDiagnostics::event(std::string_view code, std::string_view severity, double at) {
    // Keeps the oldest entries when full, the opposite of lag(), which gives up its oldest sample
    // for the new one.
    if (events_.size() >= kMaxEvents) return;
    // The parameter `code` hides the static function of that name, hence the qualified call.
    events_.push_back(
        Event{CaptureDiagnostics::code(code), knownSeverity(severity) ? std::string(severity) : "error", atMs(at)});
}

void CaptureDiagnostics::seen(std::string_view state, double at) {
    if (visibility_.size() >= kMaxVisibility) return;
    visibility_.push_back(Visibility{std::string(state), atMs(at)});
}

void CaptureDiagnostics::lag(std::int64_t ms) {
    if (ms < 0) return;
    lags_.push_back(ms);
    while (lags_.size() > kMaxLags) lags_.pop_front();
}

Bytes CaptureDiagnostics::report(std::string_view reason, double capturedSeconds, double pendingSeconds,
                                 std::optional<std::string> liveState, std::optional<std::string> safetyState,
                                 std::optional<std::int64_t> clockOffsetMs) const {
    Report r;
    r.client = client_;
    r.engine = "worker";
    r.device = device_;
    r.reason = std::string(reason);
    r.clockOffsetMs = clockOffsetMs;
    r.capturedSeconds = nonNegative(capturedSeconds);
    r.pendingSeconds = nonNegative(pendingSeconds);
    // nonNegative has already turned NaN and negative infinity into 0, so positive infinity is
    // what fails here.
    if (!std::isfinite(r.capturedSeconds) || !std::isfinite(r.pendingSeconds)) return {};
    // Without samples uploadLag stays absent, so a reader can tell "nothing measured" from a lag
    // of 0. It also ensures that n - 1 below cannot wrap.
    if (!lags_.empty()) {
        // Sorts a copy: lags_ has to stay in arrival order for lag() to drop the oldest sample.
        std::vector<std::int64_t> sorted(lags_.begin(), lags_.end());
        std::sort(sorted.begin(), sorted.end());
        const std::size_t n = sorted.size();
        // Picks the element at share × n, truncated and held to the last index. Ten samples give
        // index 5 for 0.5 (the sixth smallest) and index 9 for 0.95; two samples give index 1, the
        // larger, for both.
        const auto at = [&](double share) {
            return sorted[std::min(n - 1, static_cast<std::size_t>(share * static_cast<double>(n)))];
        };
        r.uploadLag = Lag{at(0.5), at(0.95), sorted.back()};
    }
    // Both states are normalised like event codes, so "Live" is reported as "unexpected_error",
    // while the reason above goes out exactly as given.
    if (liveState) r.liveState = code(*liveState);
    if (safetyState) r.safetyState = code(*safetyState);
    r.events = events_;
    r.visibility = visibility_;
    return toBytes(writeJson(nlohmann::json(r)));
}

void to_json(nlohmann::json& j, const CaptureDiagnostics::Event& event) {
    // Each inner pair begins with a string, which makes the library build an object from this list
    // and not an array of arrays.
    j = {{"code", event.code}, {"severity", event.severity}, {"at_ms", event.atMs}};
}

void from_json(const nlohmann::json& j, CaptureDiagnostics::Event& event) {
    event.code = jsonRequire<std::string>(j, "code");
    event.severity = jsonRequire<std::string>(j, "severity");
    event.atMs = jsonRequire<std::int64_t>(j, "at_ms");
}

void to_json(nlohmann::json& j, const CaptureDiagnostics::Visibility& visibility) {
    j = {{"state", visibility.state}, {"at_ms", visibility.atMs}};
}

void from_json(const nlohmann::json& j, CaptureDiagnostics::Visibility& visibility) {
    visibility.state = jsonRequire<std::string>(j, "state");
    visibility.atMs = jsonRequire<std::int64_t>(j, "at_ms");
}

void to_json(nlohmann::json& j, const CaptureDiagnostics::Lag& lag) {
    j = {{"p50_ms", lag.p50Ms}, {"p95_ms", lag.p95Ms}, {"max_ms", lag.maxMs}};
}

void from_json(const nlohmann::json& j, CaptureDiagnostics::Lag& lag) {
    lag.p50Ms = jsonRequire<std::int64_t>(j, "p50_ms");
    lag.p95Ms = jsonRequire<std::int64_t>(j, "p95_ms");
    lag.maxMs = jsonRequire<std::int64_t>(j, "max_ms");
}

void to_json(nlohmann::json& j, const CaptureDiagnostics::Report& report) {
    j = nlohmann::json::object();
    j["client"] = report.client;
    j["engine"] = report.engine;
    j["device"] = report.device;
    j["reason"] = report.reason;
    jsonPutOptional(j, "clock_offset_ms", report.clockOffsetMs);
    j["captured_seconds"] = report.capturedSeconds;
    j["pending_seconds"] = report.pendingSeconds;
    jsonPutOptional(j, "upload_lag", report.uploadLag);
    jsonPutOptional(j, "live_state", report.liveState);
    jsonPutOptional(j, "safety_state", report.safetyState);
    j["events"] = report.events;
    j["visibility"] = report.visibility;
}

// Takes the values as they were written; the normalising done by event() and report() is not
// repeated here. The keys must match those in to_json above, as the two are kept in step by hand.
void from_json(const nlohmann::json& j, CaptureDiagnostics::Report& report) {
    report.client = jsonRequire<std::string>(j, "client");
    report.engine = jsonRequire<std::string>(j, "engine");
    report.device = jsonRequire<std::string>(j, "device");
    report.reason = jsonRequire<std::string>(j, "reason");
    report.clockOffsetMs = jsonOptional<std::int64_t>(j, "clock_offset_ms");
    report.capturedSeconds = jsonRequire<double>(j, "captured_seconds");
    report.pendingSeconds = jsonRequire<double>(j, "pending_seconds");
    report.uploadLag = jsonOptional<CaptureDiagnostics::Lag>(j, "upload_lag");
    report.liveState = jsonOptional<std::string>(j, "live_state");
    report.safetyState = jsonOptional<std::string>(j, "safety_state");
    report.events = jsonRequire<std::vector<CaptureDiagnostics::Event>>(j, "events");
    report.visibility = jsonRequire<std::vector<CaptureDiagnostics::Visibility>>(j, "visibility");
}

}  // namespace orvan
