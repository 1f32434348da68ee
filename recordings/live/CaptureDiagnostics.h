#pragma once

// The diagnostic record of one live stream: coded events, visibility changes and upload-lag samples, each
// bounded, and the JSON report made of them. A plain value; its owner calls it from one thread at a time.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/Bytes.h"

namespace orvan {

class CaptureDiagnostics {
public:
    static constexpr std::size_t kMaxEvents = 200;
    static constexpr std::size_t kMaxVisibility = 200;
    static constexpr std::size_t kMaxLags = 2000;

    struct Event {
        std::string code;
        std::string severity;  // "info", "warning", "error" or "bug"
        std::int64_t atMs = 0;

        bool operator==(const Event&) const = default;
    };
    struct Visibility {
        std::string state;
        std::int64_t atMs = 0;

        bool operator==(const Visibility&) const = default;
    };
    struct Lag {
        std::int64_t p50Ms = 0;
        std::int64_t p95Ms = 0;
        std::int64_t maxMs = 0;

        bool operator==(const Lag&) const = default;
    };
    struct Report {
        std::string client;
        std::string engine;
        std::string device;
        std::string reason;
        std::optional<std::int64_t> clockOffsetMs;
        double capturedSeconds = 0;
        double pendingSeconds = 0;
        std::optional<Lag> uploadLag;
        std::optional<std::string> liveState;
        std::optional<std::string> safetyState;
        std::vector<Event> events;
        std::vector<Visibility> visibility;

        bool operator==(const Report&) const = default;
    };

    // startedAt: seconds since 1970, the zero of every at_ms.
    CaptureDiagnostics(double startedAt, std::string device, std::string client);

    // The text unchanged when it is a lower-case ASCII letter followed by at most 79 of [a-z0-9_.:-], else
    // "unexpected_error".
    static std::string code(std::string_view text);

    // Dropped once 200 are held; a severity outside the four becomes "error". `at` in seconds since 1970.
    void event(std::string_view code, std::string_view severity, double at);
    // Dropped once 200 are held; the state is kept as given.
    void seen(std::string_view state, double at);
    // Negative samples are ignored; the newest 2,000 are kept.
    void lag(std::int64_t ms);

    // The report as compact JSON with sorted keys, absent optionals left out; empty when a second count is
    // infinite. Changes nothing.
    Bytes report(std::string_view reason, double capturedSeconds, double pendingSeconds,
                 std::optional<std::string> liveState, std::optional<std::string> safetyState,
                 std::optional<std::int64_t> clockOffsetMs) const;

    double startedAt() const noexcept { return startedAt_; }
    const std::vector<Visibility>& visibility() const noexcept { return visibility_; }
    const std::vector<Event>& events() const noexcept { return events_; }
    std::size_t lagCount() const noexcept { return lags_.size(); }
    std::int64_t oldestLag() const { return lags_.front(); }

private:
    std::int64_t atMs(double at) const;

    double startedAt_;
    std::string device_;
    std::string client_;
    std::vector<Event> events_;
    std::vector<Visibility> visibility_;
    std::deque<std::int64_t> lags_;
};

// Wire keys: "code", "severity", "at_ms"; "state", "at_ms"; "p50_ms", "p95_ms", "max_ms"; and the report's
// snake_case names. Absent optionals are left out and read back absent.
void to_json(nlohmann::json& j, const CaptureDiagnostics::Event& event);
void from_json(const nlohmann::json& j, CaptureDiagnostics::Event& event);
void to_json(nlohmann::json& j, const CaptureDiagnostics::Visibility& visibility);
void from_json(const nlohmann::json& j, CaptureDiagnostics::Visibility& visibility);
void to_json(nlohmann::json& j, const CaptureDiagnostics::Lag& lag);
void from_json(const nlohmann::json& j, CaptureDiagnostics::Lag& lag);
void to_json(nlohmann::json& j, const CaptureDiagnostics::Report& report);
void from_json(const nlohmann::json& j, CaptureDiagnostics::Report& report);

}  // namespace orvan
