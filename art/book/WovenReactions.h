#pragma once

// Per-figure reactions to hover and click, and the caravan's walking clock. Plain values with no clock of
// their own: callers pass the time (seconds of uptime) and report when a play has run its time.

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>
#include <variant>

#include "art/book/MotifValues.h"
#include "base/async/Clock.h"

namespace orvan {

struct WovenFigureID {
    bool member = false;  // a caravan member, else a standing actor
    std::int64_t index = 0;
    bool operator==(const WovenFigureID&) const = default;
    auto operator<=>(const WovenFigureID&) const = default;
};

enum class WovenReactionKind { hover, click };
std::string_view toString(WovenReactionKind kind);
std::optional<WovenReactionKind> parseWovenReactionKind(std::string_view text);

struct WovenReactionPlay {
    static constexpr std::int64_t stillMs = 600;

    WovenReactionKind kind = WovenReactionKind::hover;
    std::int64_t index = 0;
    MotifReaction reaction;
    bool reduced = false;
    std::int64_t token = 0;

    // How long the play occupies its figure: the still pose's 600 ms when reduced (0 without a pose), the
    // reaction's length otherwise.
    std::int64_t durationMs() const;
    // The pose shown in place of the steps when reduced.
    std::optional<MotifStep> pose() const;
    bool visible() const { return durationMs() > 0; }
    bool operator==(const WovenReactionPlay&) const = default;
};

struct WovenReactionState {
    static constexpr double hoverCooldown = 1.5;

    std::optional<WovenReactionPlay> playing;
    bool queued = false;
    std::int64_t nextHover = 0;
    std::int64_t nextClick = 0;
    double lastHover = -std::numeric_limits<double>::infinity();
    std::int64_t tokens = 0;

    std::optional<WovenReactionPlay> hover(const MotifReactions& reactions, double at, bool reduced);
    std::optional<WovenReactionPlay> click(const MotifReactions& reactions, double at, bool reduced);
    std::optional<WovenReactionPlay> ended(std::int64_t token, const MotifReactions& reactions, double at,
                                           bool reduced);

    bool operator==(const WovenReactionState&) const = default;

private:
    WovenReactionPlay startClick(const MotifReactions& reactions, bool reduced);
};

// The caravan's walk: stopped at some milliseconds of walking, walking from an origin, or not walking at all.
// Origins are instants of the monotonic clock.
class WovenCaravanClock {
public:
    using Instant = MonotonicTime;

    static WovenCaravanClock paused(std::int64_t ms) { return WovenCaravanClock(Paused{ms}); }
    static WovenCaravanClock walking(Instant origin) { return WovenCaravanClock(Walking{origin}); }
    static WovenCaravanClock still() { return WovenCaravanClock(Still{}); }

    // Milliseconds walked at `now` (the whole millisecond at or below); none when still.
    std::optional<std::int64_t> elapsedMs(Instant now) const;
    bool isWalking() const { return std::holds_alternative<Walking>(state_); }
    bool operator==(const WovenCaravanClock&) const = default;

private:
    struct Paused {
        std::int64_t ms;
        bool operator==(const Paused&) const = default;
    };
    struct Walking {
        Instant origin;
        bool operator==(const Walking&) const = default;
    };
    struct Still {
        bool operator==(const Still&) const = default;
    };
    using State = std::variant<Paused, Walking, Still>;
    explicit WovenCaravanClock(State state) : state_(state) {}
    State state_;
};

}  // namespace orvan
