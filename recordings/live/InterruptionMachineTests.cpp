/*
 * Drives the state machine with hand-made events and checks both the returned actions, in order,
 * and the state left behind. Times are plain seconds, so an expected sample count is a difference
 * of two times multiplied by 16,000. A new machine starts in Recording, and its state carries over
 * from call to call, so the order of events within a test matters.
 */
#include "recordings/live/InterruptionMachine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvan {
namespace {

using Machine = InterruptionMachine;
using E = Machine::Event;
using A = Machine::Action;
using ActionKind = A::Kind;
using S = Machine::State;

// Keeps only the actions of the last event; those of earlier events are dropped unchecked.
std::vector<A> feed(Machine& m, std::initializer_list<E> events) {
    std::vector<A> last;
    for (const E& e : events) last = m.handle(e);
    return last;
}

TEST(InterruptionMachineTests, AnInterruptionThatResumesFillsItsWholeLength) {
    Machine m;
    EXPECT_EQ(m.handle({E::InterruptionBegan{100}}), std::vector<A>{A::of(ActionKind::stopEngine)});
    EXPECT_EQ(m.state, (S{S::Interrupted{100}}));
    // 102.5 - 100 is 2.5 s, which makes 40,000 samples. The fill is expected ahead of the engine
    // start.
    EXPECT_EQ(m.handle({E::InterruptionEnded{true, 102.5}}),
              (std::vector<A>{A::appendSuspended(40000), A::of(ActionKind::activateSessionAndStartEngine)}));
    EXPECT_EQ(m.state, S{});
}

TEST(InterruptionMachineTests, APausedCallCountsFromTheInterruptionsStart) {
    Machine m;
    // The ending at 101 appends nothing yet: the pause keeps 100 as its start, so a later resume
    // counts the whole absence once.
    EXPECT_EQ(feed(m, {E{E::InterruptionBegan{100}}, E{E::InterruptionEnded{false, 101}}}),
              std::vector<A>{A::of(ActionKind::showPausedByCall)});
    EXPECT_EQ(m.state, (S{S::PausedByCall{100}}));
    // Ignored while paused: another beginning, an ending, a route change.
    for (const E& e : {E{E::InterruptionBegan{110}}, E{E::InterruptionEnded{true, 111}}, E{E::RouteChanged{false}}})
        EXPECT_TRUE(m.handle(e).empty());
    // A reset while paused rebuilds the engine without starting it or filling time. The pause
    // still counts from 100, so the resume at 130 yields 30 s, or 480,000 samples.
    EXPECT_EQ(m.handle({E::MediaServicesReset{115, 116}}), std::vector<A>{A::of(ActionKind::rebuildEngineAndTap)});
    EXPECT_EQ(m.handle({E::ResumeTapped{130}}),
              (std::vector<A>{A::of(ActionKind::hidePausedByCall), A::appendSuspended(480000),
                              A::of(ActionKind::activateSessionAndStartEngine)}));
    EXPECT_EQ(m.state, S{});
}

TEST(InterruptionMachineTests, FinishingEndsFromEveryStateAndThenNothingHappens) {
    struct Case {
        std::vector<E> before;
        std::vector<A> finish;
    };
    // Both suspended cases count from 9 to 10, one second, even where the pause itself came at
    // 9.5. The hide action is expected also when no pause was ever shown.
    const std::vector<A> suspendedFinish{A::of(ActionKind::hidePausedByCall), A::appendSuspended(16000),
                                         A::endRecording("user")};
    for (const Case& c : {Case{{}, {A::endRecording("user")}}, Case{{E{E::InterruptionBegan{9}}}, suspendedFinish},
                          Case{{E{E::InterruptionBegan{9}}, E{E::InterruptionEnded{false, 9.5}}}, suspendedFinish}}) {
        Machine m;
        for (const E& e : c.before) m.handle(e);
        EXPECT_EQ(m.handle({E::FinishTapped{10}}), c.finish);
        EXPECT_EQ(m.state, (S{S::Ended{}}));
        for (const E& e : {E{E::InterruptionBegan{11}}, E{E::ResumeTapped{12}}, E{E::FinishTapped{13}},
                           E{E::MediaServicesReset{1, 2}}, E{E::RouteChanged{true}}})
            EXPECT_TRUE(m.handle(e).empty());
    }
}

TEST(InterruptionMachineTests, RouteChangesAndResetsWhileRecording) {
    Machine m;
    EXPECT_EQ(m.handle({E::RouteChanged{true}}), std::vector<A>{A::of(ActionKind::rebuildTap)});
    // 0.00003 s is 0.48 of a sample and rounds to 0, yet the append action is still returned.
    EXPECT_EQ(m.handle({E::MediaServicesReset{10, 10.00003}}),
              (std::vector<A>{A::of(ActionKind::rebuildEngineAndTap), A::appendSuspended(0),
                              A::of(ActionKind::activateSessionAndStartEngine)}));
    // 0.0000313 s is about 0.5008 of a sample, just past the half, and rounds to 1.
    EXPECT_EQ(m.handle({E::MediaServicesReset{10, 10.0000313}})[1], A::appendSuspended(1));
    EXPECT_TRUE(m.handle({E::ResumeTapped{1}}).empty());
    EXPECT_TRUE(m.handle({E::InterruptionEnded{true, 1}}).empty());
    EXPECT_EQ(m.handle({E::RouteChanged{false}}),
              (std::vector<A>{A::of(ActionKind::stopEngine), A::endRecording("input_ended")}));
    EXPECT_EQ(m.state, (S{S::Ended{}}));
}

TEST(InterruptionMachineTests, SuspendedTimeIsNeverNegative) {
    Machine m;
    m.handle({E::InterruptionBegan{100}});
    EXPECT_EQ(m.handle({E::InterruptionBegan{200}}), std::vector<A>{});  // the first start holds
    // The ending at 90 lies before the start at 100, so the count is held at 0.
    EXPECT_EQ(m.handle({E::InterruptionEnded{true, 90}})[0], A::appendSuspended(0));
    // A span too long for 64 bits gives the largest value instead of overflowing.
    EXPECT_EQ(Machine::suspendedSamples(0, 1e300), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(Machine::suspendedSamples(0, std::nan("")), 0);
}

}  // namespace
}  // namespace orvan
