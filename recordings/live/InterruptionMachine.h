#pragma once

// Turns the events of an audio session (an interruption beginning and ending, a reset of the media services,
// a route change, the person's resume and finish) into the capture engine's actions, and counts the time the
// recording was suspended as samples at 16 kHz so that the timeline can be filled. A pure value.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace orvan {

struct InterruptionMachine {
    struct State {
        struct Interrupted {
            double since = 0;
            bool operator==(const Interrupted&) const = default;
        };
        struct PausedByCall {
            double since = 0;
            bool operator==(const PausedByCall&) const = default;
        };
        struct Recording {
            bool operator==(const Recording&) const = default;
        };
        struct Ended {
            bool operator==(const Ended&) const = default;
        };
        std::variant<Interrupted, PausedByCall, Recording, Ended> value = Recording{};

        bool operator==(const State&) const = default;
    };

    struct Event {
        struct InterruptionBegan {
            double at = 0;
        };
        struct InterruptionEnded {
            bool shouldResume = false;
            double at = 0;
        };
        struct MediaServicesReset {
            double at = 0;
            double resumedAt = 0;
        };
        struct RouteChanged {
            bool hasInput = false;
        };
        struct ResumeTapped {
            double at = 0;
        };
        struct FinishTapped {
            double at = 0;
        };
        std::variant<InterruptionBegan, InterruptionEnded, MediaServicesReset, RouteChanged, ResumeTapped, FinishTapped>
            value;
    };

    struct Action {
        enum class Kind {
            appendSuspended,  // samples
            endRecording,     // reason
            stopEngine,
            activateSessionAndStartEngine,
            rebuildEngineAndTap,
            rebuildTap,
            showPausedByCall,
            hidePausedByCall,
        };
        Kind kind;
        std::int64_t samples = 0;
        std::string reason;

        static Action appendSuspended(std::int64_t samples) { return {Kind::appendSuspended, samples, {}}; }
        static Action endRecording(std::string reason) { return {Kind::endRecording, 0, std::move(reason)}; }
        static Action of(Kind kind) { return {kind, 0, {}}; }

        bool operator==(const Action&) const = default;
    };

    State state;

    // Updates the state and returns the actions to carry out, in order; a pair of state and event the
    // machine does not know returns nothing and changes nothing.
    std::vector<Action> handle(const Event& event);

    // The seconds from `from` to `to` (0 when negative) at 16,000 samples a second, rounded half away from
    // zero.
    static std::int64_t suspendedSamples(double from, double to);
};

}  // namespace orvan
