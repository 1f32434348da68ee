/*
 * Checks the document's block list, its three renderings and file name, the calendar note text and
 * its rewriting, and then meeting links and exported tasks. A shared sample packs awkward values
 * into one document, and several tests change their own copy of it. Renderings are compared with
 * written-out text, so a change in spacing, order or escaping shows up as a failure.
 */
#include "recordings/meeting/MeetingExport.h"

#include <gtest/gtest.h>

#include "recordings/meeting/MeetingLink.h"

namespace orvan {
namespace {

using Style = MeetingExport::Block::Style;
const UUID kExported = *UUID::parse("6F9619FF-8B86-D011-B42D-00CF4FC964FF");

// The blank decision must disappear, the empty owner and missing date must get their fallback
// words, and the times must come out as 62:05 and 00:00. The second passage has no translations.
MeetingExport sample() {
    MeetingExport doc;
    doc.title = "Q3 plan. #1";
    doc.metadata = "Mon · 3 people";
    doc.dateLabel = "Mon";
    doc.summary = "We <agreed> & moved on.";
    doc.decisions = {"Ship it", "   "};
    doc.actions = {{"Send the deck", "Ana", "Friday"}, {"Book room", "", std::nullopt}};
    doc.passages = {{"Ana", 3725.9, "Hello 'all'\nnext", {"Hallo", "Salut"}}, {"Bo", -4, "Hi", {}}};
    doc.meetingURL = "orvan://recording/6f9619ff-8b86-d011-b42d-00cf4fc964ff";
    return doc;
}

TEST(MeetingExportTest, BlocksFollowTheSelection) {
    MeetingExport doc = sample();
    // A link is written whatever is selected, so it is removed here to show that just the title
    // and metadata remain.
    doc.meetingURL.reset();
    const MeetingExportSelection none{false, false, false, false, false};
    EXPECT_FALSE(doc.hasContent(none));
    EXPECT_EQ(doc.plainText(none), "Q3 plan. #1\n\nMon · 3 people");
    const auto blocks = sample().blocks({true, true, true, true, true});
    std::vector<std::pair<Style, std::string>> seen;
    for (const auto& block : blocks) seen.emplace_back(block.style, block.text);
    EXPECT_EQ(seen, (std::vector<std::pair<Style, std::string>>{
                        {Style::title, "Q3 plan. #1"},
                        {Style::metadata, "Mon · 3 people"},
                        {Style::heading, "Summary"},
                        {Style::paragraph, "We <agreed> & moved on."},
                        {Style::heading, "Decisions"},
                        {Style::bullet, "Ship it"},
                        {Style::heading, "Action items"},
                        {Style::bullet, "Ana: Send the deck (Friday)"},
                        {Style::bullet, "Unassigned: Book room (no deadline set)"},
                        {Style::heading, "Transcript"},
                        {Style::speaker, "Ana · 62:05"},
                        {Style::paragraph, "Hello 'all'\nnext"},
                        {Style::translation, "Hallo"},
                        {Style::translation, "Salut"},
                        {Style::speaker, "Bo · 00:00"},
                        {Style::paragraph, "Hi"},
                        {Style::link, "orvan://recording/6f9619ff-8b86-d011-b42d-00cf4fc964ff"},
                    }));
    // The dropped blank decision must not leave a gap in the ids.
    for (std::size_t i = 0; i < blocks.size(); ++i) EXPECT_EQ(blocks[i].id, static_cast<std::int64_t>(i));
    MeetingExport late;
    late.passages = {{"X", 400000, "t", {}}};
    // 400000 is capped at 359999 seconds, which is 5999 minutes and 59 seconds. With an empty
    // title and metadata the heading is block 0 and the speaker line block 1.
    EXPECT_EQ(late.blocks({false, false, false, true, false})[1].text, "X · 5999:59");
}

TEST(MeetingExportTest, RenderingsMatchTheirFixtures) {
    MeetingExport doc = sample();
    doc.passages.resize(1);
    // Decisions are off, so their heading must be missing along with their bullets.
    const MeetingExportSelection selection{true, false, true, true, true};
    EXPECT_EQ(doc.plainText(selection),
              "Q3 plan. #1\n\nMon · 3 people\n\nSummary\n\nWe <agreed> & moved on.\n\nAction items\n\n"
              "• Ana: Send the deck (Friday)\n\n• Unassigned: Book room (no deadline set)\n\nTranscript\n\n"
              "Ana · 62:05\n\nHello 'all'\nnext\n\nHallo\n\nSalut\n\n"
              "Open in Orvan: orvan://recording/6f9619ff-8b86-d011-b42d-00cf4fc964ff");
    // Full stops, hash signs and angle brackets are escaped in the texts, while the link between
    // its own brackets stays as it is. The whole ends in one line feed.
    EXPECT_EQ(doc.markdown(selection),
              "# Q3 plan\\. \\#1\n\nMon · 3 people\n\n## Summary\n\nWe \\<agreed\\> & moved on\\.\n\n"
              "## Action items\n\n- Ana: Send the deck (Friday)\n\n- Unassigned: Book room (no deadline set)\n\n"
              "## Transcript\n\n**Ana · 62:05**\n\nHello 'all'\nnext\n\n> Hallo\n\n> Salut\n\n"
              "Open in Orvan: <orvan://recording/6f9619ff-8b86-d011-b42d-00cf4fc964ff>\n");
    // Translations are off, so the link directly follows the passage text, whose apostrophes and
    // line feed are converted.
    const std::string html = doc.html({false, false, false, true, false});
    EXPECT_TRUE(html.starts_with("<!doctype html><html><head><meta charset=\"utf-8\">"));
    EXPECT_NE(html.find("</style></head><body><h1 dir=\"auto\">Q3 plan. #1</h1>\n<p dir=\"auto\">Mon · 3 people</p>\n"
                        "<h2 dir=\"auto\">Transcript</h2>\n<p dir=\"auto\"><strong>Ana · 62:05</strong></p>\n"
                        "<p dir=\"auto\">Hello &#39;all&#39;<br>next</p>\n<p><a href=\"orvan://recording/"
                        "6f9619ff-8b86-d011-b42d-00cf4fc964ff\">Open in Orvan</a></p></body></html>"),
              std::string::npos);
    // An entity in the input is ordinary text, so its ampersand is escaped once more.
    EXPECT_EQ(escapeExportHTML("a&amp;<\""), "a&amp;amp;&lt;&quot;");
    MeetingExport bullets;
    bullets.decisions = {"one\ntwo"};
    // The default selection includes decisions, and with no title the heading comes first. The
    // second line is indented to stay in the same item.
    EXPECT_EQ(bullets.markdown({}), "## Decisions\n\n- one\n  two\n");
}

TEST(MeetingExportTest, FileNames) {
    struct Case {
        const char* title;
        const char* date;
        std::string name;
    };
    // Each unwanted character gives one hyphen. Empty parts leave only the dash that joins them,
    // and in the last case the line feed is replaced before trimming, so its hyphen remains.
    const Case cases[] = {
        {"a/b: c", "Mon", "a-b- c \u2014 Mon"},
        {"", "", "\u2014"},
        {"Plan\t\x01?", "Tue", "Plan--- \u2014 Tue"},  // tabs are control characters too
        {"  ", "\n", "\u2014 -"},
    };
    for (const Case& c : cases) {
        MeetingExport doc;
        doc.title = c.title;
        doc.dateLabel = c.date;
        EXPECT_EQ(doc.filename(), c.name) << c.title;
    }
    MeetingExport longOne;
    longOne.title = std::string(200, 'x');
    // The title fills all 120 characters, so the joining dash is cut off.
    EXPECT_EQ(longOne.filename(), std::string(120, 'x'));
}

TEST(MeetingCalendarNoteTest, ContentAndMarkedBlocks) {
    MeetingExport doc = sample();
    // The sample has decisions and passages too, but a calendar note leaves them out.
    EXPECT_EQ(std::get<std::string>(MeetingCalendarNote::content(doc, true, true)),
              "Orvan · Q3 plan. #1\n\nWe <agreed> & moved on.\n\nNext steps\n• Ana: Send the deck (Friday)\n"
              "• Unassigned: Book room (no deadline set)\n\nOpen in Orvan: orvan://recording/"
              "6f9619ff-8b86-d011-b42d-00cf4fc964ff");
    doc.meetingURL.reset();
    // A link is asked for but the document has none, which leaves just the opening line and counts
    // as nothing chosen.
    EXPECT_EQ(std::get<MeetingCalendarNote::Failure>(MeetingCalendarNote::content(doc, false, true)),
              MeetingCalendarNote::Failure::emptySelection);
    // The start of a marker, without a full id or closing dash, is enough for a refusal.
    doc.summary = "quote \u2014 Orvan [x";
    EXPECT_EQ(std::get<MeetingCalendarNote::Failure>(MeetingCalendarNote::content(doc, true, false)),
              MeetingCalendarNote::Failure::unsafeContent);

    // Written out instead of taken from beginMarker and endMarker, so that a change to the stored
    // format fails here.
    const std::string begin = "\u2014 Orvan [" + kExported.uppercase() + "] \u2014";
    const std::string end = "\u2014 End Orvan [" + kExported.uppercase() + "] \u2014";
    auto update = [](std::optional<std::string> notes, std::string content) {
        return MeetingCalendarNote::update(std::move(notes), std::move(content), kExported);
    };
    EXPECT_EQ(std::get<std::string>(update(std::nullopt, "A")), begin + "\nA\n" + end);
    const std::string once = std::get<std::string>(update("Agenda", "A"));
    EXPECT_EQ(once, "Agenda\n\n" + begin + "\nA\n" + end);
    // A second update swaps the block in place. The text on both sides stays, and no further blank
    // line is added.
    EXPECT_EQ(std::get<std::string>(update(once + "\nafter", "B")), "Agenda\n\n" + begin + "\nB\n" + end + "\nafter");
    // The companion client's block is replaced by this app's.
    const std::string companion = "x " + MeetingCalendarNote::beginMarker("Parvels", kExported) + " old " +
                                  MeetingCalendarNote::endMarker("Parvels", kExported) + " y";
    // Text that touches the markers on the same line is kept as well, and the new block carries
    // this app's word.
    EXPECT_EQ(std::get<std::string>(update(companion, "C")), "x " + begin + "\nC\n" + end + " y");
    // Another recording's markers are plain text.
    const UUID other = UUID::random();
    const std::string foreign = MeetingCalendarNote::beginMarker("Orvan", other);
    EXPECT_EQ(std::get<std::string>(update(foreign, "D")), foreign + "\n\n" + begin + "\nD\n" + end);

    using F = MeetingCalendarNote::Failure;
    // In turn: two whole blocks, the right counts in the wrong order, a begin without an end, and
    // one block under each word.
    const std::pair<std::string, F> refused[] = {
        {once + once, F::ambiguousMarkers},
        {end + begin, F::ambiguousMarkers},
        {begin, F::ambiguousMarkers},
        {once + companion, F::ambiguousMarkers},
    };
    for (const auto& [notes, failure] : refused) EXPECT_EQ(std::get<F>(update(notes, "E")), failure) << notes;
    // White space alone is no content, even though the notes themselves could take a block.
    EXPECT_EQ(std::get<F>(update("n", " \n")), F::emptySelection);
    EXPECT_EQ(std::get<F>(update("n", "a \u2014 End Parvels [b")), F::unsafeContent);
}

TEST(MeetingLinkTest, LinksWriteAndRead) {
    EXPECT_EQ(MeetingLink::url(kExported, std::nullopt), "orvan://recording/6f9619ff-8b86-d011-b42d-00cf4fc964ff");
    EXPECT_EQ(MeetingLink::url(kExported, "a b"), "orvan://recording/6f9619ff-8b86-d011-b42d-00cf4fc964ff?task=a%20b");
    // The flag tells whether the id must be read. Upper case, a query and a fragment are accepted.
    // Each scheme goes with its own host word, so swapping them is refused, as are user details, a
    // further path part, an id without hyphens and an empty one.
    const std::pair<std::string, bool> links[] = {
        {"orvan://recording/6F9619FF-8B86-D011-B42D-00CF4FC964FF", true},
        {"orvan://recording/6f9619ff-8b86-d011-b42d-00cf4fc964ff?task=1#x", true},
        {"ai.tallwick.parvels://meeting/6f9619ff-8b86-d011-b42d-00cf4fc964ff", true},
        {"orvan://meeting/6f9619ff-8b86-d011-b42d-00cf4fc964ff", false},
        {"ai.tallwick.parvels://recording/6f9619ff-8b86-d011-b42d-00cf4fc964ff", false},
        {"orvan://me@recording/6f9619ff-8b86-d011-b42d-00cf4fc964ff", false},
        {"orvan://me:pw@recording/6f9619ff-8b86-d011-b42d-00cf4fc964ff", false},
        {"orvan://recording/6f9619ff-8b86-d011-b42d-00cf4fc964ff/more", false},
        {"orvan://recording/6f9619ff8b86d011b42d00cf4fc964ff", false},
        {"orvan://recording/", false},
        {"https://recording/6f9619ff-8b86-d011-b42d-00cf4fc964ff", false},
    };
    for (const auto& [link, names] : links)
        EXPECT_EQ(MeetingLink::recordingID(link), names ? std::optional<UUID>(kExported) : std::nullopt) << link;
}

TEST(MeetingTaskExportTest, IdentityAndDueDates) {
    const MeetingExport::Action action{"Send the deck", std::nullopt, "2025-03-04"};
    const MeetingTaskExport task(action, 2, kExported, "team");
    EXPECT_EQ(task.id.size(), 64u);
    // A missing owner becomes an empty string here, not the fallback word used in the document's
    // text.
    EXPECT_EQ(task.owner, "");
    EXPECT_EQ(task.suggestedDue, "2025-03-04");
    ASSERT_TRUE(task.dueDate);
    EXPECT_EQ(*task.dueDate, parseRFC3339("2025-03-04T00:00:00Z"));  // TZ=UTC in tests
    EXPECT_TRUE(task.valid());
    // An empty owner gives the same id as a missing one, while the position and the last argument
    // each change it.
    EXPECT_EQ(MeetingTaskExport(MeetingExport::Action{"Send the deck", "", "2025-03-04"}, 2, kExported, "team").id,
              task.id);
    EXPECT_NE(MeetingTaskExport(action, 3, kExported, "team").id, task.id);
    EXPECT_NE(MeetingTaskExport(action, 2, kExported, "me").id, task.id);
    EXPECT_FALSE(MeetingTaskExport(MeetingExport::Action{"  \n"}, 0, kExported, "").valid());
    // The date must exist and be written in full, with a two-digit month and day and nothing after
    // it. 2024-02-29 passes below because 2024 is a leap year.
    for (const char* due : {"2025-02-30", "2025-2-03", "Friday", "2025-02-03x", "2025-13-01"})
        EXPECT_EQ(MeetingTaskExport::calendarDate(due), std::nullopt) << due;
    EXPECT_TRUE(MeetingTaskExport::calendarDate("2024-02-29"));
    // The due text is kept as written even when it cannot be read as a date.
    EXPECT_EQ(MeetingTaskExport(MeetingExport::Action{"t", std::nullopt, "Friday"}, 0, kExported, "").suggestedDue,
              "Friday");
}

}  // namespace
}  // namespace orvan
