/*
 * Checks the router against a real scene whose fixture host records each request to bring a window
 * forward, and once as a bare router. The counts of those requests separate operations from direct
 * setters, while the stored defaults show what a later launch would read.
 */
#include "windows/scene/MainNavigation.h"

#include <gtest/gtest.h>

#include "tests/support/windows/SceneTesting.h"
#include "windows/scene/SidebarState.h"
#include "windows/scene/WindowModels.h"

namespace orvan {
namespace {

using Section = MainNavigation::Section;
using Page = MainNavigation::Page;
using Overlay = MainNavigation::Overlay;

const UUID kRecording = *UUID::parse("5D3C1B2A-0000-4000-8000-00000000ABCD");

class MainNavigationTests : public ::testing::Test {
protected:
    // Declaration order matters: the scene is made from the fixture's services and nav refers into
    // the scene. Destruction runs the other way, so the scene member is released before the
    // fixture.
    testing::SceneFixture fixture;
    std::shared_ptr<WindowScene> scene = WindowScene::make(UUID::random(), std::nullopt, false, fixture.services());
    MainNavigation& nav = scene->navigation();
};

TEST_F(MainNavigationTests, OperationsMoveTheWindowAndBringItForward) {
    nav.present(Overlay::share(kRecording));
    EXPECT_EQ(nav.section(), Section::recordings);
    // present() leaves the page alone, so it is still the default one, home.
    EXPECT_EQ(nav.page(), Page::home());
    EXPECT_EQ(nav.overlay(), Overlay::share(kRecording));

    nav.open(Page::recordingPage(kRecording, MainNavigation::RecordingTab::actions));  // keeps the dialog
    EXPECT_EQ(nav.overlay(), Overlay::share(kRecording));
    EXPECT_EQ(nav.page(), Page::recordingPage(kRecording, MainNavigation::RecordingTab::actions));

    nav.showActivity();
    EXPECT_EQ(nav.section(), Section::activity);
    EXPECT_EQ(nav.overlay(), std::nullopt);
    nav.showDiscover();
    EXPECT_EQ(nav.section(), Section::discover);
    // One request each for present, open, showActivity and showDiscover makes four.
    EXPECT_EQ(fixture.host.broughtForward.size(), 4u);

    nav.setSection(Section::chat);  // a direct change brings nothing forward
    EXPECT_EQ(fixture.host.broughtForward.size(), 4u);
}

TEST_F(MainNavigationTests, RecentlyDeletedSetsTheFilterButStoresStatusAll) {
    nav.present(Overlay::importAudio());
    nav.showRecentlyDeleted();
    EXPECT_EQ(nav.section(), Section::recentlyDeleted);
    EXPECT_EQ(nav.overlay(), std::nullopt);
    EXPECT_EQ(scene->sidebar().filter().status, LibraryFilter::Status::recentlyDeleted);
    // The live filter and the stored one differ on purpose: this window lists deleted recordings,
    // while a sidebar that reads the stored filter starts with all.
    EXPECT_EQ(LibraryFilter::decode(*fixture.defaults->data(SidebarState::filterKey))->status,
              LibraryFilter::Status::all);
}

TEST_F(MainNavigationTests, OpenCanvasAsksForTheCanvasOrTheLibraryHome) {
    nav.present(Overlay::recoverUploads());
    nav.openCanvas(std::nullopt);
    EXPECT_EQ(nav.overlay(), std::nullopt);
    // The router does not set this section itself; it follows from the canvas model's
    // showCanvas().
    EXPECT_EQ(nav.section(), Section::canvas);
    // The text has its keys in sorted order, so "tab" comes before "view" although the router
    // names "view" first.
    EXPECT_EQ(scene->canvas().routeText(), R"({"tab":"library","view":"home"})");
    EXPECT_EQ(scene->canvas().canvasID(), std::nullopt);

    nav.openCanvas("cv-7");
    EXPECT_EQ(scene->canvas().routeText(), R"({"canvasId":"cv-7","view":"canvas"})");
    EXPECT_EQ(scene->canvas().canvasID(), "cv-7");
    EXPECT_EQ(fixture.defaults->string(fixture.services().canvasRouteKey), R"({"canvasId":"cv-7","view":"canvas"})");
    EXPECT_EQ(fixture.host.broughtForward.size(), 3u);  // present, then each canvas
}

// With no scene set, the weak pointer locks to null. Sections, pages and overlays must still
// change, and only the steps that need a scene are skipped.
TEST(MainNavigationAloneTests, ARouterWithoutSceneBringsNothingForward) {
    MainNavigation nav;
    nav.open(Page::recorder());
    EXPECT_EQ(nav.section(), Section::recordings);
    EXPECT_EQ(nav.page(), Page::recorder());
    nav.present(Overlay::newRecording(true));
    nav.openCanvas("cv");
    EXPECT_EQ(nav.overlay(), std::nullopt);
    EXPECT_EQ(nav.section(), Section::recordings);  // no canvas to select it
    nav.showRecentlyDeleted();
    EXPECT_EQ(nav.section(), Section::recentlyDeleted);
}

}  // namespace
}  // namespace orvan
