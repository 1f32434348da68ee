/*
 * Exercises the recorder through its accessors and through the JSON it produces, partly as exact
 * text and partly parsed back into a Report. Each test builds its own CaptureDiagnostics with a
 * small start time, so the expected milliseconds can be worked out by hand. The exact-text test
 * pins key order, number format and omitted fields; the others look at limits, rounding and odd
 * numeric input.
 */
#include "recordings/live/CaptureDiagnostics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/Json.h"

namespace orvan {
namespace {

using Report = CaptureDiagnostics::Report;

// Runs the from_json overloads, so tests that use it cover reading as well as writing.
Report decoded(const Bytes& bytes) { return parseJson(bytes).get<Report>(); }

TEST(CaptureDiagnosticsTests, CodesOutsideTheAlphabetBecomeUnexpectedError) {
    // Exactly the longest length accepted; the refused list below adds one more character to it.
    const std::string eighty(80, 'a');
    for (const std::string& kept :
         {std::string("network_error"), std::string("source.microphone_lost"), eighty, std::string("a:b-c.9")})
        EXPECT_EQ(CaptureDiagnostics::code(kept), kept);
    // The last entry ends in a two-byte UTF-8 letter, showing that non-ASCII bytes are refused and
    // not just capitals, spaces and leading digits.
    for (const std::string& refused : {std::string(""), std::string("Network_error"), std::string("9lives"),
                                       std::string("network error"), eighty + "a", std::string("caf\xc3\xa9")})
        EXPECT_EQ(CaptureDiagnostics::code(refused), "unexpected_error") << refused;
}

TEST(CaptureDiagnosticsTests, EventsKeepTheFourSeveritiesAndTimeFromTheStart) {
    CaptureDiagnostics d(100, "desktop", "macos");
    // 0.0625 is exact in binary, so the product is a true half and the test really pins the
    // rounding direction.
    d.event("a", "warning", 100.0625);  // 62.5 ms rounds away from zero
    d.event("b", "Warning", 100.25);
    // Tests two rules at once: an unknown severity, and a time one second before the start, which
    // is held at 0.
    d.event("c", "fatal", 99);
    d.event("Bad Code", "bug", 100.001);
    ASSERT_EQ(d.events().size(), 4u);
    EXPECT_EQ(d.events()[0], (CaptureDiagnostics::Event{"a", "warning", 63}));
    EXPECT_EQ(d.events()[1], (CaptureDiagnostics::Event{"b", "error", 250}));
    EXPECT_EQ(d.events()[2], (CaptureDiagnostics::Event{"c", "error", 0}));
    EXPECT_EQ(d.events()[3], (CaptureDiagnostics::Event{"unexpected_error", "bug", 1}));
    // Infinity lands on the largest count and NaN on 0, so neither reaches the integer conversion.
    d.seen("Hidden Window", std::numeric_limits<double>::infinity());
    d.seen("x", std::nan(""));
    EXPECT_EQ(d.visibility()[0].state, "Hidden Window");  // visibility is not normalised
    EXPECT_EQ(d.visibility()[0].atMs, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(d.visibility()[1].atMs, 0);
}

TEST(CaptureDiagnosticsTests, EventsAndVisibilityStopAtTwoHundredWhileLagsSlide) {
    CaptureDiagnostics d(0, "desktop", "macos");
    // One call more than the limit: "e200" is refused and "e199" stays last.
    for (int i = 0; i < 201; ++i) {
        d.event("e" + std::to_string(i), "info", i);
        d.seen("visible", i);
    }
    EXPECT_EQ(d.events().size(), 200u);
    EXPECT_EQ(d.events().back().code, "e199");
    EXPECT_EQ(d.visibility().size(), 200u);
    for (int i = 1; i <= 2001; ++i) d.lag(i);
    // Had this negative sample been stored, it would have pushed out 2 and left 3 as the oldest.
    d.lag(-5);
    EXPECT_EQ(d.lagCount(), 2000u);
    EXPECT_EQ(d.oldestLag(), 2);
}

TEST(CaptureDiagnosticsTests, LagPercentilesComeFromASortedCopy) {
    struct Case {
        std::vector<std::int64_t> samples;
        CaptureDiagnostics::Lag lag;
    };
    // Sorted, the ten samples give index 5 (60) and index 9 (100). For {5, 9} the indexes 1.0 and
    // 1.9 both truncate to 1, so even the median is the larger value.
    for (const Case& c : {Case{{70, 10, 100, 40, 20, 90, 30, 60, 50, 80}, {60, 100, 100}}, Case{{7}, {7, 7, 7}},
                          Case{{9, 5}, {9, 9, 9}}}) {
        CaptureDiagnostics d(0, "desktop", "macos");
        for (std::int64_t s : c.samples) d.lag(s);
        const Report r = decoded(d.report("stop", 1, 0, {}, {}, {}));
        ASSERT_TRUE(r.uploadLag);
        EXPECT_EQ(*r.uploadLag, c.lag);
    }
}

TEST(CaptureDiagnosticsTests, TheReportIsCompactSortedAndLeavesAbsentFieldsOut) {
    CaptureDiagnostics d(10, "desktop", "macos");
    d.event("network_error", "warning", 10.5);
    d.seen("hidden", 11);
    // Taken before any lag is recorded, so "upload_lag" is missing along with the three optionals
    // passed empty.
    EXPECT_EQ(toString(d.report("stop", 1.5, 0.25, {}, {}, {})),
              R"({"captured_seconds":1.5,"client":"macos","device":"desktop","engine":"worker",)"
              R"("events":[{"at_ms":500,"code":"network_error","severity":"warning"}],"pending_seconds":0.25,)"
              R"("reason":"stop","visibility":[{"at_ms":1000,"state":"hidden"}]})");
    d.lag(40);
    // The capital in "Live" makes that state "unexpected_error", "held" passes, and the reason
    // keeps its capitals, space and exclamation mark. The whole second counts are doubles and
    // therefore print as 2.0 and 1.0.
    const Bytes full = d.report("Any Reason!", 2, 1, "Live", "held", -12);
    EXPECT_EQ(toString(full),
              R"({"captured_seconds":2.0,"client":"macos","clock_offset_ms":-12,"device":"desktop","engine":"worker",)"
              R"("events":[{"at_ms":500,"code":"network_error","severity":"warning"}],"live_state":"unexpected_error",)"
              R"("pending_seconds":1.0,"reason":"Any Reason!","safety_state":"held",)"
              R"("upload_lag":{"max_ms":40,"p50_ms":40,"p95_ms":40},"visibility":[{"at_ms":1000,"state":"hidden"}]})");
    const Report back = decoded(full);
    EXPECT_EQ(back.reason, "Any Reason!");
    EXPECT_EQ(back.clockOffsetMs, -12);
    EXPECT_EQ(back.events, d.events());
    EXPECT_EQ(decoded(d.report("x", 0, 0, {}, {}, {})).liveState, std::nullopt);
}

TEST(CaptureDiagnosticsTests, SecondCountsAreClampedAndInfinityGivesNoReport) {
    CaptureDiagnostics d(0, "desktop", "macos");
    const Report r = decoded(d.report("stop", -3, std::nan(""), {}, {}, {}));
    EXPECT_EQ(r.capturedSeconds, 0);
    EXPECT_EQ(r.pendingSeconds, 0);
    EXPECT_TRUE(d.report("stop", std::numeric_limits<double>::infinity(), 0, {}, {}, {}).empty());
    EXPECT_TRUE(d.report("stop", 0, std::numeric_limits<double>::infinity(), {}, {}, {}).empty());
    // Negative infinity is clamped to 0 before the finite check, so unlike positive infinity it
    // still yields a report.
    EXPECT_FALSE(d.report("stop", -std::numeric_limits<double>::infinity(), 0, {}, {}, {}).empty());
}

TEST(CaptureDiagnosticsTests, ReportingConsumesNothing) {
    CaptureDiagnostics d(0, "desktop", "macos");
    d.event("a", "info", 1);
    d.lag(5);
    // Equal bytes from two calls in a row show that the first one left the lists and samples
    // untouched.
    EXPECT_EQ(d.report("x", 1, 1, {}, {}, {}), d.report("x", 1, 1, {}, {}, {}));
    EXPECT_EQ(decoded(d.report("x", 1, 1, {}, {}, {})).events.size(), 1u);
}

}  // namespace
}  // namespace orvan
