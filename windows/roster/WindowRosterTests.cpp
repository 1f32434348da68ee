/*
 * Exercises the roster through its public methods, building places and entries with small helpers
 * and comparing whole values where it can. The storage tests run from encoded() to restoring() and
 * also feed hand-written JSON to restoring(), to show which damage empties the roster and which
 * costs one entry. The later tests cover ordering, closing and the choice of a window. Entry order
 * matters in them, because a list given to the constructor is taken as most recent first.
 */
#include "windows/roster/WindowRoster.h"

#include <gtest/gtest.h>

#include <string>

namespace orvan {
namespace {

// The ids contain hex letters, so the tests can tell upper-case output from lower-case input.
const UUID kA = *UUID::parse("0A6F3C2E-1111-4A4B-9C9D-000000000001");
const UUID kB = *UUID::parse("0A6F3C2E-1111-4A4B-9C9D-000000000002");
const UUID kC = *UUID::parse("0A6F3C2E-1111-4A4B-9C9D-000000000003");

// Absent bytes turn into the empty string here, so a test that cares about absence has to compare
// the optional itself.
std::string bytesText(const std::optional<Bytes>& bytes) {
    return bytes ? std::string(bytes->begin(), bytes->end()) : "";
}

// The section is left at its default, which is chat, so the place shows this id as a chat.
WindowPlace chatPlace(std::string id) {
    WindowPlace place;
    place.chat = std::move(id);
    return place;
}

WindowPlace recordingPlace(std::string id) {
    WindowPlace place;
    place.section = WindowPlace::Section::recordings;
    place.recording = std::move(id);
    return place;
}

WindowRoster::Entry entry(UUID id, WindowPlace place, bool hidden = false) {
    return {id, std::move(place), std::nullopt, hidden, false};
}

TEST(WindowRosterTests, EncodesInFieldOrderLeavingAbsentFieldsOut) {
    WindowPlace canvas;
    canvas.section = WindowPlace::Section::canvas;
    canvas.canvasRoute = R"({"view":"canvas"})";
    canvas.canvas = "cv-1";
    // The first entry has a frame and both flags set, and the second leaves everything at its
    // default, so one expected text covers both present and absent fields.
    WindowRoster roster({{kA, canvas, "{{10, 20}, {1200, 740}}", true, true}, entry(kB, WindowPlace::newChat())});

    // The canvas route is JSON text kept as a string, so its quotes appear escaped instead of as a
    // nested object. Neither place has a chat id, and the second window has no frame, so those
    // keys are missing.
    EXPECT_EQ(
        bytesText(roster.encoded()),
        R"({"version":1,"windows":[{"id":"0A6F3C2E-1111-4A4B-9C9D-000000000001","place":{"section":"canvas",)"
        R"("canvasRoute":"{\"view\":\"canvas\"}","canvas":"cv-1","recorder":false},"frame":"{{10, 20}, {1200, 740}}",)"
        R"("hidden":true,"sidebarCollapsed":true},{"id":"0A6F3C2E-1111-4A4B-9C9D-000000000002",)"
        R"("place":{"section":"chat","recorder":false},"hidden":false,"sidebarCollapsed":false}]})");
    EXPECT_EQ(WindowRoster::restoring(roster.encoded()), roster);
}

TEST(WindowRosterTests, TextThatIsNotUtf8CannotBeEncoded) {
    // The byte 0xFF cannot occur in UTF-8. The space after it also ends the hex escape, which
    // would otherwise take in any hex digits that followed.
    WindowRoster roster({entry(kA, chatPlace("bad \xff text"))});
    EXPECT_EQ(roster.encoded(), std::nullopt);
}

TEST(WindowRosterTests, UnreadableDocumentsGiveTheEmptyRoster) {
    // Most of these fail a check on the document itself. The version 2 text holds a sound entry,
    // so the version alone rejects it. The last one is a valid document whose single entry names
    // an unknown section, so it ends up empty by losing that entry.
    const char* cases[] = {
        "",
        "{}",
        "not json",
        "[]",
        R"({"version":2,"windows":[{"id":"0A6F3C2E-1111-4A4B-9C9D-000000000001","place":{"section":"chat","recorder":false}}]})",
        R"({"version":"1","windows":[]})",
        R"({"windows":[]})",
        R"({"version":1,"windows":{}})",
        R"({"version":1,"windows":[{"id":"0A6F3C2E-1111-4A4B-9C9D-000000000001","place":{"section":"settings","recorder":false}}]})",
    };
    EXPECT_TRUE(WindowRoster::restoring(std::nullopt).empty());
    for (const char* document : cases) {
        EXPECT_TRUE(WindowRoster::restoring(toBytes(document)).empty()) << document;
    }
}

TEST(WindowRosterTests, DamagedEntriesAreLeftOutAndTheSoundOnesKept) {
    // Two of the six items survive. The first has a bad id, the third lacks the recorder flag and
    // 17 is not an object. The last is sound in itself but repeats the second item's id in lower
    // case, and ids are compared after parsing. The second and fourth stay, with their wrongly
    // typed optional fields read as absent or false.
    const std::string document = R"({"version":1,"windows":[
        {"id":"not-a-uuid","place":{"section":"chat","recorder":false}},
        {"id":"0A6F3C2E-1111-4A4B-9C9D-000000000001","place":{"section":"chat","chat":"s1","recorder":false},
         "frame":7,"hidden":"yes","sidebarCollapsed":null},
        {"id":"0A6F3C2E-1111-4A4B-9C9D-000000000002","place":{"section":"chat"}},
        {"id":"0A6F3C2E-1111-4A4B-9C9D-000000000003","place":{"section":"discover","chat":42,"recorder":true},
         "frame":"{{1, 2}, {300, 400}}","sidebarCollapsed":true},
        17,
        {"id":"0a6f3c2e-1111-4a4b-9c9d-000000000001","place":{"section":"activity","recorder":false}}
    ]})";
    const WindowRoster roster = WindowRoster::restoring(toBytes(document));

    // The recorder flag is read back as stored even outside the recordings section; shows() is
    // what ties the two together.
    WindowPlace discover;
    discover.section = WindowPlace::Section::discover;
    discover.recorder = true;
    EXPECT_EQ(roster.entries(),
              (std::vector<WindowRoster::Entry>{{kA, chatPlace("s1"), std::nullopt, false, false},
                                                {kC, discover, "{{1, 2}, {300, 400}}", false, true}}));
}

// A section beside the windows' own, as a module would register it.
constexpr WindowSection kStoredNotes{"notes", "Notes", "note.text", WindowSection::Place::bottom};

// Answers for its one extra key first and hands any other key to the windows' own list, so the
// built-in sections resolve just as they do without it.
struct NotesBesideTheWindowsOwn final : WindowSectionList {
    std::optional<WindowSection> find(std::string_view key) const override {
        if (key == kStoredNotes.key()) return kStoredNotes;
        return windowsOwnSections().find(key);
    }
    std::vector<WindowSection> all() const override {
        std::vector<WindowSection> all = windowsOwnSections().all();
        all.push_back(kStoredNotes);
        return all;
    }
};

// A stored place names its section by key, and each key people have windows on reads back as the section it
// named; a key no section has (or one cased otherwise) leaves the window out, and a registered section's key
// reads back only where the list knows it.
TEST(WindowRosterTests, EachStoredSectionKeyReadsBackAsTheSectionItNamed) {
    const NotesBesideTheWindowsOwn withNotes;
    const struct {
        const char* stored;
        std::optional<WindowSection> own;        // read with the windows' own sections
        std::optional<WindowSection> withNotes;  // read with a registered one beside them
    } cases[] = {
        {"chat", WindowSection::chat, WindowSection::chat},
        {"recordings", WindowSection::recordings, WindowSection::recordings},
        {"canvas", WindowSection::canvas, WindowSection::canvas},
        {"recentlyDeleted", WindowSection::recentlyDeleted, WindowSection::recentlyDeleted},
        {"discover", WindowSection::discover, WindowSection::discover},
        {"activity", WindowSection::activity, WindowSection::activity},
        {"notes", std::nullopt, kStoredNotes},
        {"Discover", std::nullopt, std::nullopt},
        {"settings", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // The two raw strings meet inside the UUID, and together they spell the text of kA.
        const std::string document = std::string(R"({"version":1,"windows":[{"id":"0A6F3C2E-1111-4A4B-9C9D-)") +
                                     R"(000000000001","place":{"section":")" + c.stored + R"(","recorder":false}}]})";
        // Each stored key is read twice, once per list. For "notes" the first pass expects an
        // empty roster and the second expects the registered section.
        for (const auto& [list, expected] :
             {std::pair<const WindowSectionList*, std::optional<WindowSection>>{&windowsOwnSections(), c.own},
              {&withNotes, c.withNotes}}) {
            const WindowRoster roster = WindowRoster::restoring(toBytes(document), *list);
            if (!expected) {
                EXPECT_TRUE(roster.empty()) << c.stored;
                continue;
            }
            // This is an ASSERT because the lines below index the first entry, which must exist.
            ASSERT_EQ(roster.entries().size(), 1u) << c.stored;
            EXPECT_EQ(roster.entries()[0].place.section.key(), expected->key()) << c.stored;
            // Section equality looks at the key alone, so the title is compared separately to show
            // that the whole section came back.
            EXPECT_EQ(roster.entries()[0].place.section.title(), expected->title()) << c.stored;
            // Written back under the key it was read by.
            EXPECT_NE(bytesText(roster.encoded()).find(R"("section":")" + std::string(c.stored) + '"'), std::string::npos);
        }
    }
}

TEST(WindowRosterTests, AllHiddenMakesTheFirstVisible) {
    // Both entries are stored hidden, and the encoder writes them that way; the change happens on
    // reading and touches just the first.
    WindowRoster stored({entry(kA, WindowPlace::newChat(), true), entry(kB, WindowPlace::newChat(), true)});
    const WindowRoster roster = WindowRoster::restoring(stored.encoded());
    ASSERT_EQ(roster.entries().size(), 2u);
    EXPECT_FALSE(roster.entries()[0].hidden);
    EXPECT_TRUE(roster.entries()[1].hidden);
}

TEST(WindowRosterTests, OperationsKeepOrderAndIdsUnique) {
    WindowRoster roster;
    roster.opened(kA, WindowPlace::newChat(), std::nullopt, false);
    roster.opened(kB, chatPlace("s"), "f", true);
    roster.opened(kA, chatPlace("t"), std::nullopt, false);  // replaces the first A
    // The second opening of A removed its old entry behind B and put the new one in front, so the
    // order is A, B with no duplicate.
    EXPECT_EQ(roster.ids(), (std::vector<UUID>{kA, kB}));
    EXPECT_EQ(roster.entry(kA)->place, chatPlace("t"));

    // Hiding leaves B in second position; using it then moves it to the front and clears the flag,
    // so one call undoes the other's effect and reorders too.
    roster.hid(kB);
    roster.used(kB);
    EXPECT_EQ(roster.ids(), (std::vector<UUID>{kB, kA}));
    EXPECT_FALSE(roster.entry(kB)->hidden);

    roster.moved(kA, std::nullopt, "frame", std::nullopt);
    EXPECT_EQ(roster.entry(kA)->frame, "frame");
    EXPECT_EQ(roster.entry(kA)->place, chatPlace("t"));
    // The frame argument is absent here, so the "frame" text set by the previous call must
    // survive, as the next line checks. The order stays B, A, because moving a window does not
    // count as using it.
    roster.moved(kA, recordingPlace("r"), std::nullopt, true);
    EXPECT_EQ(*roster.entry(kA), (WindowRoster::Entry{kA, recordingPlace("r"), "frame", false, true}));
    EXPECT_EQ(roster.ids(), (std::vector<UUID>{kB, kA}));

    // A copy taken beforehand lets one comparison show that calls with the unknown id C changed no
    // field and no order.
    const WindowRoster before = roster;
    roster.used(kC);
    roster.moved(kC, chatPlace("x"), "y", true);
    roster.hid(kC);
    EXPECT_EQ(roster, before);

    roster.closed(kB);
    EXPECT_EQ(roster.ids(), (std::vector<UUID>{kA}));
}

TEST(WindowRosterTests, ClosingHidesOnlyTheLastVisibleWindow) {
    WindowRoster roster({entry(kA, WindowPlace::newChat()), entry(kB, WindowPlace::newChat(), true)});
    // A is the only visible entry, so it is hidden; B is already hidden while A is visible, so B
    // may close. Once B has been used both are visible, and A may close as well.
    EXPECT_EQ(roster.closing(kA), WindowRoster::Closing::hide);
    EXPECT_EQ(roster.closing(kB), WindowRoster::Closing::close);
    roster.used(kB);
    EXPECT_EQ(roster.closing(kA), WindowRoster::Closing::close);
}

TEST(WindowRosterTests, ChoosesWhereAnItemIsShown) {
    WindowPlace recorder;
    recorder.section = WindowPlace::Section::recordings;
    recorder.recorder = true;
    const std::string upper = "5D3C1B2A-0000-4000-8000-00000000ABCD";
    const std::string lower = "5d3c1b2a-0000-4000-8000-00000000abcd";
    // From most to least recent: A shows chat s1, B is hidden and shows the recording under its
    // upper-case id, C shows the recorder, and a fourth window shows s1 again.
    const WindowRoster roster({entry(kA, chatPlace("s1")), entry(kB, recordingPlace(upper), true), entry(kC, recorder),
                               entry(UUID::random(), chatPlace("s1"))});
    using Choice = WindowRoster::Choice;

    EXPECT_EQ(roster.choose(WindowItem::chat("s1"), kC), Choice::showing(kA));  // most recent of two
    EXPECT_EQ(roster.choose(WindowItem::chat("S1"), kC), Choice::use(kC));      // chat ids match exactly
    EXPECT_EQ(roster.choose(WindowItem::recording(lower), std::nullopt), Choice::showing(kB));  // hidden too
    EXPECT_EQ(roster.choose(WindowItem::recorder(), kA), Choice::showing(kC));
    EXPECT_EQ(roster.choose(WindowItem::canvas("c"), UUID::random()), Choice::use(kA));  // key not a roster window
    EXPECT_EQ(roster.choose(std::nullopt, kB), Choice::use(kB));
    // The key id is given but the roster is empty, so it is not found and the choice ends at a new
    // window.
    EXPECT_EQ(WindowRoster().choose(WindowItem::chat("s1"), kA), Choice::newWindow());

    EXPECT_EQ(roster.chooseOwnWindow(WindowItem::recording(lower)), Choice::showing(kB));
    // The same canvas gave use(kA) from choose() above; this method has no fallback to an existing
    // window.
    EXPECT_EQ(roster.chooseOwnWindow(WindowItem::canvas("c")), Choice::newWindow());
}

TEST(WindowRosterTests, PlacesShowTheirItemsOnlyInTheirSection) {
    // The place still carries the chat id but its section is now discover, so the id alone is not
    // enough for a match.
    WindowPlace wrongSection = chatPlace("s1");
    wrongSection.section = WindowPlace::Section::discover;
    EXPECT_FALSE(wrongSection.shows(WindowItem::chat("s1")));
    WindowPlace canvas;
    canvas.section = WindowPlace::Section::canvas;
    canvas.canvas = "c1";
    EXPECT_TRUE(canvas.shows(WindowItem::canvas("c1")));
    EXPECT_FALSE(canvas.shows(WindowItem::canvas("C1")));
    EXPECT_FALSE(WindowPlace::newChat().shows(WindowItem::recorder()));
}

}  // namespace
}  // namespace orvan
