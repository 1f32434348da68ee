/*
 * Checks the month keys, and the insights store with its clock set to 15 January 2026, so that
 * stepping back crosses a year. Requests wait in the harness until the test answers them, oldest
 * first, which lets a reply for a former month arrive after another month has been selected.
 */
#include <gtest/gtest.h>

#include "recordings/home/MeetingInsightsStore.h"
#include "recordings/home/testdata/HomeTesting.h"

namespace orvan {
namespace {

using testing::HomeHarness;

// An empty `first` leaves out "first_month", and an empty `tail` leaves out "estimated_speech",
// without which the reply cannot be decoded.
std::string insights(const std::string& month, const std::string& first = "2025-06", const std::string& workspace = "W",
                     const std::string& tail = R"(,"estimated_speech":false)") {
    std::string out = R"({"workspace_id":")" + workspace + R"(","month":")" + month + R"(",)";
    if (!first.empty()) out += R"("first_month":")" + first + R"(",)";
    return out +
           R"("meeting_count":4,"transcribed_seconds":60,"action_item_count":1,"weeks":[],"weekdays":[1,0,2],
              "speakers":[{"name":"Ada","seconds":30}],"languages":[{"code":"de","share":0.5}])" +
           tail + "}";
}

TEST(InsightsMonths, KeysAndStarts) {
    // Half an hour before midnight in UTC is already 00:30 in January in Berlin, so one instant
    // yields two month keys.
    const TimePoint newYear = parseRFC3339("2025-12-31T23:30:00Z");
    EXPECT_EQ(insightsMonthKey(newYear, "UTC"), "2025-12");
    EXPECT_EQ(insightsMonthKey(newYear, "Europe/Berlin"), "2026-01");
    EXPECT_EQ(insightsMonthStart("2026-03", "Europe/Berlin"), parseRFC3339("2026-03-01T00:00:00+01:00"));
    // A month out of range, no dash, no number, a whole date, an empty year, and a letter in the
    // month.
    for (const char* bad : {"2026-13", "2026", "march", "2026-03-01", "-03", "2026-0a"})
        EXPECT_EQ(insightsMonthStart(bad, "UTC"), std::nullopt) << bad;
}

struct Insights : ::testing::Test {
    HomeHarness h;
    // Declared before the store, whose constructor calls the function to find its first month.
    std::string zone = "Europe/Berlin";
    MeetingInsightsStore store{h.client, h.clock, [this] { return zone; }};
    int revoked = 0;

    Insights() {
        h.clock.setWall(parseRFC3339("2026-01-15T12:00:00Z"));
        store.clear();  // back to the current month of the moved clock
        store.onAccessRevoked() = [this] { ++revoked; };
        // Must follow clear, which would remove the activation again.
        store.activate(h.grant(), "tok");
    }
};

TEST_F(Insights, StepsBetweenMonthsWithinTheirBounds) {
    EXPECT_EQ(store.month().get(), "2026-01");
    h.start(store.move(-1));  // nothing loaded: no first month known
    h.start(store.move(1));   // the current month: no later one
    h.start(store.move(0));
    EXPECT_TRUE(h.transport->requests().empty());

    h.start(store.refresh(zone));
    EXPECT_EQ(h.transport->last().url, "https://svc.example/api/v1/home/insights?timezone=Europe/Berlin&month=2026-01");
    h.answer(200, insights("2026-01", "", "w"));
    EXPECT_TRUE(store.value().get());
    EXPECT_FALSE(store.canGoBack());  // no first month
    h.start(store.refresh(zone));
    h.answer(200, insights("2026-01"));
    EXPECT_TRUE(store.canGoBack());
    // Steps other than -1 and +1 are refused, even with an earlier month within reach.
    h.start(store.move(2));
    EXPECT_EQ(h.transport->waiting(), 0u);

    // The new month and the emptied value show at once, before the reply is in.
    h.start(store.move(-1));
    EXPECT_EQ(store.month().get(), "2025-12");
    EXPECT_EQ(store.value().get(), std::nullopt);
    h.answer(200, insights("2025-12"));
    EXPECT_TRUE(store.canGoForward());
    h.start(store.move(1));
    EXPECT_EQ(store.month().get(), "2026-01");
    h.answer(200, insights("2026-01", "2026-01"));
    EXPECT_FALSE(store.canGoBack());  // the first month is this one
}

TEST_F(Insights, SelectionFencesOffTheFormerMonth) {
    h.start(store.select("not a month"));
    EXPECT_TRUE(h.transport->requests().empty());

    h.start(store.refresh(zone));
    h.start(store.select("2026-01"));  // the month already shown: a plain refresh, refused while loading
    EXPECT_EQ(h.transport->waiting(), 1u);
    h.start(store.select("2025-09"));
    EXPECT_EQ(h.transport->waiting(), 2u);
    // Two requests wait now, and this answers the older one. The load for 2025-09 must go on
    // running.
    h.answer(200, insights("2026-01"));  // the former month's reply: dropped
    EXPECT_EQ(store.value().get(), std::nullopt);
    EXPECT_TRUE(store.loading().get());
    h.answer(200, insights("2025-08"));  // another month than shown
    EXPECT_EQ(store.value().get(), std::nullopt);
    EXPECT_EQ(store.error().get(), std::string(MeetingInsightsStore::mismatchText));

    // The mismatch left the month at 2025-09, so a plain refresh asks for it again.
    h.start(store.refresh(zone));
    h.answer(200, insights("2025-09", "2025-06", "W", ""));  // no "estimated_speech"
    EXPECT_EQ(store.error().get(), std::string(MeetingInsightsStore::loadFailedText));
    h.start(store.refresh(zone));
    h.answer(200, insights("2025-09"));
    h.start(store.refresh(zone));
    // Unlike in the summary store, a cancelled refresh leaves a text here.
    h.fail(CancellationError());
    EXPECT_EQ(store.error().get(), std::string(MeetingInsightsStore::refreshFailedText));

    h.start(store.refresh(zone));
    h.answer(403, "{}");
    EXPECT_EQ(revoked, 1);
    EXPECT_EQ(store.month().get(), "2026-01");  // cleared: back to the current month
}

}  // namespace
}  // namespace orvan
