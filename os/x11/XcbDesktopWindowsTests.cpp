#include "os/x11/XcbDesktopWindows.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/composite.h>

#include <atomic>
#include <string>

#include "os/x11/SimulatedDesktopWindows.h"
#include "tests/support/X11TestDesktop.h"

namespace orvan {
namespace {

using testing::X11TestDesktop;

TEST(DesktopWindowsTest, PicturesFitTheirBoundsKeepingProportions) {
    EXPECT_EQ(fittedPictureSize(4000, 1000, 420, 400), std::make_pair(420, 105));
    EXPECT_EQ(fittedPictureSize(100, 2000, 420, 400), std::make_pair(20, 400));
    EXPECT_EQ(fittedPictureSize(0, 0, 420, 400), std::make_pair(1, 1));
    EXPECT_EQ(fittedPictureSize(210, 200, 420, 400), std::make_pair(420, 400));
}

// _NET_WM_ICON lists sizes one after another; the icon drawn at a size is the smallest that is large enough,
// else the largest, with its colours premultiplied. What is cut short or absurd ends the list.
TEST(DesktopWindowsTest, AWindowsIconIsTheBestOfTheSizesItOffers) {
    const auto entry = [](std::uint32_t side, std::uint32_t pixel) {
        std::vector<std::uint32_t> value{side, side};
        value.insert(value.end(), std::size_t{side} * side, pixel);
        return value;
    };
    const auto joined = [](std::initializer_list<std::vector<std::uint32_t>> parts) {
        std::vector<std::uint32_t> value;
        for (const auto& part : parts) value.insert(value.end(), part.begin(), part.end());
        return value;
    };
    const auto offered = joined({entry(16, 0xFF000001u), entry(128, 0xFF000002u), entry(64, 0xFF000003u)});
    struct Case {
        std::vector<std::uint32_t> value;
        int size;
        std::optional<int> side;
    };
    const Case cases[] = {
        {offered, 64, 64},
        {offered, 48, 64},
        {offered, 100, 128},
        {offered, 512, 128},
        {offered, 8, 16},
        {{}, 64, std::nullopt},
        {{4, 4, 1, 2}, 64, std::nullopt},                                  // cut short
        {joined({entry(16, 0xFF000001u), {4, 4, 1}}), 64, 16},               // the whole entry before it counts
        {joined({{2000, 2000}, entry(16, 0xFF000001u)}), 64, std::nullopt},  // too large to be an icon
    };
    for (const Case& c : cases) {
        const auto icon = windowIcon(c.value, c.size);
        ASSERT_EQ(icon.has_value(), c.side.has_value()) << c.size;
        if (!icon) continue;
        EXPECT_EQ(icon->width, *c.side);
        EXPECT_EQ(icon->height, *c.side);
        EXPECT_EQ(icon->pixels.size(), static_cast<std::size_t>(*c.side * *c.side));
    }
    // Half-transparent red: premultiplied, as the window pictures are.
    EXPECT_EQ(windowIcon(entry(2, 0x80FF0000u), 2)->pixels.front(), 0x80800000u);
}

TEST(DesktopWindowsTest, AProcessIsActivatedThroughItsFrontmostWindow) {
    SimulatedDesktopWindows windows;
    DesktopState state;
    state.windows = {{.id = 1, .pid = 10}, {.id = 2, .pid = 20}, {.id = 3, .pid = 10}, {.id = 4}};
    windows.setState(state);
    EXPECT_TRUE(activateProcess(windows, 10, 77u));
    EXPECT_FALSE(activateProcess(windows, 99));
    const std::vector<SimulatedDesktopWindows::Request> expected{{1, 77u}};
    EXPECT_EQ(windows.requests(), expected);
    EXPECT_EQ(windows.activeWindow(), 1u);
}

TEST(DesktopWindowsTest, OnScreenMeansThisDesktopOrAllAndNotMinimised) {
    DesktopState state;
    state.currentDesktop = 1;
    EXPECT_TRUE(state.onScreen({.desktop = 1}));
    EXPECT_TRUE(state.onScreen({.desktop = DesktopWindow::allDesktops}));
    EXPECT_TRUE(state.onScreen({}));
    EXPECT_FALSE(state.onScreen({.desktop = 0}));
    EXPECT_FALSE(state.onScreen({.hidden = true, .desktop = 1}));
}

class XcbDesktopWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!X11TestDesktop::available()) GTEST_SKIP() << "Xvfb or openbox is not installed";
        desk = std::make_unique<X11TestDesktop>();
        ASSERT_TRUE(desk->ready()) << "openbox did not take the display";
        windows = XcbDesktopWindows::connect(desk->display());
        ASSERT_NE(windows, nullptr);
    }
    std::unique_ptr<X11TestDesktop> desk;
    std::unique_ptr<XcbDesktopWindows> windows;
};

TEST_F(XcbDesktopWindowsTest, ListsTheManagedWindowsFrontToBackWithWhatTheyAre) {
    const auto editor = desk->open({.title = "Notes — draft", .className = "Editor", .pid = 4242u});
    // No _NET_WM_PID: the X server tells the process of the window's client (this test).
    const auto terminal = desk->open({.title = "Terminal", .className = "Term", .x = 400, .y = 300});
    ASSERT_NE(editor, 0u);
    ASSERT_NE(terminal, 0u);
    windows->requestActive(terminal, std::nullopt);
    ASSERT_TRUE(X11TestDesktop::waitFor([&] { return desk->activeWindow() == terminal; }));

    const DesktopState state = windows->read();
    EXPECT_TRUE(state.managed);
    EXPECT_FALSE(state.compositing);
    ASSERT_EQ(state.windows.size(), 2u);
    const DesktopWindow& front = state.windows[0];
    const DesktopWindow& back = state.windows[1];
    EXPECT_EQ(front.id, terminal);
    EXPECT_EQ(front.pid, static_cast<std::int32_t>(::getpid()));
    EXPECT_EQ(front.className, "Term");
    EXPECT_EQ(back.id, editor);
    EXPECT_EQ(back.pid, 4242);
    EXPECT_EQ(back.title, "Notes — draft");
    EXPECT_EQ(back.className, "Editor");
    EXPECT_EQ(back.type, DesktopWindow::Type::normal);
    EXPECT_FALSE(back.hidden);
    EXPECT_EQ(back.frame.width, 300);
    EXPECT_EQ(back.frame.height, 200);
    EXPECT_TRUE(state.onScreen(back));
}

TEST_F(XcbDesktopWindowsTest, TitlesThatAreHugeOrNotUTF8ComeBackBoundedAndValid) {
    const auto big = desk->open({.title = std::string(100'000, 'a'), .pid = 1u});
    const auto broken = desk->open({.title = "caf\xe9 \xff", .pid = 2u});
    // An older client names its window in Latin-1 only (ICCCM WM_NAME).
    const auto old = desk->open({.title = "", .pid = 3u});
    ASSERT_NE(big, 0u);
    ASSERT_NE(broken, 0u);
    ASSERT_NE(old, 0u);
    xcb_change_property(desk->connection(), XCB_PROP_MODE_REPLACE, old, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 4,
                        "caf\xe9");
    desk->sync();
    const DesktopState state = windows->read();
    ASSERT_NE(state.find(old), nullptr);
    EXPECT_EQ(state.find(old)->title, "caf\xC3\xA9");
    const DesktopWindow* bigWindow = state.find(big);
    const DesktopWindow* brokenWindow = state.find(broken);
    ASSERT_NE(bigWindow, nullptr);
    ASSERT_NE(brokenWindow, nullptr);
    EXPECT_EQ(bigWindow->title, std::string(DesktopWindow::kMaxTitleBytes, 'a'));
    EXPECT_EQ(brokenWindow->title, "caf\xEF\xBF\xBD \xEF\xBF\xBD");
}

TEST_F(XcbDesktopWindowsTest, ActivatesAProcessWindowAndReportsTheChange) {
    const auto first = desk->open({.title = "First", .pid = 100u});
    const auto second = desk->open({.title = "Second", .pid = 200u});
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    std::atomic<int> activeChanges = 0;
    windows->watch([&](DesktopWindows::Change change) {
        if (change == DesktopWindows::Change::activeWindow) ++activeChanges;
    });

    EXPECT_TRUE(activateProcess(*windows, 100));
    EXPECT_TRUE(X11TestDesktop::waitFor([&] { return desk->activeWindow() == first; }));
    EXPECT_TRUE(X11TestDesktop::waitFor([&] { return activeChanges > 0; }));
    // The window manager may clear the active window before it sets the new one: each is a change.
    EXPECT_TRUE(X11TestDesktop::waitFor([&] { return windows->activeWindow() == first; }));
    // The window manager raises it in its own time: the stacking list follows.
    EXPECT_TRUE(X11TestDesktop::waitFor([&] { return windows->read().windows.front().id == first; }));
    EXPECT_FALSE(activateProcess(*windows, 300));

    // A minimised window comes back when mapped and activated.
    desk->minimise(second);
    ASSERT_TRUE(X11TestDesktop::waitFor([&] {
        const auto state = windows->read();
        return state.find(second) != nullptr && state.find(second)->hidden;
    }));
    windows->restore(second);
    windows->requestActive(second, std::nullopt);
    EXPECT_TRUE(X11TestDesktop::waitFor([&] { return desk->activeWindow() == second; }));
    EXPECT_FALSE(windows->read().find(second)->hidden);
    windows->watch(nullptr);
}

// (Openbox gives a window that sets none an icon of its own.)
TEST_F(XcbDesktopWindowsTest, AWindowsOwnIconIsReadFromIt) {
    const auto marked = desk->open({.title = "Marked", .pid = 9u});
    ASSERT_NE(marked, 0u);
    std::vector<std::uint32_t> value{2, 2, 0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u, 3, 3};
    value.insert(value.end(), 9, 0xFFFF0000u);
    xcb_change_property(desk->connection(), XCB_PROP_MODE_REPLACE, marked, desk->atom("_NET_WM_ICON"),
                        XCB_ATOM_CARDINAL, 32, static_cast<std::uint32_t>(value.size()), value.data());
    desk->sync();
    const auto icon = windows->icon(marked, 3);
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(icon->width, 3);
    EXPECT_EQ(icon->pixels.front(), 0xFFFF0000u);
    desk->close(marked);
    EXPECT_EQ(windows->icon(marked, 3), std::nullopt);
}

TEST_F(XcbDesktopWindowsTest, PicturesComeOnlyWhereACompositingManagerKeepsThePixels) {
    const auto window = desk->open({.title = "Red", .pid = 7u, .width = 400, .height = 100, .colour = 0xCC2200});
    ASSERT_NE(window, 0u);
    EXPECT_EQ(windows->picture(window, 420, 400), std::nullopt);

    // The test plays the compositing manager: it owns the selection and keeps every window off screen.
    xcb_connection_t* c = desk->connection();
    const xcb_window_t owner = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, owner, desk->root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(c, owner, desk->atom("_NET_WM_CM_S0"), XCB_CURRENT_TIME);
    xcb_composite_redirect_subwindows(c, desk->root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    desk->sync();
    EXPECT_TRUE(windows->read().compositing);

    // The server fills the window's off-screen pixels once it has drawn the window again after the redirect.
    std::optional<WindowPicture> picture;
    ASSERT_TRUE(X11TestDesktop::waitFor([&] {
        picture = windows->picture(window, 420, 400);
        return picture.has_value();
    }));
    // The frame is a little larger than the window; the proportions stay.
    EXPECT_EQ(picture->width, 420);
    EXPECT_LE(picture->height, 140);
    EXPECT_EQ(picture->pixels.size(), static_cast<std::size_t>(picture->width * picture->height));
    // The window's own colour fills the middle of the frame.
    const std::uint32_t middle =
        picture->pixels[static_cast<std::size_t>(picture->height / 2 * picture->width + picture->width / 2)];
    EXPECT_EQ(middle, 0xFFCC2200u);

    desk->close(window);
    EXPECT_EQ(windows->picture(window, 420, 400), std::nullopt);
}

}  // namespace
}  // namespace orvan
