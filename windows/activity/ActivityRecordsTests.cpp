/*
 * Pins how server replies become records, how times and kinds become text, and how the stop
 * confirmation is worded. The record tests build JSON or jobs by hand and call the static
 * functions directly, with a fixed "now", so no clock or model is involved. The wording tests for
 * running jobs pass no status-text table, which makes the expected texts the keys themselves. The
 * last test feeds ServerStop records to StopConfirmationModel.
 */
#include "windows/activity/ActivityRecords.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "windows/activity/StopConfirmationModel.h"

namespace orvan {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using R = ActivityRecords;

TEST(ActivityRecords, APageKeepsOnlyItsReadableItemsAndRefusesAReplyWithoutItems) {
    // Item "a" fails for its missing state, "b" for a time that is a number, and the last for not
    // being an object. "c" has a time that is text but cannot be read, which loses the time and
    // not the item. That leaves "c" and "d", in this order.
    const json reply = {{"items",
                         {{{"id", "a"}},
                          {{"id", "b"}, {"state", "running"}, {"created_at", 12}},
                          {{"id", "c"}, {"state", "running"}, {"created_at", "2024-05-01 12:00"}},
                          {{"id", "d"}, {"state", "queued"}, {"started_at", "2024-05-01T12:00:00.123456Z"}},
                          "not an object"}},
                        {"next_cursor", "n2"}};
    const R::Page page = R::Page::read(reply);
    ASSERT_EQ(page.entries.size(), 2u);
    EXPECT_EQ(page.entries[0].job.id, "c");
    EXPECT_EQ(page.entries[0].createdAt, std::nullopt);  // not a readable time, the item is still kept
    EXPECT_EQ(page.entries[1].startedAt, parseRFC3339("2024-05-01T12:00:00.123456Z"));
    EXPECT_EQ(page.nextCursor, "n2");

    // An empty list is a valid page, and a null cursor reads as no cursor.
    EXPECT_EQ(R::Page::read(json{{"items", json::array()}, {"next_cursor", nullptr}}).nextCursor, std::nullopt);
    // In turn: a reply that is not an object, one without "items", and one whose "items" is not an
    // array.
    for (const json& bad : {json::array(), json{{"next_cursor", "x"}}, json{{"items", "x"}}})
        EXPECT_THROW(R::Page::read(bad), JsonError) << bad.dump();
}

TEST(ActivityRecords, ServerDatesAgesAndDurations) {
    EXPECT_EQ(R::serverDate(std::nullopt), std::nullopt);
    EXPECT_EQ(R::serverDate("2024-05-01T12:00:00Z"), parseRFC3339("2024-05-01T12:00:00Z"));
    // Fractions longer than the parser reads are dropped rather than refused.
    EXPECT_EQ(R::serverDate("2024-05-01T12:00:00.1234567890123Z"), parseRFC3339("2024-05-01T12:00:00Z"));
    // Text that still cannot be read after the fraction is removed gives no time and does not
    // throw.
    EXPECT_EQ(R::serverDate("yesterday"), std::nullopt);

    const TimePoint now = parseRFC3339("2024-05-01T12:00:00Z");
    // How far the time lies before now. The negative entry is a time 30 s ahead, held at 0, and
    // 59900 ms shows that part seconds are cut, since rounding would give a minute.
    const std::pair<std::chrono::milliseconds, const char*> ages[] = {
        {-30s, "0 s ago"}, {59900ms, "59 s ago"}, {60s, "1 min ago"}, {119s, "1 min ago"}, {3599s, "59 min ago"}};
    for (const auto& [back, text] : ages) EXPECT_EQ(R::age(now - back, now), text) << back.count();
    // 0 and 20 s are lifted to one minute, 200 s is cut from 3.33 to 3, and an hour stays in
    // minutes.
    const std::pair<double, const char*> durations[] = {{0, "1 min"}, {20, "1 min"}, {200, "3 min"}, {3600, "60 min"}};
    for (const auto& [seconds, text] : durations) EXPECT_EQ(R::durationText(seconds), text) << seconds;
}

TEST(ActivityRecords, KindTablesCompareTheExactKind) {
    struct Case {
        const char *kind, *label, *symbol, *noun;
    };
    // The last two rows are the fallback: a known kind with a capital letter, and an empty kind,
    // both give the "Job" wording.
    const Case cases[] = {
        {"research", "Deep research", "flask", "research"},
        {"edition_build", "Canvas · publishing", "point.3.connected.trianglepath.dotted", "publishing"},
        {"live_transcription", "Live transcription", "mic", "transcription"},
        {"translation", "Translation", "character", "translation"},
        {"local_run", "Folder question", "folder", "answer"},
        {"Transcription", "Job", "point.3.connected.trianglepath.dotted", "answer"},
        {"", "Job", "point.3.connected.trianglepath.dotted", "answer"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(R::kindLabel(c.kind), c.label) << c.kind;
        EXPECT_EQ(R::kindSymbol(c.kind), c.symbol) << c.kind;
        EXPECT_EQ(R::kindNoun(c.kind), c.noun) << c.kind;
    }
    EXPECT_EQ(R::parseFilter("Needs attention"), R::Filter::attention);
    // Labels are matched with their case, so a filter written in another case is not recognised.
    EXPECT_EQ(R::parseFilter("needs attention"), std::nullopt);
}

TEST(ActivityRecords, WorkingTextByKind) {
    const TimePoint now = parseRFC3339("2024-05-01T12:00:00Z");
    R::ServerEntry entry;
    // No progress yet, so the text is the writing key alone and there is no fraction.
    ServerJob walkthrough = ServerJob::make("running", {.kind = "walkthrough"});
    EXPECT_EQ(R::workingText("walkthrough", walkthrough, entry, now, nullptr),
              std::make_pair(std::string("badge.working.writing"), std::optional<double>()));
    // Three done of a total of 0: no fraction rather than a division by zero.
    walkthrough.progress = JobProgress{3, 0, ""};
    EXPECT_EQ(R::workingText("walkthrough", walkthrough, entry, now, nullptr).second, std::nullopt);
    // 3 of 4 gives 0.75 and adds the sections text after the dot; without a table, both parts
    // appear as keys.
    walkthrough.progress = JobProgress{3, 4, ""};
    EXPECT_EQ(R::workingText("walkthrough", walkthrough, entry, now, nullptr),
              std::make_pair(std::string("badge.working.writing · badge.working.walkthrough_sections"),
                             std::optional<double>(0.75)));

    // Research fills its bar over ten minutes, whatever its own progress says.
    ServerJob research = ServerJob::make("running", {.kind = "research", .progress = JobProgress{1, 100, ""}});
    // 900 s over 600 s would be 1.5 and is held at 1.0; the job's own 1 of 100 plays no part.
    entry.startedAt = now - 15min;
    EXPECT_EQ(R::workingText("research", research, entry, now, nullptr).second, 1.0);
    // With no start time the creation time takes over: 300 s over 600 s is 0.5.
    entry.startedAt.reset();
    entry.createdAt = now - 5min;
    EXPECT_EQ(R::workingText("research", research, entry, now, nullptr).second, 0.5);

    // 9 of 4 would be 2.25; the fraction is held at 1.0 so a bar cannot run past its end.
    ServerJob overdone = ServerJob::make("running", {.kind = "export", .progress = JobProgress{9, 4, ""}});
    EXPECT_EQ(R::workingText("export", overdone, {}, now, nullptr),
              std::make_pair(std::string("badge.working.exporting"), std::optional<double>(1.0)));
}

// The kind picks the title and the explanation, while canCancel decides between a real stop and a
// notice that can only be hidden.
TEST(StopConfirmation, WordsAndButtonsByKindAndCancellability) {
    struct Case {
        const char* kind;
        bool canCancel;
        const char *title, *explanationStart, *keep, *action;
        bool isStop;
    };
    // Both transcription kinds share one title. "mystery" stands for a kind without wording of its
    // own and reads like an answer.
    const Case cases[] = {
        {"research", true, "Stop the research \u201CMarket scan\u201D?", "Nothing is charged", "Keep running",
         "Stop research", true},
        {"chat_turn", true, "Stop the answer \u201CMarket scan\u201D?", "What it already made stays.", "Keep running",
         "Stop", true},
        {"transcription", true, "Stop the transcription of \u201CMarket scan\u201D?", "What it already made stays.",
         "Keep running", "Stop", true},
        {"live_transcription", false, "Stop the transcription of \u201CMarket scan\u201D?",
         "It is finishing on the server and can\u2019t be stopped now: the transcript arrives", "Keep waiting", "Hide",
         false},
        {"translation", false, "Stop the translation of \u201CMarket scan\u201D?",
         "It is finishing on the server and can\u2019t be stopped now: the translation arrives", "Keep waiting", "Hide",
         false},
        {"export", false, "Stop the export of \u201CMarket scan\u201D?",
         "It is finishing on the server and can\u2019t be stopped now: the result arrives", "Keep waiting", "Hide",
         false},
        {"mystery", true, "Stop the answer \u201CMarket scan\u201D?", "What it already made stays.", "Keep running",
         "Stop", true},
    };
    for (const Case& c : cases) {
        const auto model =
            StopConfirmationModel::of({R::ServerStop::Job{"j"}, c.kind, "Market scan", c.canCancel, "server:j"});
        EXPECT_EQ(model.title, c.title) << c.kind;
        // A search backwards from position 0 can match only at the start, so this compares the
        // opening words and leaves the rest of the explanation free.
        EXPECT_EQ(model.explanation.rfind(c.explanationStart, 0), 0u) << c.kind << ": " << model.explanation;
        EXPECT_EQ(model.keepLabel, c.keep) << c.kind;
        EXPECT_EQ(model.actionLabel, c.action) << c.kind;
        EXPECT_EQ(model.actionIsStop, c.isStop) << c.kind;
        // The symbol follows canCancel alone, whatever the kind.
        EXPECT_EQ(model.symbol, c.canCancel ? "stop" : "info.circle") << c.kind;
    }
}

}  // namespace
}  // namespace orvan
