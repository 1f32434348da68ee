/*
 * Checks the plain functions behind the recording screens: row texts, state tags, the home list's
 * filters and groups, and the free-space reading. Fixed moments and hand-built values stand in for
 * the controller, so no window or real clock is needed. Rows are built by number, which lets a
 * test tie an entry to its manifest, its server recording or its transcript through matching ids.
 * The home tests fill a HomeFacts by hand and pass it, or lists of entries, to the RecordingsHome
 * functions. Where a limit matters, values on both sides of it are tried.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "base/Time.h"
#include "base/async/Clock.h"
#include "core/jobs/CopyTable.h"
#include "os/monitors/SystemConditions.h"
#include "recordings/screens/RecordingRowModel.h"
#include "recordings/screens/RecordingsColors.h"
#include "recordings/screens/RecordingsHomeModel.h"
#include "recordings/screens/RowTexts.h"
#include "recordings/screens/StorageReading.h"

namespace orvan {
namespace {

using State = MeetingLibraryEntry::State;
using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

// Builds a valid UUID whose last group is the number padded to 11 digits plus a closing 0, so
// id(7) ends in 000000000070 and id(102) in 000000001020. Different numbers give different ids.
// The number must not be negative: the minus sign would make the parse fail, and its result is
// dereferenced unchecked.
UUID id(int n) {
    return *UUID::parse("00000000-0000-4000-8000-" + std::string(11 - std::to_string(n).size(), '0') +
                        std::to_string(n) + "0");
}

// Makes a row that is local, on the server, or both. The server id is id(100 + n), so entry 2 has
// local id(2) and server id(102); tests that list server recordings rely on this offset.
MeetingLibraryEntry entry(int n, std::string title, TimePoint date, State state = State::ready, bool local = true,
                          bool server = false) {
    MeetingLibraryEntry e;
    if (local) e.localID = id(n);
    if (server) e.serverID = id(100 + n);
    e.title = std::move(title);
    e.date = date;
    e.state = state;
    return e;
}

// ---- Row texts (the tests run with TZ=UTC) ----

TEST(RowTextsTest, DateTextByAge) {
    const TimePoint now = parseRFC3339("2026-03-12T15:00:00Z");  // a Thursday
    struct Case {
        TimePoint date;
        const char* text;
    };
    // The limits are elapsed time, not calendar days: 899 seconds still reads "now" while 900
    // gives the clock time. 143 and 144 hours back both fall on Friday 6 March, yet the first
    // shows the weekday and the second the date. Yesterday at 23:50 is just over 15 hours ago and
    // already shows its weekday. The clock texts hold a narrow no-break space (U+202F) before AM
    // and PM.
    const Case cases[] = {
        {now - seconds(899), "now"},
        {now + minutes(1), "now"},
        {now - seconds(900), "2:45\u202fPM"},
        {parseRFC3339("2026-03-12T00:05:00Z"), "12:05\u202fAM"},  // today, many hours ago
        {parseRFC3339("2026-03-11T23:50:00Z"), "Wed"},            // late yesterday
        {now - hours(143), "Fri"},                                // 5 days 23 hours
        {now - hours(144), "Mar 6"},                              // exactly 6 days
    };
    for (const auto& c : cases) EXPECT_EQ(rowDateText(c.date, now, "en_US"), c.text) << formatRFC3339(c.date);
    // The same moment puts the day before the month in a British locale.
    EXPECT_EQ(rowDateText(now - hours(144), now, "en_GB"), "6 Mar");
}

// The next change is where one of the rows' texts or the day next changes, and no text changes before it.
TEST(RowTextsTest, NextDateChangeIsTheFirstMomentARowReadsOtherwise) {
    const TimePoint now = parseRFC3339("2026-03-12T15:00:00Z");
    const TimePoint midnight = parseRFC3339("2026-03-13T00:00:00Z");
    struct Case {
        std::vector<TimePoint> dates;
        std::optional<TimePoint> next;
    };
    // The result is the earliest change over the rows. In the last case the three dates would
    // change in 120 hours, 14 minutes and 4 hours, so 14 minutes wins. With no dates there is
    // nothing to wait for.
    const Case cases[] = {
        {{}, std::nullopt},
        {{now - minutes(5)}, now + minutes(10)},
        {{now + hours(1)}, now + hours(1) + minutes(15)},  // a later date reads "now" until 15 minutes after it
        {{now - hours(3)}, midnight},                      // today's time becomes a weekday
        {{now - hours(140)}, now + hours(4)},              // a weekday becomes a day and month
        {{now - hours(24 * 30)}, midnight},                // only the week groups move on
        {{now - hours(24), now - minutes(1), now - hours(140)}, now + minutes(14)},
    };
    for (const auto& c : cases) {
        const auto next = nextRowDateChange(c.dates, now);
        EXPECT_EQ(next, c.next) << c.dates.size();
        // An empty result has no moment to compare, so the checks below would dereference nothing.
        if (!next) continue;
        // Midnight counts as a change by itself, since the week groups can move on while every row
        // keeps its text, as with the row 30 days old.
        bool changes = *next == midnight;
        for (const TimePoint date : c.dates) {
            // One second before the change, each row must still read as it does now; otherwise the
            // list would show a stale text until then.
            EXPECT_EQ(rowDateText(date, *next - seconds(1), "en_US"), rowDateText(date, now, "en_US"));
            changes = changes || rowDateText(date, *next, "en_US") != rowDateText(date, now, "en_US");
        }
        EXPECT_TRUE(changes);
    }
}

TEST(RowTextsTest, InitialsOfTheFirstTwoWords) {
    // Punctuation and spaces separate words, digits count as initials, and a third word is
    // ignored. A title with no letter or digit falls back to "R". Upper-casing may lengthen the
    // result: the sharp s becomes "SS", so two words can give three letters. Scripts without case
    // keep their letter.
    const std::pair<const char*, const char*> cases[] = {
        {"weekly sync", "WS"},
        {"Q3 planning", "QP"},
        {"12 Angry Men", "1A"},
        {"d\u00e9j\u00e0 vu", "DV"},
        {"", "R"},
        {" ...!? ", "R"},
        {"standup", "S"},
        {"\u00dfoo bar", "SSB"},
        {"e\u0301cole x", "E\u0301X"},  // a letter with its combining mark is one character
        {"--alpha--beta--gamma", "AB"},
        {"\u05e9\u05dc\u05d5\u05dd world", "\u05e9W"},
    };
    for (const auto& [title, text] : cases) EXPECT_EQ(initials(title, "en_US"), text) << title;
}

// The second argument is the starting sum, returned unchanged for an empty text. "ab" gives 97 +
// 98 = 195, and the two spellings of "weekly sync" differ by 119 - 87 = 32. The accented letter
// adds its one code point, 0xe9, not its two UTF-8 bytes.
TEST(RowTextsTest, CodeSumAddsScalars) {
    EXPECT_EQ(codeSum("", 7), 7);
    EXPECT_EQ(codeSum("ab", 0), 195);
    EXPECT_EQ(codeSum("weekly sync", 0) - codeSum("Weekly sync", 0), 32);
    EXPECT_EQ(codeSum("\u00e9", 0), 0xe9);
}

// ---- State tag ----

TEST(RecordingStateTagTest, LookOfEveryState) {
    namespace C = RecordingsColors;
    struct Case {
        State state;
        bool waits;
        const char* text;  // without a table
        OrvanTone tone;
        std::optional<OrvanColor> dot;
    };
    // Without a table, a look with a key shows the key itself, while "Preparing audio" and "Not
    // transcribed" are fixed words. The waits flag is set for the interrupted and empty states,
    // and both then read as a stopped upload.
    const Case cases[] = {
        {State::ready, false, "badge.ready", OrvanTone::green, std::nullopt},
        {State::recording, false, "badge.recording", OrvanTone::madder, C::madder},
        {State::paused, false, "recorder.pill.paused", OrvanTone::saffron, std::nullopt},
        {State::preparing, false, "Preparing audio", OrvanTone::saffron, C::saffronInk},
        {State::sending, false, "badge.working.sending_audio", OrvanTone::saffron, std::nullopt},
        {State::transcribing, false, "badge.working.transcribing", OrvanTone::saffron, C::saffronInk},
        {State::credit, false, "badge.waiting.credit", OrvanTone::saffron, std::nullopt},
        {State::connection, false, "badge.waiting.network", OrvanTone::saffron, std::nullopt},
        {State::access, false, "badge.attention", OrvanTone::madder, std::nullopt},
        {State::interrupted, true, "delivery.audio.upload_stopped", OrvanTone::madder, std::nullopt},
        {State::attention, false, "badge.attention", OrvanTone::madder, std::nullopt},
        {State::empty, true, "delivery.audio.upload_stopped", OrvanTone::madder, std::nullopt},
        {State::saved, false, "Not transcribed", OrvanTone::neutral, std::nullopt},
    };
    for (const auto& c : cases) {
        // The zero is the elapsed seconds and the empty optional the upload percent; neither
        // alters the text here, because no table fills in the parameters.
        const StateTagLook look = recordingStateTag(c.state, 0, std::nullopt, c.waits);
        EXPECT_EQ(look.text(nullptr), c.text) << toString(c.state);
        EXPECT_EQ(look.tone, c.tone) << toString(c.state);
        EXPECT_EQ(look.dot, c.dot) << toString(c.state);
        EXPECT_EQ(look.pulse, c.dot.has_value()) << toString(c.state);  // only the dotted ones pulse
    }
}

TEST(RecordingStateTagTest, ParametersAndTableWords) {
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds, passed as ready-made text for the table's
    // {elapsed} placeholder.
    const StateTagLook recording = recordingStateTag(State::recording, 3725, std::nullopt, false);
    EXPECT_EQ(recording.key->params.at("elapsed"), CopyValue::text("1:02:05"));
    // An unknown upload percent is passed as 0, so the placeholder always has a number to show.
    EXPECT_EQ(recordingStateTag(State::sending, 0, std::nullopt, false).key->params.at("percent"),
              CopyValue::number(0));
    EXPECT_EQ(recordingStateTag(State::sending, 0, 40, false).key->params.at("percent"), CopyValue::number(40));
    const CopyTable table(std::string_view(R"({"keys":{"badge.recording":{"en":"Recording {elapsed}"}}})"), "macos");
    EXPECT_EQ(recording.text(&table), "Recording 1:02:05");
    // The fixed words stay the same when a table is given.
    EXPECT_EQ(recordingStateTag(State::saved, 0, std::nullopt, false).text(&table), "Not transcribed");
}

// ---- Row subtitle and avatar ----

TEST(RecordingRowTest, SubtitleParts) {
    const TimePoint now = parseRFC3339("2026-03-12T15:00:00Z");
    RecordingManifest here;
    // A manifest on this device adds "You", 720 seconds make 12 minutes, and the percent shows
    // because the state is sending.
    MeetingLibraryEntry sending = entry(1, "a", now, State::sending);
    sending.savedSeconds = 720;
    sending.deliveryPercent = 40;
    EXPECT_EQ(recordingSubtitle(sending, &here), "You \u00b7 12 min \u00b7 40 % uploaded");
    // This row is on the server alone, so there is no manifest and no "You". Under a minute the
    // length is given in seconds.
    MeetingLibraryEntry remote = entry(2, "b", now, State::ready, false, true);
    remote.savedSeconds = 45;
    remote.deliveryPercent = 40;  // not sending: no percent
    EXPECT_EQ(recordingSubtitle(remote, nullptr), "45 s \u00b7 on your account");
    RecordingManifest imported;
    // Being imported wins over being recorded offline when a manifest says both.
    imported.importedSourceName = "call.m4a";
    imported.recordedOffline = true;
    MeetingLibraryEntry fresh = entry(3, "c", now);
    // A length of zero leaves out the duration part altogether, rather than showing "0 s".
    fresh.savedSeconds = 0;
    EXPECT_EQ(recordingSubtitle(fresh, &imported), "Imported");
    RecordingManifest offline;
    offline.recordedOffline = true;
    EXPECT_EQ(recordingSubtitle(fresh, &offline), "Recorded offline");
}

TEST(RecordingRowTest, AvatarColourByTitleAndLiveness) {
    namespace C = RecordingsColors;
    // The colour comes from the title's code sum modulo 5, so a title keeps its colour between
    // runs; an empty title sums to 0 and shares indigo with "ab". A live recording takes madder
    // whatever its title.
    EXPECT_EQ(avatarColor("ab", false), C::indigo);  // 195 mod 5 = 0
    EXPECT_EQ(avatarColor("", false), C::indigo);
    EXPECT_EQ(avatarColor("a", false), C::saffron);  // 97 mod 5 = 2
    EXPECT_EQ(avatarColor("b", false), C::green);    // 98 mod 5 = 3
    EXPECT_EQ(avatarColor("anything", true), C::madder);
}

// ---- Home list ----

struct HomeFixture {
    // The week is only nine hours old, which puts the evening before in another week wherever
    // weeks start on Monday.
    TimePoint now = parseRFC3339("2026-03-16T09:00:00Z");  // a Monday morning
    HomeFacts facts;
    HomeFixture() {
        facts.now = now;
        facts.locale = "en_GB";  // weeks start on Monday
    }
};

TEST(RecordingsHomeTest, SearchPeopleAndFilters) {
    HomeFixture f;
    const UUID mine = *UUID::parse("aaaaaaaa-0000-4000-8000-000000000001");
    // Two rows are local only, "Weekly sync" is local and on the server, and "Shared review" is on
    // the server only.
    f.facts.entries = {
        entry(1, "Cr\u00e8me planning", f.now), entry(2, "Weekly sync", f.now, State::transcribing, true, true),
        entry(3, "Shared review", f.now, State::ready, false, true), entry(4, "Credit", f.now, State::credit)};
    f.facts.hasLibrary = true;
    // The ids match the server ids of entries 2 and 3; the first is owned by the user, the second
    // by someone else.
    f.facts.serverRecordings = {{id(102), "Weekly sync", "needs_attention", mine, f.now},
                                {id(103), "Shared review", "ready", id(77), f.now}};
    f.facts.effective[id(2)] = State::attention;
    // Upper case on purpose: the owner above is parsed from lower case, so the "shared" and people
    // checks below pass only if ids are compared without regard to case.
    f.facts.me = "AAAAAAAA-0000-4000-8000-000000000001";
    const auto titles = [&](std::string_view search, HomeFilter filter) {
        std::vector<std::string> out;
        for (const auto& e : RecordingsHome::visibleEntries(f.facts, search, filter)) out.push_back(e.title);
        return out;
    };
    using V = std::vector<std::string>;
    // The search ignores both case and accents.
    EXPECT_EQ(titles("CREME", HomeFilter::all), V{"Cr\u00e8me planning"});
    EXPECT_EQ(titles("zz", HomeFilter::all), V{});
    // "Weekly sync" is transcribing by its own state and gets here through what the other facts
    // say of it; "Credit" needs no override, since waiting for credit already counts as needing
    // attention.
    EXPECT_EQ(titles("", HomeFilter::attention), (V{"Weekly sync", "Credit"}));
    EXPECT_EQ(titles("", HomeFilter::shared), V{"Shared review"});  // my own recording is not shared
    EXPECT_EQ(titles("", HomeFilter::translated), V{});             // no transcript loaded
    std::map<UUID, TranscriptWindow> windows;
    ServerSegment segment;
    segment.translations = std::vector<ServerTranslation>{{"de", "Hallo"}};
    // Transcript windows are keyed by the server id, so 103 is "Shared review". One segment with a
    // translation is enough to make the row translated.
    windows[id(103)].segments = {segment};
    f.facts.windows = &windows;
    EXPECT_EQ(titles("", HomeFilter::translated), V{"Shared review"});
    // Choosing people limits server rows to the loaded pages and local ones to "me".
    f.facts.people = std::set<std::string>{"someone"};
    // With 103 no longer among the loaded recordings, "Shared review" drops out. "Weekly sync"
    // stays although "someone" does not own it: for a server row, being loaded is enough once
    // people are chosen.
    f.facts.serverRecordings.pop_back();
    EXPECT_EQ(titles("", HomeFilter::all), V{"Weekly sync"});
    // Adding the user's own id brings back the two local-only rows, while "Shared review" stays
    // out because it is still not loaded.
    f.facts.people->insert("aaaaaaaa-0000-4000-8000-000000000001");
    EXPECT_EQ(titles("", HomeFilter::all), (V{"Cr\u00e8me planning", "Weekly sync", "Credit"}));
}

TEST(RecordingsHomeTest, WeekGroupsFollowTheLocalesFirstWeekday) {
    HomeFixture f;
    const auto sundayEvening = parseRFC3339("2026-03-15T20:00:00Z");
    const std::vector<MeetingLibraryEntry> visible = {
        entry(1, "future", f.now + hours(24 * 8)), entry(2, "today", f.now), entry(3, "sunday", sundayEvening),
        entry(4, "old", f.now - hours(24 * 30)), entry(5, "offline", f.now)};
    // Entry 5 has this manifest's id and is passed as an offline recording, so it is left out of
    // the groups; that is why "This week" holds one row and not two.
    RecordingManifest offline;
    offline.id = id(5);
    const auto groups = RecordingsHome::groups(visible, {&offline}, f.now, "en_GB");
    // Must stop the test on failure, as the lines below index three groups.
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].title, "This week");
    EXPECT_EQ(groups[0].entries.size(), 1u);
    EXPECT_EQ(groups[1].title, "Last week");
    EXPECT_EQ(groups[1].entries[0].title, "sunday");
    EXPECT_EQ(groups[2].title, "Earlier");
    // Rows keep their incoming order inside a group, so "future" stays ahead of "old".
    EXPECT_EQ(groups[2].entries[0].title, "future");  // a later week is not this week
    EXPECT_EQ(groups[2].entries[1].title, "old");
    // In a locale whose weeks start on Sunday, Sunday evening is this week.
    EXPECT_EQ(RecordingsHome::groups({visible[2]}, {}, f.now, "en_US")[0].title, "This week");
}

TEST(RecordingsHomeTest, PreviewAndSubtitle) {
    HomeFixture f;
    const std::vector<MeetingLibraryEntry> visible = {entry(1, "live", f.now, State::recording), entry(2, "b", f.now),
                                                      entry(3, "c", f.now)};
    // A chosen row wins while it is visible. Otherwise the preview falls back to the first row
    // that is not live, here "b", and to a live row when nothing else is there. An empty list
    // gives no preview.
    EXPECT_EQ(RecordingsHome::previewEntry(visible, id(3))->title, "c");
    EXPECT_EQ(RecordingsHome::previewEntry(visible, id(9))->title, "b");
    EXPECT_EQ(RecordingsHome::previewEntry({visible[0]}, std::nullopt)->title, "live");
    EXPECT_FALSE(RecordingsHome::previewEntry({}, id(1)));

    EXPECT_EQ(RecordingsHome::headerSubtitle(f.facts),
              "Meetings, voice notes and imported audio \u2014 transcribed, translatable, and ready for actions. "
              "0 recordings \u00b7 0 m this week.");
    // The count comes from the entries and the total from the manifests, so one entry beside three
    // manifests reads "1 recording".
    f.facts.entries = {visible[1]};
    RecordingManifest recent, old, gone;
    recent.id = id(1);
    // A day back is Sunday, which the list groups under "Last week" in this locale, yet its time
    // counts: the header's total does not follow the list's week groups.
    recent.createdAt = f.now - hours(24);
    old.id = id(2);
    old.createdAt = f.now - hours(24 * 8);
    gone.id = id(3);
    gone.createdAt = f.now;
    gone.deletedLocally = true;
    const std::vector<RecordingManifest> recordings{recent, old, gone};
    f.facts.recordings = recordings;
    // Only the first is summed: 3725 seconds give 1 h 2 m. The second is eight days old and the
    // third is deleted locally, so their 600 seconds are left out.
    f.facts.elapsed = {{id(1), 3725}, {id(2), 600}, {id(3), 600}};
    EXPECT_TRUE(RecordingsHome::headerSubtitle(f.facts).ends_with(" 1 recording \u00b7 1 h 2 m this week."));
    // Time is rounded down to whole minutes, so half a second short of an hour stays at 59 m; from
    // an hour on, the minutes show even when they are 0.
    EXPECT_EQ(RecordingsHome::weekTotalText(3599.5), "59 m");
    EXPECT_EQ(RecordingsHome::weekTotalText(3600), "1 h 0 m");
    EXPECT_EQ(RecordingsHome::emptyText("zz"), "No recording matches \u201czz\u201d.");
    EXPECT_EQ(RecordingsHome::peopleLabel(std::set<std::string>{"a", "b"}), "People: 2 chosen");
    // No set at all means no limit on people, which is different from a set of chosen ones.
    EXPECT_EQ(RecordingsHome::peopleLabel(std::nullopt), "People: everyone");
}

TEST(RecordingsHomeTest, OfflineCardTakesStoppedUnconfirmedOfflineRecordings) {
    RecordingManifest waiting;
    waiting.recordedOffline = true;
    waiting.capture = CaptureState::stopped;
    // Each copy is taken after the waiting one is complete and then differs in one field, so each
    // is turned away for a single reason.
    RecordingManifest confirmed = waiting, running = waiting, online = waiting, removed = waiting;
    confirmed.serverCompletionConfirmed = true;
    running.capture = CaptureState::recording;
    online.recordedOffline = std::nullopt;
    removed.localAudioRemoved = true;
    const std::vector<RecordingManifest> all{waiting, confirmed, running, online, removed};
    EXPECT_EQ(RecordingsHome::offlineRecordings(all).size(), 1u);
}

TEST(HomeFilterTest, RawValuesRoundTripExactly) {
    // Going through the text and back also shows that no two filters share a raw value.
    for (const HomeFilter filter : kHomeFilters) EXPECT_EQ(homeFilterNamed(rawValue(filter)), filter);
    // The lookup is exact, so a lower-case spelling finds no filter.
    EXPECT_FALSE(homeFilterNamed("shared"));
    EXPECT_EQ(rawValue(HomeFilter::attention), "Needs attention");
}

// ---- Storage reading ----

TEST(StorageReadingTest, QueriesAtMostEveryTenSeconds) {
    ManualClock clock;
    SimulatedFreeSpace space;
    // Exactly 10,000,000,000 bytes is not yet low; one byte less is.
    space.value = 10'000'000'000;
    StorageReading reading(space, clock, "/tmp");
    EXPECT_FALSE(reading.low());
    space.value = 9'999'999'999;
    clock.advance(std::chrono::milliseconds(9'900));
    // Space is already below the limit, but 9.9 seconds after the first query the kept answer
    // still serves. At 10.0 seconds the next call asks again.
    EXPECT_FALSE(reading.low());
    EXPECT_EQ(space.reads, 1);
    clock.advance(std::chrono::milliseconds(100));
    EXPECT_TRUE(reading.low());
    EXPECT_EQ(space.reads, 2);
    space.value = std::nullopt;  // a failed query: no banner, not asked again for 10 s
    clock.advance(seconds(10));
    EXPECT_FALSE(reading.low());
    clock.advance(seconds(5));
    // Five seconds after the failed query the count is still 3: a failure is kept for the full
    // interval like a good reading.
    EXPECT_FALSE(reading.available());
    EXPECT_EQ(space.reads, 3);
}

TEST(StorageReadingTest, BannerTextUpToTheFirstJoin) {
    // Without a table the key itself is shown; with one, the text is cut at its first middle-dot
    // join, so the later parts do not reach the banner.
    EXPECT_EQ(lowDiskText(nullptr), "banner.low_disk");
    const CopyTable table(
        std::string_view(R"({"keys":{"banner.low_disk":{"en":"Disk almost full \u00b7 free space \u00b7 now"}}})"),
        "macos");
    EXPECT_EQ(lowDiskText(&table), "Disk almost full");
}

}  // namespace
}  // namespace orvan
