/*
 * Checks the time-saved arithmetic, the calendar keys and the ledger with GoogleTest, mostly
 * through tables of inputs and expected values. The first group covers pure functions: seconds
 * become text, actions and events become kinds, counts become totals, and instants become day,
 * month and week keys. The second group builds ledgers through their own methods and then follows
 * a day's life: recorded and marked unsent, sent with a revision, merged after a send, pruned and
 * stored as JSON. Days are "YYYY-MM-DD" strings throughout, and a month key is the shorter
 * "YYYY-MM".
 */
#include "core/service/TimeSaved.h"

#include <limits>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/Json.h"

namespace orvan::TimeSaved {
namespace {

// Every instant passed here ends in Z, so a zone can enter a test only through its Calendar.
TimePoint at(const char* rfc3339) { return parseRFC3339(rfc3339); }

// Rounding to minutes comes before the split into hours: 3570 s is 59.5 minutes, rounds to 60 and
// so reads "1 h 0 m", not "59 m". Halves move away from zero on both sides (30 gives 1, -30 gives
// -1), while -29 gives a plain "0 m" without a minus sign. Negative values stay in minutes, so
// -7500 is "-125 m". The largest value guards against rounding by adding 30 first, which would
// overflow.
TEST(TimeSavedTest, ShownRoundsMinutesHalfAwayFromZero) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0 m"},
        {29, "0 m"},
        {30, "1 m"},
        {3569, "59 m"},
        {3570, "1 h 0 m"},
        {3600, "1 h 0 m"},
        {7500, "2 h 5 m"},
        {-30, "-1 m"},
        {-29, "0 m"},
        {-7500, "-125 m"},
        {std::numeric_limits<std::int64_t>::max(), "2562047788015215 h 30 m"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(shown(seconds), text) << seconds;
}

// One set spans all rows, so an id repeated within a row fails just like an id shared by two rows;
// insert reports false for either.
TEST(TimeSavedTest, DefaultsTableHasEachActionIDOnce) {
    std::set<std::string> seen;
    for (const auto& [kindName, row] : defaults()) {
        for (const auto& id : row.actionIDs) EXPECT_TRUE(seen.insert(id).second) << id << " under two kinds";
    }
    // Adding or removing a kind fails here until the number is changed with it.
    EXPECT_EQ(defaults().size(), 13u);
    EXPECT_EQ(defaults().at("answer_used").seconds, 360);
    EXPECT_EQ(defaults().at("clipboard_paste").seconds, 20);
}

TEST(TimeSavedTest, KindsOfActionsAndEvents) {
    // Matching is exact and case-sensitive: "Summarize" falls to "new_action", as do unknown and
    // empty ids. Anything that starts with "action:" is its own kind and passes through unchanged,
    // even with nothing after the colon.
    const std::pair<const char*, const char*> actions[] = {
        {"tr-es", "translate"},    {"summarize_mac", "summarize"}, {"commit", "code"},
        {"lookup", "lookup"},      {"action:", "action:"},         {"action:abc/1", "action:abc/1"},
        {"unknown", "new_action"}, {"Summarize", "new_action"},    {"", "new_action"},
    };
    for (const auto& [id, expected] : actions) EXPECT_EQ(kind(id), expected) << id;

    using Counted = std::optional<std::pair<std::string, std::int64_t>>;
    // A finished chat counts as one used answer, except for the pair false, true, which counts
    // nothing. An action event goes through the same mapping as above, so "explain-code" is
    // counted as "explain".
    const std::pair<Event, Counted> events[] = {
        {Event::chatFinished(false, true), std::nullopt},
        {Event::chatFinished(true, true), Counted({"answer_used", 1})},
        {Event::chatFinished(false, false), Counted({"answer_used", 1})},
        {Event::actionUsed("explain-code"), Counted({"explain", 1})},
        {Event::actionUsed("action:42"), Counted({"action:42", 1})},
        {Event::answerUsed(), Counted({"answer_used", 1})},
        {Event::clipboardPaste(), Counted({"clipboard_paste", 1})},
        {Event::recordingAction(), Counted({"recording_action", 1})},
    };
    for (const auto& [event, expected] : events) EXPECT_EQ(count(event), expected);
}

// The lookup goes from the caller's estimates to the default table and then to 60 seconds.
// "translate" has no estimate and takes its default of 300; "action:y" gains nothing from the
// estimate for "action:x" and ends at 60.
TEST(TimeSavedTest, SecondsAndTotals) {
    const Counts estimates = {{"summarize", 90}, {"action:x", 5}};
    EXPECT_EQ(seconds("summarize", estimates), 90);
    EXPECT_EQ(seconds("translate", estimates), 300);
    EXPECT_EQ(seconds("action:y", estimates), 60);
    EXPECT_EQ(seconds("action:x", estimates), 5);
    EXPECT_EQ(seconds("not_a_kind", estimates), 60);

    // The pair holds the number of uses first and the seconds second: 2 + 1 uses, worth 420
    // seconds at the default estimates.
    EXPECT_EQ(total({{"summarize", 2}, {"reply", 1}}, {}), std::make_pair(std::int64_t{3}, std::int64_t{420}));
    EXPECT_EQ(total({}, {}), std::make_pair(std::int64_t{0}, std::int64_t{0}));
    // Absurd counts saturate instead of overflowing.
    const auto big = std::numeric_limits<std::int64_t>::max();
    // Both halves hit the limit separately: the count would be the maximum plus 1, and the seconds
    // would be the maximum times 360.
    EXPECT_EQ(total({{"answer_used", big}, {"reply", 1}}, {}), std::make_pair(big, big));
}

TEST(TimeSavedTest, DayKeysFollowTheCalendarsZone) {
    struct Case {
        const char* instant;
        const char* zone;
        const char* expected;
    };
    // The last row lies 1800 seconds before the epoch, where a division that truncates toward zero
    // would land on 1970-01-01.
    const Case cases[] = {
        // Just after midnight in Berlin (UTC+2 in May) is still the previous day in UTC.
        {"2024-05-01T22:30:00Z", "Europe/Berlin", "2024-05-02"},
        {"2024-05-01T22:30:00Z", "UTC", "2024-05-01"},
        {"2024-03-10T05:30:00Z", "America/New_York", "2024-03-10"},  // 00:30 EST on the DST day
        {"2024-03-10T04:30:00Z", "America/New_York", "2024-03-09"},
        {"2024-01-01T00:00:00Z", "America/Los_Angeles", "2023-12-31"},
        {"1969-12-31T23:30:00Z", "UTC", "1969-12-31"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(day(at(c.instant), Calendar{c.zone, "en_US"}), c.expected) << c.instant << " " << c.zone;
    EXPECT_EQ(month("2024-05-02"), "2024-05");
    // A key too short to hold a month comes back as it is.
    EXPECT_EQ(month("2024"), "2024");
}

TEST(TimeSavedTest, WeeksStartOnTheLocalesFirstDay) {
    using Keys = std::vector<std::string>;
    struct Case {
        const char* instant;
        const char* zone;
        const char* locale;
        Keys expected;
    };
    // The first two rows share one instant, Wednesday 13 March, so only the locale moves the
    // start: Sunday the 10th for en_US, Monday the 11th for de_DE. That Sunday has 23 hours in New
    // York, yet each week must still give seven consecutive dates without a gap or a repeat.
    const Case cases[] = {
        // The week of the spring DST change in New York, Sunday-first and Monday-first.
        {"2024-03-13T15:00:00Z",
         "America/New_York",
         "en_US",
         {"2024-03-10", "2024-03-11", "2024-03-12", "2024-03-13", "2024-03-14", "2024-03-15", "2024-03-16"}},
        {"2024-03-13T15:00:00Z",
         "America/New_York",
         "de_DE",
         {"2024-03-11", "2024-03-12", "2024-03-13", "2024-03-14", "2024-03-15", "2024-03-16", "2024-03-17"}},
        // 00:30 local on the DST Sunday: the last day of a Monday-first week.
        {"2024-03-10T05:30:00Z",
         "America/New_York",
         "de_DE",
         {"2024-03-04", "2024-03-05", "2024-03-06", "2024-03-07", "2024-03-08", "2024-03-09", "2024-03-10"}},
        // The autumn change, 23:30 local on the Saturday before it.
        {"2024-11-03T03:30:00Z",
         "America/New_York",
         "en_US",
         {"2024-10-27", "2024-10-28", "2024-10-29", "2024-10-30", "2024-10-31", "2024-11-01", "2024-11-02"}},
        // Across the turn of the year.
        {"2024-12-31T12:00:00Z",
         "UTC",
         "de_DE",
         {"2024-12-30", "2024-12-31", "2025-01-01", "2025-01-02", "2025-01-03", "2025-01-04", "2025-01-05"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(week(at(c.instant), Calendar{c.zone, c.locale}), c.expected) << c.instant << " " << c.locale;
    }
}

// The zone and locale differ by machine, so the test compares two ways of getting them instead of
// naming a value.
TEST(TimeSavedTest, CurrentCalendarNamesTheSystemsZone) {
    const auto calendar = Calendar::current();
    EXPECT_FALSE(calendar.timeZone.empty());
    EXPECT_EQ(Calendar::currentLocale(), calendar.locale);
    EXPECT_EQ(day(at("2024-05-01T12:00:00Z"), calendar), day(at("2024-05-01T12:00:00Z"), Calendar{}));
}

TEST(TimeSavedLedgerTest, RecordAdoptAndCounts) {
    Ledger ledger;
    ledger.record("summarize", 0, "2024-03-01");
    ledger.record("summarize", -2, "2024-03-01");
    // Amounts of zero and below leave the ledger equal to a new one, so no empty day appears.
    EXPECT_EQ(ledger, Ledger());

    ledger.record("summarize", 1, "2024-03-01");
    ledger.record("summarize", 2, "2024-03-01");
    ledger.record("reply", 1, "2024-03-02");
    ledger.record("reply", 4, "2024-04-01");
    // Adopting adds to what the day already holds: reply goes from 1 to 4, lookup is new with 1,
    // and code with 0 leaves no entry.
    ledger.adopt({{"reply", 3}, {"code", 0}, {"lookup", 1}}, "2024-03-02");
    EXPECT_EQ(ledger.counts("2024-03-01"), (Counts{{"summarize", 3}}));
    EXPECT_EQ(ledger.counts("2024-03-02"), (Counts{{"reply", 4}, {"lookup", 1}}));
    EXPECT_EQ(ledger.counts("2024-03-03"), Counts{});
    // The sum covers the days of March only; with the April record, reply would be 8.
    EXPECT_EQ(ledger.countsOfMonth("2024-03"), (Counts{{"summarize", 3}, {"reply", 4}, {"lookup", 1}}));
    EXPECT_EQ(ledger.countsOfMonth("2024-05"), Counts{});
    EXPECT_EQ(ledger.unsent, (std::set<std::string>{"2024-03-01", "2024-03-02", "2024-04-01"}));
}

TEST(TimeSavedLedgerTest, SentKeepsRevisionAndLeavesUnsentOnlyWhenCountsMatch) {
    Ledger ledger;
    ledger.record("reply", 2, "2024-03-01");
    // The day holds 2 but the send carried 1, as when a use is recorded while a send is under way.
    // The revision is stored anyway, but the day stays unsent until a send carries the same
    // counts, as the second call does.
    ledger.sent("2024-03-01", {{"reply", 1}}, 4);
    EXPECT_EQ(ledger.revisions.at("2024-03-01"), 4);
    EXPECT_TRUE(ledger.unsent.contains("2024-03-01"));
    ledger.sent("2024-03-01", {{"reply", 2}}, 5);
    EXPECT_EQ(ledger.revisions.at("2024-03-01"), 5);
    EXPECT_FALSE(ledger.unsent.contains("2024-03-01"));
    ledger.sent("2024-03", {}, 9);  // a month key without days: counts are empty on both sides
    EXPECT_EQ(ledger.revisions.at("2024-03"), 9);
}

// The merge has three sides: the snapshot a send started from, the result it ended with, and the
// live ledger that went on changing meanwhile. A day loses its unsent mark only if the result
// cleared it and the live counts still equal the snapshot's.
TEST(TimeSavedLedgerTest, ApplyMergesASendIntoTheLiveLedger) {
    Ledger snapshot;
    snapshot.record("reply", 1, "2024-03-01");  // written
    snapshot.record("reply", 1, "2024-03-02");  // write failed
    snapshot.record("reply", 1, "2024-03-03");  // written, but recorded again during the send
    snapshot.revisions["2024-02-01"] = 3;
    snapshot.unsent.insert("2024-03-04");  // unsent without counts, written as empty
    snapshot.unsent.insert("2024-03-05");  // unsent without counts; the live ledger got counts

    Ledger result = snapshot;
    result.revisions["2024-03-01"] = 7;
    result.revisions["2024-03-03"] = 8;
    result.revisions["2024-03-04"] = 1;
    result.revisions["2024-03-05"] = 1;
    result.unsent = {"2024-03-02"};

    Ledger live = snapshot;
    live.revisions["2024-01-01"] = 2;
    live.record("reply", 1, "2024-03-03");
    live.record("summarize", 1, "2024-03-05");
    live.record("summarize", 1, "2024-03-09");  // recorded after the snapshot

    live.apply(result, snapshot);
    // 03-02 was never cleared by the result, 03-03 now counts 2 instead of 1, 03-05 gained counts,
    // and 03-09 is unknown to the snapshot. 03-01 and 03-04 are unchanged and cleared, so they
    // leave.
    EXPECT_EQ(live.unsent, (std::set<std::string>{"2024-03-02", "2024-03-03", "2024-03-05", "2024-03-09"}));
    // Revisions are merged, not replaced: 2024-01-01 exists only in the live ledger and survives.
    EXPECT_EQ(live.revisions, (std::map<std::string, std::int64_t>{{"2024-01-01", 2},
                                                                   {"2024-02-01", 3},
                                                                   {"2024-03-01", 7},
                                                                   {"2024-03-03", 8},
                                                                   {"2024-03-04", 1},
                                                                   {"2024-03-05", 1}}));
    EXPECT_EQ(live.counts("2024-03-03"), (Counts{{"reply", 2}}));

    // A day that the live ledger lost meanwhile keeps its unsent state.
    Ledger gone;
    gone.unsent = {"2024-03-01"};
    // The snapshot has one reply on 03-01 and this ledger has none, so the counts differ and the
    // mark stays.
    gone.apply(result, snapshot);
    EXPECT_EQ(gone.unsent, (std::set<std::string>{"2024-03-01"}));
}

TEST(TimeSavedLedgerTest, PruneDropsOldWrittenDaysOnly) {
    Ledger ledger;
    ledger.record("reply", 1, "2024-01-01");  // old, unsent: stays
    ledger.record("reply", 1, "2024-01-02");  // old, written: goes
    ledger.record("reply", 1, "2024-03-01");  // at the cutoff: stays
    // Recording marks a day unsent, so erasing the mark by hand stands for a finished send.
    ledger.unsent.erase("2024-01-02");
    ledger.unsent.erase("2024-03-01");
    ledger.revisions = {{"2024-01-01", 1}, {"2024-01-02", 2}, {"2024-03-01", 3}, {"2024-01", 4}};
    ledger.prune("2024-03-01");
    EXPECT_EQ(ledger.days.size(), 2u);
    EXPECT_TRUE(ledger.days.contains("2024-01-01"));
    EXPECT_TRUE(ledger.days.contains("2024-03-01"));
    // A revision goes together with its dropped day. The month key "2024-01" stays, although it
    // sorts before the cutoff as text.
    EXPECT_EQ(ledger.revisions,
              (std::map<std::string, std::int64_t>{{"2024-01-01", 1}, {"2024-03-01", 3}, {"2024-01", 4}}));
    EXPECT_EQ(ledger.unsent, (std::set<std::string>{"2024-01-01"}));
}

TEST(TimeSavedLedgerTest, JSONRoundTripAndStrictKeys) {
    Ledger ledger;
    ledger.record("action:7", 2, "2024-03-01");
    ledger.revisions["2024-02"] = 11;
    const nlohmann::json json = ledger;
    // The exact text fixes the stored form. Setting a revision directly marks nothing unsent, so
    // only the recorded day is listed.
    EXPECT_EQ(writeJson(json),
              R"({"days":{"2024-03-01":{"action:7":2}},"revisions":{"2024-02":11},"unsent":["2024-03-01"]})");
    EXPECT_EQ(jsonDecode<Ledger>(parseJson(writeJson(json))), ledger);
    EXPECT_EQ(jsonDecode<Ledger>(parseJson(R"({"days":{},"revisions":{},"unsent":[]})")), Ledger());
    // Each of the first three inputs lacks one of the three keys, the fourth has a count written
    // as text, and the last is no object. All must throw, so that a partial ledger is not read as
    // an empty one.
    for (const char* bad :
         {R"({"days":{},"revisions":{}})", R"({"days":{},"unsent":[]})", R"({"revisions":{},"unsent":[]})",
          R"({"days":{"d":{"k":"1"}},"revisions":{},"unsent":[]})", R"([])"}) {
        EXPECT_THROW(jsonDecode<Ledger>(parseJson(bad)), JsonError) << bad;
    }
}

}  // namespace
}  // namespace orvan::TimeSaved
