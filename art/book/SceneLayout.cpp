/*
 * Works out from a plan, the column count and a scene time where each figure stands and which step
 * it shows, and from that what a point hits, when to wake next and what to redraw. It keeps no
 * state: callers pass in the list from shownActors and the map of shown reactions, and both must
 * belong to the same plan and columns. The caravan's place comes from caravanLeft for hit tests
 * and redraws alike, so the two agree. A missing time means a still scene.
 */
#include "art/book/SceneLayout.h"

#include <algorithm>
#include <cmath>

#include "art/book/PositiveModulo.h"

namespace orvan {
namespace {

// The first change of an idle loop that lags `delay` behind the scene clock: the first later step that shows
// something else (a step that repeats the one before, or a rest after a resting step, changes nothing drawn).
std::int64_t loopChange(const Actor& actor, std::int64_t ms) {
    if (!actor.animation) return MotifAnimation::never;
    const MotifAnimation& animation = *actor.animation;
    // The loop runs in its own time, behind the scene clock by the delay; the delay is added back
    // when the change is returned.
    std::int64_t t = ms - actor.delayMs;
    const MotifStep shown = animation.step(t);
    // Within one cycle and one step more every step has been seen.
    const std::int64_t limit = animation.repeatCount * static_cast<std::int64_t>(animation.steps.size()) + 3;
    for (std::int64_t i = 0; i < limit; ++i) {
        t = animation.nextChange(t);
        if (t == MotifAnimation::never) return t;
        if (!(animation.step(t) == shown)) return t + actor.delayMs;
    }
    return MotifAnimation::never;
}

// Where a figure's picture stands at a step, in knots.
KnotRect figureRect(const Actor& actor, std::int64_t left, const MotifStep& step) {
    // A mirrored figure moves the other way too: with left 10 and dx 2 it stands at 8 instead of
    // 12. The vertical shift is not mirrored.
    return {left + (actor.mirrored ? -step.dx : step.dx), actor.y + step.dy, actor.width, actor.height};
}

// Changes of step from one moment to the next, counted around the loop.
std::int64_t changesPerCycle(const MotifAnimation& animation) {
    const std::vector<MotifKeyframe> frames = keyframes(animation);
    std::int64_t changes = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // The first frame is compared with the last, because the loop wraps. A single frame is
        // compared with itself and counts as no change.
        if (!(frames[i].step == frames[(i + frames.size() - 1) % frames.size()].step)) ++changes;
    }
    return changes;
}

// The left and top edges belong to the figure, the right and bottom ones do not, so two figures
// side by side never both claim a point. The left edge x is passed in with the scene's or
// caravan's offset already added.
bool inside(const Actor& actor, std::int64_t x, double kx, double ky) {
    return static_cast<double>(x) <= kx && kx < static_cast<double>(x + actor.width) &&
           static_cast<double>(actor.y) <= ky && ky < static_cast<double>(actor.y + actor.height);
}

}  // namespace

std::vector<MotifKeyframe> keyframes(const MotifAnimation& animation) {
    std::vector<MotifKeyframe> out;
    // Without this a loop with no steps but a rest time would still yield a rest keyframe.
    if (animation.steps.empty()) return out;
    const std::int64_t n = animation.repeatCount * static_cast<std::int64_t>(animation.steps.size());
    for (std::int64_t j = 0; j < n; ++j)
        out.push_back(
            {j * animation.stepMs,
             animation.steps[static_cast<std::size_t>(j % static_cast<std::int64_t>(animation.steps.size()))]});
    // Two steps of 100 ms played twice start at 0, 100, 200 and 300, and the rest begins at 400.
    if (animation.idleMs >= 1) out.push_back({n * animation.stepMs, MotifStep::rest()});
    return out;
}

std::int64_t sceneOffset(const ScenePlan& plan, std::int64_t columns) {
    if (!plan.fills || plan.tile) return 0;
    const std::int64_t d = columns - plan.width;
    // Halves toward the smaller number on both sides of zero, where plain division would round a
    // negative toward zero: 3 spare columns give 1, 3 missing ones give -2.
    return d >= 0 ? d / 2 : -((-d + 1) / 2);
}

std::vector<const Actor*> shownActors(const ScenePlan& plan, std::int64_t columns) {
    const std::int64_t offset = sceneOffset(plan, columns);
    std::vector<const Actor*> out;
    for (const Actor& actor : plan.actors) {
        const std::int64_t x = offset + actor.x;
        // The pointers lead into plan.actors, so the plan must outlive the list and its actors
        // must not be moved meanwhile.
        if (x + actor.width + 4 >= 1 && x - 4 < columns) out.push_back(&actor);
    }
    return out;
}

std::int64_t caravanLeft(const Caravan& caravan, std::int64_t columns, std::optional<std::int64_t> ms) {
    if (!ms) return (columns - caravan.width) / 2;
    // Whole knots only, so the caravan moves in jumps of one knot; times before 0 count as 0.
    const auto walked = static_cast<std::int64_t>(
        std::floor(caravan.speed * static_cast<double>(std::max<std::int64_t>(*ms, 0)) / 1000.0));
    // One round takes the caravan across the columns, out of view and through its gap. At least 1,
    // as positiveModulo needs a positive modulus.
    const std::int64_t period = std::max<std::int64_t>(columns + caravan.width + caravan.gap, 1);
    // The left edge starts a third of the way in and wraps out of sight. With 90 columns, width 60
    // and gap 12 the period is 162: it starts at 30, walks to 101 and then jumps to -60, just
    // beyond the left side.
    return positiveModulo(caravan.width + columns / 3 + walked, period) - caravan.width;
}

MotifStep actorStep(const Actor& actor, std::optional<std::int64_t> ms, const ShownReaction* reaction) {
    if (reaction) {
        // A pose wins over the clock and holds even in a still scene. A reduced reaction without
        // one falls through to the idle loop below.
        if (const auto pose = reaction->play.pose()) return *pose;
        if (!reaction->play.reduced && ms) {
            const std::int64_t t = *ms - reaction->startMs;
            // A reaction that has run its time shows the first frame in place until it is ended.
            return reaction->play.reaction.step(t).value_or(MotifStep::rest());
        }
    }
    if (ms && actor.animation) return actor.animation->step(*ms - actor.delayMs);
    return MotifStep::rest();
}

WovenPicture actorPicture(const Actor& actor, const MotifStep& given) {
    MotifStep step = given;
    // A step naming a frame the actor does not have is replaced whole, so its colourway shift is
    // dropped too.
    if (step.frame >= static_cast<std::int64_t>(actor.frames.size())) step = MotifStep::rest();
    const std::size_t frame = static_cast<std::size_t>(std::max<std::int64_t>(step.frame, 0));
    // Must come before the stored frames are indexed below.
    if (actor.frames.empty()) return WovenPicture::empty();
    // Stored frames hold just the unshifted colours, so a shifted step is woven anew on each call.
    if (step.colorway != 0 && actor.motif && !actor.motif->colorways.empty())
        return WovenPicture(*actor.motif, frame, actor.colors.shifted(*actor.motif, step.colorway), actor.mirrored);
    return actor.frames[frame];
}

std::optional<WovenFigureID> locateFigure(const ScenePlan& plan, const std::vector<const Actor*>& shown,
                                          std::int64_t columns, double kx, double ky, std::optional<std::int64_t> ms) {
    if (plan.caravan) {
        const std::int64_t left = caravanLeft(*plan.caravan, columns, ms);
        const auto& members = plan.caravan->members;
        // Backwards through the drawing order, so that where figures overlap the one drawn last is
        // found. The test uses the place without the step's shift: a figure in mid-hop is still
        // hit where it stands at rest.
        for (auto it = members.rbegin(); it != members.rend(); ++it) {
            if (inside(*it, left + it->x, kx, ky)) return WovenFigureID{true, it->index};
        }
    }
    const std::int64_t offset = sceneOffset(plan, columns);
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
        // The id carries the actor's index in the plan, not its position in shown, which leaves
        // out actors far from view.
        if (inside(**it, offset + (*it)->x, kx, ky)) return WovenFigureID{false, (*it)->index};
    }
    return std::nullopt;
}

namespace {

// How long a step of an idle loop lasts where it stands at ms: a played step's time, or the rest of its cycle (or
// the time left until it starts).
std::int64_t stepLength(const Actor& actor, std::int64_t ms, std::int64_t next) {
    // Needs an actor with an animation; nextChange calls it only after loopChange has found a
    // change, which proves there is one.
    const MotifAnimation& animation = *actor.animation;
    const std::int64_t t = ms - actor.delayMs;
    const std::int64_t cycle = animation.cycleMs();
    if (t < 0 || cycle < 1) return next - ms;
    // With 400 ms of play in steps of 100 and a rest of 600, t = 250 gives 100 and t = 700 gives
    // 600.
    return t % cycle < animation.playMs() ? animation.stepMs : animation.idleMs;
}

// The next change after ms, each idle loop's step allowed to wait `loopWait(length of the step it ends)`.
template <class Wait>
std::int64_t nextChange(const ScenePlan& plan, const std::vector<const Actor*>& shown,
                        const std::map<WovenFigureID, ShownReaction>& reactions, std::int64_t ms, Wait loopWait) {
    std::int64_t next = MotifAnimation::never;
    const auto consider = [&](std::int64_t t) {
        // Times not after ms are dropped, so a caller that sleeps until the result always moves
        // forward.
        if (t > ms) next = std::min(next, t);
    };
    const auto figure = [&](const Actor& actor, WovenFigureID id) {
        const auto found = reactions.find(id);
        // A reduced reaction has no steps to pace, so the figure is timed by its idle loop.
        if (found == reactions.end() || found->second.play.reduced) {
            const std::int64_t t = loopChange(actor, ms);
            if (t != MotifAnimation::never && t > ms) consider(t + loopWait(stepLength(actor, ms, t)));
            return;
        }
        // While a reaction plays, its steps set the pace; once it has run, the figure stands until it ends.
        const ShownReaction& shownReaction = found->second;
        const MotifReaction& reaction = shownReaction.play.reaction;
        const std::int64_t t = ms - shownReaction.startMs;
        if (t < 0) {
            consider(shownReaction.startMs);
        } else if (t < reaction.playMs()) {
            // The end of the running step: 250 ms into steps of 100 gives 300. The end of the last
            // step counts as well, since the figure then goes back to its first frame.
            consider(shownReaction.startMs + (t / reaction.stepMs + 1) * reaction.stepMs);
        }
    };
    for (const Actor* actor : shown) figure(*actor, {false, actor->index});
    if (plan.caravan) {
        for (const Actor& member : plan.caravan->members) figure(member, {true, member.index});
        const double speed = plan.caravan->speed;
        if (speed > 0) {
            // The next whole knot of walk.
            const auto walked = static_cast<std::int64_t>(
                std::floor(speed * static_cast<double>(std::max<std::int64_t>(ms, 0)) / 1000.0));
            // At speed 5 and ms 250, one knot is walked and the second falls at 400. Rounding may
            // put the result a little early, so the loop below moves on until the floor used by
            // caravanLeft really gives a further knot; otherwise the stage would wake with nothing
            // moved.
            auto at = static_cast<std::int64_t>(std::ceil(static_cast<double>(walked + 1) * 1000.0 / speed));
            while (static_cast<std::int64_t>(std::floor(speed * static_cast<double>(at) / 1000.0)) <= walked) ++at;
            consider(at);
        }
    }
    return next;
}

}  // namespace

std::int64_t sceneNextChange(const ScenePlan& plan, const std::vector<const Actor*>& shown,
                             const std::map<WovenFigureID, ShownReaction>& reactions, std::int64_t ms) {
    return nextChange(plan, shown, reactions, ms, [](std::int64_t) { return std::int64_t{0}; });
}

std::int64_t sceneNextWake(const ScenePlan& plan, const std::vector<const Actor*>& shown,
                           const std::map<WovenFigureID, ShownReaction>& reactions, std::int64_t ms) {
    // A step of 100 ms may wait 25, a rest of 2000 the full 300 instead of 500.
    return nextChange(plan, shown, reactions, ms,
                      [](std::int64_t length) { return std::min<std::int64_t>(length / 4, loopWaitMs); });
}

MotifAnimation pacedAnimation(MotifAnimation animation, double perSecond) {
    if (perSecond <= 0 || animation.steps.empty() || animation.stepMs < 1 || animation.repeatCount < 1)
        return animation;
    const auto wanted = [perSecond](const MotifAnimation& a) {
        // The shortest cycle, in milliseconds, that keeps the changes within the pace.
        return static_cast<std::int64_t>(std::ceil(static_cast<double>(changesPerCycle(a)) * 1000.0 / perSecond));
    };
    if (animation.cycleMs() >= wanted(animation)) return animation;
    // A loop without a rest gets one (which may itself be a change), then as long a rest as the pace needs.
    animation.idleMs = std::max<std::int64_t>(animation.idleMs, 1);
    // Counted again after the rest was added, since that can raise the number. Two differing steps
    // of 100 ms at 2 changes a second first want 1000 ms; with a rest unlike both there are 3
    // changes, so 1500 ms are wanted and the rest becomes 1300.
    animation.idleMs = std::max(animation.idleMs, wanted(animation) - animation.playMs());
    return animation;
}

std::vector<KnotRect> changedRects(const ScenePlan& plan, const std::vector<const Actor*>& shown,
                                   std::int64_t columns, const std::map<WovenFigureID, ShownReaction>& reactions,
                                   std::int64_t fromMs, std::int64_t toMs) {
    std::vector<KnotRect> out;
    const auto figure = [&](const Actor& actor, WovenFigureID id, std::int64_t fromLeft, std::int64_t toLeft) {
        const auto found = reactions.find(id);
        const ShownReaction* reaction = found == reactions.end() ? nullptr : &found->second;
        const MotifStep before = actorStep(actor, fromMs, reaction);
        const MotifStep after = actorStep(actor, toMs, reaction);
        // Steps are compared whole, so a new frame or colourway counts even when the figure stays
        // in place.
        if (before == after && fromLeft == toLeft) return;
        out.push_back(figureRect(actor, fromLeft, before));
        const KnotRect now = figureRect(actor, toLeft, after);
        // The old place must be cleared and the new one drawn; a figure that changed in place
        // needs just one rectangle.
        if (!(now == out.back())) out.push_back(now);
    };
    const std::int64_t offset = sceneOffset(plan, columns);
    for (const Actor* actor : shown) figure(*actor, {false, actor->index}, offset + actor->x, offset + actor->x);
    if (plan.caravan) {
        const Caravan& caravan = *plan.caravan;
        const std::int64_t from = caravanLeft(caravan, columns, fromMs);
        const std::int64_t to = caravanLeft(caravan, columns, toMs);
        for (const Actor& member : caravan.members)
            figure(member, {true, member.index}, from + member.x, to + member.x);
        // The rope is no actor and has no steps, so it changes only when the caravan moves.
        if (from != to) {
            out.push_back({from + caravan.ropeAt.first, caravan.ropeAt.second, caravan.rope.width, caravan.rope.height});
            out.push_back({to + caravan.ropeAt.first, caravan.ropeAt.second, caravan.rope.width, caravan.rope.height});
        }
    }
    return out;
}

}  // namespace orvan
