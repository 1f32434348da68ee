#pragma once

// Where a plan's figures stand and which step each shows at a moment of the scene clock: the rules the stage
// draws, animates and hit-tests by, kept free of any drawing. Times are milliseconds of scene time.

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "art/book/ScenePlan.h"

namespace orvan {

// A step of an idle loop at its time from the loop's start.
struct MotifKeyframe {
    std::int64_t ms = 0;
    MotifStep step;
    bool operator==(const MotifKeyframe&) const = default;
};
// The idle loop as timed steps: every played step, then the rest step when the loop idles.
std::vector<MotifKeyframe> keyframes(const MotifAnimation& animation);

// How far a filling, untiled plan is moved to stand centred in `columns` (negative when narrower).
std::int64_t sceneOffset(const ScenePlan& plan, std::int64_t columns);
// The actors drawn within 4 knots of the visible columns, in drawing order.
std::vector<const Actor*> shownActors(const ScenePlan& plan, std::int64_t columns);
// The caravan's left edge at walk time ms; centred when still (no time).
std::int64_t caravanLeft(const Caravan& caravan, std::int64_t columns, std::optional<std::int64_t> ms);

// A reaction shown on a figure: its play and when it started, in scene time.
struct ShownReaction {
    WovenReactionPlay play;
    std::int64_t startMs = 0;
};

// The step an actor shows at ms: its reaction's pose when reduced, its reaction's step while one plays
// (the first frame in place once it has run), its idle loop's step after its delay, else the rest step.
MotifStep actorStep(const Actor& actor, std::optional<std::int64_t> ms, const ShownReaction* reaction);
// The picture of that step: the stored frame, or the frame re-woven in a shifted colourway.
WovenPicture actorPicture(const Actor& actor, const MotifStep& step);

// The figure whose home rectangle holds the knot point (kx, ky): caravan members last to first, then the
// shown actors last to first.
std::optional<WovenFigureID> locateFigure(const ScenePlan& plan, const std::vector<const Actor*>& shown,
                                          std::int64_t columns, double kx, double ky, std::optional<std::int64_t> ms);

// The first scene time after ms at which anything drawn changes: an idle loop's step (one that shows another
// step than the last), the caravan's walk or a shown reaction's step. MotifAnimation::never when nothing will.
std::int64_t sceneNextChange(const ScenePlan& plan, const std::vector<const Actor*>& shown,
                             const std::map<WovenFigureID, ShownReaction>& reactions, std::int64_t ms);

// The latest scene time after ms by which the stage must show what changed: an idle loop's next step may wait a
// quarter of the step it ends (a played step, or the loop's rest; at most loopWaitMs), so that steps falling near
// each other share one wake-up; a reaction's steps and the caravan's walk wait for nothing. Whatever else is due
// by then is shown too.
inline constexpr std::int64_t loopWaitMs = 300;
std::int64_t sceneNextWake(const ScenePlan& plan, const std::vector<const Actor*>& shown,
                           const std::map<WovenFigureID, ShownReaction>& reactions, std::int64_t ms);

// A rectangle of the scene in knots.
struct KnotRect {
    std::int64_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const KnotRect&) const = default;
};
// Where the drawing differs between two scene times: for every figure whose step or place changed, its
// picture's rectangle at both (a caravan that walked on also its rope at both). Empty when nothing changed.
std::vector<KnotRect> changedRects(const ScenePlan& plan, const std::vector<const Actor*>& shown,
                                   std::int64_t columns, const std::map<WovenFigureID, ShownReaction>& reactions,
                                   std::int64_t fromMs, std::int64_t toMs);

// The loop at a pace of at most `perSecond` changes of step a second over its cycle: where it changes more often,
// its rest after the played steps is made longer (a loop without one gets one); the played steps keep their time.
MotifAnimation pacedAnimation(MotifAnimation animation, double perSecond);

}  // namespace orvan
