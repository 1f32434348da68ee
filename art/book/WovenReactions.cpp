/*
 * Decides which reaction a figure plays next and how long it holds the figure. A hover or click
 * picks the next entry of its list, gives the play a fresh token and stores it as playing if it
 * has any length; the caller later passes that token to ended(), which frees the figure and starts
 * a queued click. The caravan clock turns an instant into milliseconds walked.
 */
#include "art/book/WovenReactions.h"

#include <cmath>

namespace orvan {

std::string_view toString(WovenReactionKind kind) { return kind == WovenReactionKind::hover ? "hover" : "click"; }

std::optional<WovenReactionKind> parseWovenReactionKind(std::string_view text) {
    if (text == "hover") return WovenReactionKind::hover;
    if (text == "click") return WovenReactionKind::click;
    return std::nullopt;
}

std::int64_t WovenReactionPlay::durationMs() const {
    if (reduced) return reaction.still ? stillMs : 0;
    return reaction.playMs();
}

std::optional<MotifStep> WovenReactionPlay::pose() const {
    if (!reduced) return std::nullopt;
    return reaction.still;
}

std::optional<WovenReactionPlay> WovenReactionState::hover(const MotifReactions& reactions, double at, bool reduced) {
    // A refused hover changes nothing, so it neither uses up an entry nor prolongs the cooldown.
    if (reactions.hover.empty() || playing) return std::nullopt;
    if (at - lastHover < hoverCooldown) return std::nullopt;
    lastHover = at;
    const auto n = static_cast<std::int64_t>(reactions.hover.size());
    // The counter only grows and the remainder picks the entry: with three entries the fourth
    // hover is entry 0 again.
    const std::int64_t i = nextHover % n;
    ++nextHover;
    ++tokens;
    WovenReactionPlay play{WovenReactionKind::hover, i, reactions.hover[static_cast<std::size_t>(i)], reduced, tokens};
    // A play of no length is returned but not stored, so the figure does not wait for an end.
    playing = play.visible() ? std::optional(play) : std::nullopt;
    return play;
}

// The click list must not be empty, since its size is the divisor; both callers check. Any hover
// in progress is replaced.
WovenReactionPlay WovenReactionState::startClick(const MotifReactions& reactions, bool reduced) {
    const auto n = static_cast<std::int64_t>(reactions.click.size());
    const std::int64_t i = nextClick % n;
    ++nextClick;
    ++tokens;
    WovenReactionPlay play{WovenReactionKind::click, i, reactions.click[static_cast<std::size_t>(i)], reduced, tokens};
    playing = play.visible() ? std::optional(play) : std::nullopt;
    return play;
}

std::optional<WovenReactionPlay> WovenReactionState::click(const MotifReactions& reactions, double, bool reduced) {
    if (reactions.click.empty()) return std::nullopt;
    if (playing && playing->kind == WovenReactionKind::click) {
        // A flag, not a count: further clicks during a click add one follow-up in all.
        queued = true;
        return std::nullopt;
    }
    return startClick(reactions, reduced);
}

std::optional<WovenReactionPlay> WovenReactionState::ended(std::int64_t token, const MotifReactions& reactions, double,
                                                           bool reduced) {
    // A play that was replaced may still report its end; its old token must not stop the newer
    // play.
    if (!playing || playing->token != token) return std::nullopt;
    playing.reset();
    if (!queued) return std::nullopt;
    queued = false;
    if (reactions.click.empty()) return std::nullopt;
    return startClick(reactions, reduced);
}

std::optional<std::int64_t> WovenCaravanClock::elapsedMs(Instant now) const {
    if (const auto* paused = std::get_if<Paused>(&state_)) return paused->ms;
    if (const auto* walking = std::get_if<Walking>(&state_)) {
        // Rounds down also below zero: an origin 0.4 ms ahead of now gives -1, where a plain cast
        // would give 0.
        return std::chrono::floor<std::chrono::milliseconds>(now - walking->origin).count();
    }
    return std::nullopt;
}

}  // namespace orvan
