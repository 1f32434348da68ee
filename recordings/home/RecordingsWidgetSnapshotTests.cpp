/*
 * Pins down the rules of the snapshot type itself, without files: due-date texts, the limits its
 * make functions apply, the choice of open items from a page, what is shown at a given moment, and
 * when a snapshot stops being valid. Nearly all of it is measured from one fixed instant, noon in
 * Berlin, which is passed in as the current time, so no test depends on the real clock. Several
 * checks sit exactly on a boundary, and changing a comparison from exclusive to inclusive would
 * break them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "recordings/home/RecordingsWidgetSnapshot.h"

namespace orvan {
namespace {

using Snapshot = RecordingsWidgetSnapshot;
using std::chrono::hours;
using std::chrono::seconds;

const HomeCalendar berlin{"Europe/Berlin", "en_US"};
const TimePoint noon = parseRFC3339("2025-03-05T11:00:00Z");  // Wednesday 12:00 in Berlin

// Sets only the two fields that these due-date checks vary; the rest keep their defaults.
Snapshot::OpenItem row(std::optional<std::string> due, bool noDueDate = false) {
    Snapshot::OpenItem item;
    item.dueDate = std::move(due);
    item.noDueDate = noDueDate;
    return item;
}

// Builds a snapshot with no optional section, so a test adds just the part it is about. The uptime
// is fixed at 100, which the validity cases count from.
Snapshot widgetSnapshot(TimePoint updatedAt, TimePoint accessExpiresAt) {
    return Snapshot::make(Identity{"u", "w"}, updatedAt, accessExpiresAt, std::nullopt, std::nullopt, std::nullopt,
                          std::nullopt, false, std::nullopt, 100);
}

// The dates are read against Wednesday 5 March 2025: the 7th gives "Fri", the same day gives "Wed"
// and is not overdue, and the 4th is overdue. Missing padding, a doubled dash or a leading plus is
// tolerated, but an impossible day such as 30 February, a missing day or an attached time falls
// back to "Review date". A set noDueDate wins even over a readable date.
TEST(WidgetSnapshot, DueTexts) {
    struct Case {
        std::optional<std::string> due;
        bool noDueDate;
        Snapshot::OpenItem::Due expected;
    };
    const Case cases[] = {
        {"2025-02-30", false, {"Review date", false, true}},
        {"2025-3-7", false, {"Fri", false, false}},
        {"2025--03-07", false, {"Fri", false, false}},
        {"+2025-03-07", false, {"Fri", false, false}},
        {"2025-03", false, {"Review date", false, true}},
        {"2025-03-07T10:00", false, {"Review date", false, true}},
        {"2025-03-07-99999999999999999999", false, {"Fri", false, false}},  // the oversized piece is dropped
        {std::nullopt, false, {"Review date", false, true}},
        {"2025-03-07", true, {"No due date", false, true}},
        {"2025-03-05", false, {"Wed", false, false}},
        {"2025-03-04", false, {"Overdue \u00B7 Tue", true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.due.value_or("(absent)"));
        EXPECT_EQ(row(c.due, c.noDueDate).due(noon, berlin), c.expected);
    }
    // Just after midnight in Berlin it is already the 5th there, though still the 4th in UTC.
    EXPECT_EQ(row("2025-03-04").due(parseRFC3339("2025-03-04T23:30:00Z"), berlin).overdue, true);
    // The same instant and due date as above, but in UTC it is still the 4th, so the item is due
    // that day and not overdue: the calendar's zone decides, not the instant alone.
    EXPECT_EQ(row("2025-03-04").due(parseRFC3339("2025-03-04T23:30:00Z"), HomeCalendar("UTC", "en_US")).overdue, false);
}

TEST(WidgetSnapshot, ConstructorsNormalise) {
    // The lifetime is the shorter of the access period and 24 hours: 72 hours are cut to 24, while
    // 2 hours stay.
    EXPECT_EQ(widgetSnapshot(noon, noon + hours(72)).expiresAt, noon + hours(24));
    EXPECT_EQ(widgetSnapshot(noon, noon + hours(2)).expiresAt, noon + hours(2));

    // A negative count becomes 0 and five rows are cut to three; the two limits are independent,
    // so the count need not match the rows.
    const auto items = Snapshot::OpenItems::make(-4, std::vector<Snapshot::OpenItem>(5, row("2025-01-01")));
    EXPECT_EQ(items.count, 0);
    EXPECT_EQ(items.rows.size(), 3u);

    // Negative, NaN and infinite inputs are treated alike. Elapsed and transcribed seconds fall
    // back to 0, whereas a meeting's duration becomes absent.
    for (double bad : {-5.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        const auto rec = Snapshot::ActiveRecording::make("r", bad, noon, CaptureState::recording);
        EXPECT_EQ(rec.elapsedSeconds, 0);
        EXPECT_EQ(rec.timerStart(), noon);
        EXPECT_EQ(Snapshot::Totals::make(bad, -1, noon, noon).transcribedSeconds, 0);
        EXPECT_EQ(Snapshot::Meeting::make(UUID(), "m", noon, bad).durationSeconds, std::nullopt);
    }
    // The timer's start is the moment of measuring less the elapsed time, so a display counting
    // from it shows 30 seconds at noon.
    EXPECT_EQ(Snapshot::ActiveRecording::make("r", 30, noon, CaptureState::recording).timerStart(), noon - seconds(30));
    EXPECT_EQ(Snapshot::Totals::make(1, -1, noon, noon).meetingsThisMonth, 0);
    // Zero is a valid duration and is kept, unlike the bad values above.
    EXPECT_EQ(Snapshot::Meeting::make(UUID(), "m", noon, 0.0).durationSeconds, 0.0);

    const Identity identity{"u", "w"};
    EXPECT_EQ(Snapshot::titlesPreferenceKey(identity), "widgets.lockScreenTitles." + identity.storageID());
}

TEST(WidgetSnapshot, OpenItemsFromAPage) {
    HomeActionItemsPage page;
    page.counts.open = 7;
    auto item = [](bool mine, bool completed, std::optional<bool> canEdit) {
        HomeActionItem i;
        i.id = UUID::random();
        i.assignedToMe = mine;
        i.completed = completed;
        i.canEdit = canEdit;
        i.version = 4;
        i.dueDate = "2025-03-07";
        return i;
    };
    // Only the second and fourth items are both assigned to the user and not completed, so they
    // alone become rows, in page order. The count is still the page's 7, not the number of rows.
    page.items = {item(false, false, true), item(true, false, std::nullopt), item(true, true, true),
                  item(true, false, false)};
    const auto items = Snapshot::OpenItems::fromPage(page);
    EXPECT_EQ(items.count, 7);
    ASSERT_EQ(items.rows.size(), 2u);
    EXPECT_EQ(items.rows[0].id, page.items[1].id);
    // This item's canEdit was left unset on the page, which is taken as permission to edit; only
    // an explicit false denies it.
    EXPECT_TRUE(items.rows[0].canEdit);
    EXPECT_FALSE(items.rows[1].canEdit);
    EXPECT_EQ(items.rows[1].version, 4);
    EXPECT_EQ(items.rows[1].dueDate, "2025-03-07");
}

TEST(WidgetSnapshot, WhatIsShownAndWhenItChanges) {
    Snapshot s = widgetSnapshot(noon, noon + hours(48));
    s.activeRecording = Snapshot::ActiveRecording::make("r", 5, noon, CaptureState::recording);
    EXPECT_TRUE(s.currentRecording(noon));
    EXPECT_TRUE(s.currentRecording(noon + seconds(119)));
    // A running recording is shown for 120 seconds from its measurement, the end excluded. It is
    // also hidden before that measurement, as the next check shows.
    EXPECT_FALSE(s.currentRecording(noon + seconds(120)));
    EXPECT_FALSE(s.currentRecording(noon - seconds(1)));
    s.activeRecording = Snapshot::ActiveRecording::make("r", 5, noon, CaptureState::paused);
    // A paused recording lasts far longer than the two minutes of a running one.
    EXPECT_TRUE(s.currentRecording(noon + hours(23)));
    // A stopped recording is never shown, yet its end is a transition date.
    s.activeRecording = Snapshot::ActiveRecording::make("r", 5, noon - hours(2), CaptureState::stopped);
    EXPECT_FALSE(s.currentRecording(noon));
    // Measured two hours before noon, the recording ends 24 hours after that, which is 22 hours
    // after noon.
    EXPECT_EQ(s.transitionDates(noon, berlin), (std::vector<TimePoint>{noon + hours(22)}));
    s.activeRecording = Snapshot::ActiveRecording::make("r", 5, noon, CaptureState::stopped);
    EXPECT_EQ(s.transitionDates(noon, berlin), std::vector<TimePoint>{});  // at expiresAt: left out
    s.activeRecording.reset();

    // Dates fall at whole minutes before the start and at the start itself: 90 seconds ahead
    // leaves one at 30 seconds and one at 90. The date now + 0 would not be on that grid.
    s.nextMeeting = Snapshot::NextMeeting{"n", noon + seconds(90)};
    EXPECT_EQ(s.transitionDates(noon, berlin), (std::vector<TimePoint>{noon + seconds(30), noon + seconds(90)}));
    s.nextMeeting = Snapshot::NextMeeting{"n", noon + hours(5)};
    const auto many = s.transitionDates(noon, berlin);
    // The countdown covers at most the last 119 minutes plus the start, 120 dates in all, so the
    // first lies 119 × 60 = 7140 seconds before the meeting.
    ASSERT_EQ(many.size(), 120u);
    EXPECT_EQ(many.front(), noon + hours(5) - seconds(7140));
    EXPECT_EQ(many.back(), noon + hours(5));
    EXPECT_TRUE(s.upcoming(noon + hours(5) - seconds(1)));
    EXPECT_FALSE(s.upcoming(noon + hours(5)));
    // At the start itself nothing is left, since a date equal to the current time is not listed.
    EXPECT_EQ(s.transitionDates(noon + hours(5), berlin), std::vector<TimePoint>{});
    s.nextMeeting.reset();

    // Month end and the next Berlin midnight; the month end beyond expiry is left out, equal dates appear once.
    s.totals = Snapshot::Totals::make(10, 2, noon - hours(100), noon + hours(60));
    s.openItems = Snapshot::OpenItems::make(0, {});
    // Midnight in Berlin is 23:00 UTC in winter, 12 hours after noon. It was not listed in the
    // checks above, where openItems and totals were both unset.
    const TimePoint midnight = parseRFC3339("2025-03-05T23:00:00Z");
    EXPECT_EQ(s.transitionDates(noon, berlin), (std::vector<TimePoint>{midnight}));
    EXPECT_TRUE(s.currentTotals(noon));
    EXPECT_FALSE(s.currentTotals(noon + hours(60)));
    // Now the month ends at that same midnight, so two sources give one date.
    s.totals = Snapshot::Totals::make(10, 2, noon, midnight);
    EXPECT_EQ(s.transitionDates(noon, berlin), (std::vector<TimePoint>{midnight}));
}

TEST(WidgetSnapshot, Validity) {
    // Expires two hours after noon, a lifetime of 7200 seconds.
    const Snapshot s = widgetSnapshot(noon, noon + hours(2));  // uptime 100 at updatedAt
    struct Case {
        TimePoint at;
        double uptime;
        bool valid;
    };
    // Both clocks must agree. The wall time must lie from updatedAt up to but not including
    // expiresAt, and the uptime from 100 up to but not including 100 + 7200 = 7300. The later
    // cases keep the wall time good at ten seconds past noon, so the uptime alone rejects them.
    const Case cases[] = {
        {noon, 100, true},
        {noon + hours(1), 100 + 3600, true},
        {noon - seconds(1), 100, false},
        {noon + hours(2), 100, false},
        {noon + seconds(10), 50, false},          // restarted
        {noon + seconds(10), 100 + 7200, false},  // the lifetime passed on the uptime clock
        {noon + seconds(10), std::nan(""), false},
    };
    for (const Case& c : cases) EXPECT_EQ(s.isValid(c.at, c.uptime), c.valid) << c.uptime;
}

}  // namespace
}  // namespace orvan
