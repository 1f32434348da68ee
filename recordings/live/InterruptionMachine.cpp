/*
 * Turns each event into a new state and an ordered list of actions, which the caller is left to
 * carry out. The code dispatches first on the state, then on the event; a pair without a rule
 * changes nothing and gives an empty list. Time lost to an interruption is made up by a count of
 * suspended samples, listed before the action that restarts the engine or ends the recording. Once
 * ended, the machine ignores further events.
 */
#include "recordings/live/InterruptionMachine.h"

#include <cmath>
#include <limits>

namespace orvan {

namespace {

// Joins several lambdas into one callable for std::visit, which picks the overload by the
// alternative held; a generic lambda among them catches the rest.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

using S = InterruptionMachine::State;
using E = InterruptionMachine::Event;
using A = InterruptionMachine::Action;
using K = A::Kind;

}  // namespace

// Length of a gap in samples at 16000 a second, rounded to the nearest: 0.25 s gives 4000. A clock
// that stood still or went back gives 0, as does NaN. The upper limit is tested before the cast,
// because converting a double that does not fit the integer is undefined.
std::int64_t InterruptionMachine::suspendedSamples(double from, double to) {
    const double seconds = to - from;
    if (std::isnan(seconds) || seconds <= 0) return 0;
    const double samples = std::round(seconds * 16000);
    // 2^63 as a double: a span this long is held at the largest count.
    if (samples >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(samples);
}

std::vector<InterruptionMachine::Action> InterruptionMachine::handle(const Event& event) {
    std::vector<Action> actions;
    // While interrupted or paused by a call: the shared rows (reset, finish).
    const auto suspended = [&](double since) -> bool {
        if (std::holds_alternative<E::MediaServicesReset>(event.value)) {
            // Neither the state nor `since` changes and no samples are added: the gap is still
            // open and is counted whole when the recording resumes or finishes.
            actions.push_back(A::of(K::rebuildEngineAndTap));
            return true;
        }
        if (const auto* finish = std::get_if<E::FinishTapped>(&event.value)) {
            actions = {A::of(K::hidePausedByCall), A::appendSuspended(suspendedSamples(since, finish->at)),
                       A::endRecording("user")};
            state.value = S::Ended{};
            return true;
        }
        return false;
    };
    std::visit(Overloaded{
                   [&](const S::Recording&) {
                       std::visit(Overloaded{
                                      [&](const E::InterruptionBegan& e) {
                                          state.value = S::Interrupted{e.at};
                                          actions = {A::of(K::stopEngine)};
                                      },
                                      [&](const E::MediaServicesReset& e) {
                                          // The event brings both ends of the gap, so it is closed
                                          // at once and the state stays Recording.
                                          actions = {A::of(K::rebuildEngineAndTap),
                                                     A::appendSuspended(suspendedSamples(e.at, e.resumedAt)),
                                                     A::of(K::activateSessionAndStartEngine)};
                                      },
                                      [&](const E::RouteChanged& e) {
                                          if (e.hasInput) {
                                              actions = {A::of(K::rebuildTap)};
                                          } else {
                                              state.value = S::Ended{};
                                              actions = {A::of(K::stopEngine), A::endRecording("input_ended")};
                                          }
                                      },
                                      [&](const E::FinishTapped&) {
                                          state.value = S::Ended{};
                                          actions = {A::endRecording("user")};
                                      },
                                      [](const auto&) {},
                                  },
                                  event.value);
                   },
                   [&](const S::Interrupted& s) {
                       // Copied because `s` refers into state.value: assigning a new state below
                       // replaces the object it points to.
                       const double since = s.since;
                       if (suspended(since)) return;
                       if (const auto* e = std::get_if<E::InterruptionEnded>(&event.value)) {
                           if (e->shouldResume) {
                               state.value = S::Recording{};
                               actions = {A::appendSuspended(suspendedSamples(since, e->at)),
                                          A::of(K::activateSessionAndStartEngine)};
                           } else {
                               // Carries the start of the interruption over, so that the whole gap
                               // counts. Begun at 10, ended without resuming at 15 and resumed by
                               // a tap at 20, it gives 10 s, or 160000 samples.
                               state.value = S::PausedByCall{since};
                               actions = {A::of(K::showPausedByCall)};
                           }
                       }
                   },
                   [&](const S::PausedByCall& s) {
                       const double since = s.since;
                       if (suspended(since)) return;
                       if (const auto* e = std::get_if<E::ResumeTapped>(&event.value)) {
                           state.value = S::Recording{};
                           actions = {A::of(K::hidePausedByCall), A::appendSuspended(suspendedSamples(since, e->at)),
                                      A::of(K::activateSessionAndStartEngine)};
                       }
                   },
                   [](const S::Ended&) {},
               },
               state.value);
    return actions;
}

}  // namespace orvan
