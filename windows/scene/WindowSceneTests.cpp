/*
 * Drives a window scene's models and checks what the scene derives from them: its title, the place
 * it would store, and the reports it sends to its host. Each test gets a fresh fixture whose
 * defaults, loop and host are shared by the scenes it makes, so a test can act on a scene and then
 * look at what was stored or reported. The flow runs both ways: a stored place sets navigation,
 * chat, canvas and sidebar, and reading the place collects it from those models again. Delays are
 * stepped through by advancing the fixture's loop. The last tests use the sidebar state without a
 * scene, to pin down the stored form of its filter.
 */
#include "windows/scene/WindowScene.h"

#include <gtest/gtest.h>

#include "tests/support/windows/SceneTesting.h"
#include "windows/scene/MainNavigation.h"
#include "windows/scene/SidebarState.h"
#include "windows/scene/WindowModels.h"

namespace orvan {
namespace {

using namespace std::chrono_literals;
using Section = MainNavigation::Section;
using Page = MainNavigation::Page;

// Written in upper case because a scene's place gives the identifier in that form, and the tests
// compare it as text.
const std::string kRecordingText = "5D3C1B2A-0000-4000-8000-00000000ABCD";
// Relies on the text above being initialised first, which definition order within one source file
// guarantees. The dereference needs a text that parses.
const UUID kSceneRecording = *UUID::parse(kRecordingText);

// Leaves every field but the section at its default, so a test sets just the fields it is about.
WindowPlace place(WindowPlace::Section section) {
    WindowPlace p;
    p.section = section;
    return p;
}

class WindowSceneTests : public ::testing::Test {
protected:
    // Passes the fixture's services as they are at this call, so a test that replaces a title
    // lookup does so before making its scene.
    std::shared_ptr<WindowScene> make(std::optional<WindowPlace> p, bool collapsed = false) {
        return WindowScene::make(UUID::random(), p, collapsed, services);
    }
    // The cast is unchecked: it holds as long as the fixture's services give scenes a DraftChat,
    // and would be undefined behaviour with any other chat type.
    DraftChat& chatOf(WindowScene& scene) { return static_cast<DraftChat&>(scene.chat()); }

    testing::SceneFixture fixture;
    // Must stay below the fixture, since members are initialised in declaration order and this one
    // is built from it.
    SceneServices services = fixture.services();
};

TEST_F(WindowSceneTests, ANewSceneShowsANewChat) {
    auto scene = make(std::nullopt, true);
    EXPECT_EQ(scene->navigation().section(), Section::chat);
    EXPECT_EQ(scene->navigation().page(), Page::home());
    EXPECT_EQ(scene->navigation().overlay(), std::nullopt);
    EXPECT_TRUE(scene->sidebar().collapsed());
    EXPECT_EQ(scene->title(), "New chat");
    WindowPlace expected;
    // Even a scene that never showed a canvas has a canvas route, the library's home. The routes
    // are compared as text, so key order and spacing count.
    expected.canvasRoute = R"({"tab":"library","view":"home"})";
    EXPECT_EQ(scene->place(), expected);
}

TEST_F(WindowSceneTests, AppliesAStoredPlace) {
    struct Case {
        WindowPlace place;
        Section section;
        Page page;
    };
    WindowPlace recording = place(WindowPlace::Section::recordings);
    recording.recording = kRecordingText;
    // Keeps the recording's identifier as well, to show that the recorder flag wins when a place
    // carries both.
    WindowPlace recorder = recording;
    recorder.recorder = true;
    WindowPlace notUUID = recording;
    // An identifier that does not parse costs the page but not the section: the scene opens the
    // home page of recordings.
    notUUID.recording = "not a uuid";
    const Case cases[] = {
        {recording, Section::recordings,
         Page::recordingPage(kSceneRecording, MainNavigation::RecordingTab::transcript)},
        {recorder, Section::recordings, Page::recorder()},
        {notUUID, Section::recordings, Page::home()},
        {place(WindowPlace::Section::activity), Section::activity, Page::home()},
    };
    for (const Case& c : cases) {
        auto scene = make(c.place);
        EXPECT_EQ(scene->navigation().section(), c.section);
        EXPECT_EQ(scene->navigation().page(), c.page);
    }

    WindowPlace chat;
    chat.chat = "session-1";
    auto scene = make(chat);
    EXPECT_EQ(scene->chat().sessionID(), "session-1");
    EXPECT_EQ(scene->place().chat, "session-1");

    // The section becomes a filter status in this window's sidebar, while the stored filter has
    // status "all", so the deleted view does not carry over to whatever reads the store next.
    auto deleted = make(place(WindowPlace::Section::recentlyDeleted));
    EXPECT_EQ(deleted->sidebar().filter().status, LibraryFilter::Status::recentlyDeleted);
    const auto storedFilter = fixture.defaults->data(SidebarState::filterKey);
    // Asserts rather than expects, because the next line dereferences the optional.
    ASSERT_TRUE(storedFilter.has_value());
    const auto decoded = LibraryFilter::decode(*storedFilter);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->status, LibraryFilter::Status::all);
}

TEST_F(WindowSceneTests, PlaceReadsTheModels) {
    WindowPlace canvas = place(WindowPlace::Section::canvas);
    // The canvas field stays unset here, yet the scene reports "cv-1": the identifier comes from
    // the route.
    canvas.canvasRoute = R"({"canvasId":"cv-1","view":"canvas"})";
    auto scene = make(canvas);
    EXPECT_EQ(scene->place().canvas, "cv-1");
    EXPECT_EQ(scene->place().canvasRoute, canvas.canvasRoute);

    // Parsed from lower case to show that the place's spelling comes from the UUID and not from
    // the text it was read from.
    scene->navigation().open(Page::recordingPage(*UUID::parse("5d3c1b2a-0000-4000-8000-00000000abcd"),
                                                 MainNavigation::RecordingTab::actions));
    EXPECT_EQ(scene->place().recording, kRecordingText);  // written in upper case
    EXPECT_FALSE(scene->place().recorder);
    // The recorder takes the recording page's place, so the flag and the identifier swap: one is
    // set, the other empty.
    scene->navigation().open(Page::recorder());
    EXPECT_TRUE(scene->place().recorder);
    EXPECT_EQ(scene->place().recording, std::nullopt);
}

TEST_F(WindowSceneTests, TitlesFollowTheSection) {
    // Both lookups know a single identifier and return nothing for the rest, which lets the test
    // reach the fallback titles too.
    services.recordingTitle = [](const UUID& id) -> std::optional<std::string> {
        if (id == kSceneRecording) return "Standup";
        return std::nullopt;
    };
    services.canvasTitle = [](const std::string& id) -> std::optional<std::string> {
        if (id == "cv-1") return "Roadmap";
        return std::nullopt;
    };
    auto scene = make(std::nullopt);
    MainNavigation& nav = scene->navigation();

    // Without a session the thread's own title is ignored; the same call with "s1" below makes it
    // the window's title.
    chatOf(*scene).setThread(std::nullopt, "Draft title");
    EXPECT_EQ(scene->title(), "New chat");
    chatOf(*scene).setThread("s1", "About the launch");
    EXPECT_EQ(scene->title(), "About the launch");

    nav.open(Page::recordingPage(kSceneRecording, MainNavigation::RecordingTab::transcript));
    EXPECT_EQ(scene->title(), "Standup");
    // A random identifier has no title in the lookup, so the title falls back to the section's
    // name.
    nav.open(Page::recordingPage(UUID::random(), MainNavigation::RecordingTab::transcript));
    EXPECT_EQ(scene->title(), "Recordings");
    nav.open(Page::recorder());
    EXPECT_EQ(scene->title(), "Recordings");

    nav.openCanvas("cv-1");
    EXPECT_EQ(scene->title(), "Roadmap");
    nav.openCanvas("cv-2");
    EXPECT_EQ(scene->title(), "Canvas");
    nav.openCanvas(std::nullopt);
    EXPECT_EQ(scene->title(), "Canvas");

    nav.show(Section::recentlyDeleted);
    EXPECT_EQ(scene->title(), "Recently deleted");
    nav.show(Section::discover);
    EXPECT_EQ(scene->title(), "Discover");
    nav.show(Section::activity);
    EXPECT_EQ(scene->title(), "Activity");
}

// Each change is told at once (the window's title follows it), the place only once the models are quiet.
TEST_F(WindowSceneTests, TellsEachChangeAtOnceAndItsPlaceOnceTheModelsAreQuietFor300ms) {
    auto scene = make(std::nullopt);
    const UUID id = scene->id();
    // References, so the checks below see entries added after this point.
    auto& reports = fixture.host.placesChanged;
    auto& shown = fixture.host.shownChanges;

    scene->navigation().setSection(Section::discover);
    EXPECT_EQ(shown, std::vector<UUID>{id});
    EXPECT_EQ(scene->title(), "Discover");
    // The changes come at 0, 200 and 400 ms, and each restarts the wait. Nothing is reported at
    // 300 or 699 ms; the single report comes at 700 ms, 300 ms after the last change.
    fixture.loop.advance(200ms);
    chatOf(*scene).setThread("s1", "Title");
    EXPECT_EQ(shown.size(), 2u);
    fixture.loop.advance(200ms);
    scene->sidebar().setCollapsed(true);
    EXPECT_EQ(shown.size(), 3u);
    fixture.loop.advance(299ms);
    EXPECT_TRUE(reports.empty());
    fixture.loop.advance(1ms);
    EXPECT_EQ(reports, std::vector<UUID>{id});
    EXPECT_EQ(shown.size(), 3u);  // the place report tells nothing more

    // A canvas change leads to a place report just as the navigation, chat and sidebar changes
    // did.
    scene->canvas().showCanvas({{"view", "new"}});
    fixture.loop.advance(300ms);
    EXPECT_EQ(reports.size(), 2u);

    scene->stopWatching();  // the window closed
    const std::size_t told = shown.size();
    scene->navigation().setSection(Section::chat);
    fixture.loop.advance(1s);
    EXPECT_EQ(reports.size(), 2u);
    EXPECT_EQ(shown.size(), told);

    // Drops the scene while its report is still waiting; the second that follows must not bring a
    // report for it.
    auto gone = make(std::nullopt);
    gone->navigation().setSection(Section::activity);
    gone.reset();
    fixture.loop.advance(1s);
    EXPECT_EQ(reports.size(), 2u);
}

TEST_F(WindowSceneTests, SidebarFilterIsStoredWithoutRecentlyDeleted) {
    {
        SidebarState sidebar(*fixture.defaults);
        EXPECT_EQ(sidebar.filter(), LibraryFilter{});
        LibraryFilter filter;
        filter.kinds = LibraryFilter::Kinds::recordings;
        filter.withFolder = true;
        filter.status = LibraryFilter::Status::recentlyDeleted;
        filter.sorting = LibraryFilter::Sorting::title;
        sidebar.setFilter(filter);
        EXPECT_FALSE(fixture.defaults->contains(SidebarState::filterKey));  // setting does not store
        // Saving writes status "all" but leaves the filter in memory on recently deleted, so the
        // open window keeps its view.
        sidebar.saveFilter();
        EXPECT_EQ(sidebar.filter().status, LibraryFilter::Status::recentlyDeleted);
    }
    const std::optional<Bytes> stored = fixture.defaults->data(SidebarState::filterKey);
    ASSERT_TRUE(stored.has_value());
    // Compares the exact bytes, so renaming or reordering a key in the encoder fails here.
    EXPECT_EQ(std::string(stored->begin(), stored->end()),
              R"({"kinds":"recordings","publishedOnly":false,"withFolder":true,"status":"all","activity":"all",)"
              R"("grouping":"date","sorting":"title"})");
    SidebarState next(*fixture.defaults);
    EXPECT_EQ(next.filter().kinds, LibraryFilter::Kinds::recordings);
    EXPECT_EQ(next.filter().sorting, LibraryFilter::Sorting::title);
}

TEST_F(WindowSceneTests, UnreadableStoredFiltersGiveTheDefault) {
    // In order: a missing grouping, an unknown kind, a number where a boolean belongs, an array
    // instead of an object, and cut-off JSON. One bad field discards the whole filter, so the
    // readable "chats" or "title" is not kept either.
    const char* cases[] = {
        R"({"kinds":"chats","publishedOnly":false,"withFolder":false,"status":"all","activity":"all","sorting":"title"})",
        R"({"kinds":"everything","publishedOnly":false,"withFolder":false,"status":"all","activity":"all","grouping":"date","sorting":"title"})",
        R"({"kinds":"chats","publishedOnly":0,"withFolder":false,"status":"all","activity":"all","grouping":"date","sorting":"title"})",
        "[]",
        "{",
    };
    for (const char* stored : cases) {
        fixture.defaults->set(SidebarState::filterKey, toBytes(stored));
        EXPECT_EQ(SidebarState(*fixture.defaults).filter(), LibraryFilter{}) << stored;
    }
    // An unknown key is tolerated, unlike a missing one. The stored recently deleted status is
    // dropped on reading while the other fields survive, which is why the expected filter leaves
    // its status at the default.
    fixture.defaults->set(
        SidebarState::filterKey,
        toBytes(R"({"kinds":"chats","publishedOnly":true,"withFolder":false,"status":"recentlyDeleted",)"
                R"("activity":"week","grouping":"none","sorting":"created","extra":1})"));
    LibraryFilter expected;
    expected.kinds = LibraryFilter::Kinds::chats;
    expected.publishedOnly = true;
    expected.activity = LibraryFilter::Activity::week;
    expected.grouping = LibraryFilter::Grouping::none;
    expected.sorting = LibraryFilter::Sorting::created;
    EXPECT_EQ(SidebarState(*fixture.defaults).filter(), expected);
}

}  // namespace
}  // namespace orvan
