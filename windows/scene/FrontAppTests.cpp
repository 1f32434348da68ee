#include "windows/scene/FrontApp.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempTree.h"
#include "windows/scene/FrontAppX11Source.h"

namespace orvan {
namespace {

class FakeActivationSource : public ActivationSource {
public:
    void watch(Handler h) override {
        ++watches;
        handler = std::move(h);
    }
    void watchWindows(WindowsHandler h) override { windows = std::move(h); }
    int watches = 0;
    Handler handler;
    WindowsHandler windows;
};

constexpr std::int64_t ownPid = 4242;

TEST(FrontApp, RemembersTheLastOtherApplicationOnTheMainLoop) {
    ManualClock clock;
    RunLoop loop(clock);
    FakeActivationSource source;
    FrontApp front(source, ownPid, loop);
    front.start();
    front.start();
    EXPECT_EQ(source.watches, 1);

    source.handler(RunningApplication{100, "firefox", 7});
    EXPECT_EQ(front.last(), std::nullopt);  // set by a task on the main loop, not inside the notification
    loop.runUntilIdle();
    EXPECT_EQ(front.last(), (RunningApplication{100, "firefox", 7}));

    // This process itself and activations without an application change nothing.
    source.handler(RunningApplication{ownPid, "orvan", 9});
    source.handler(std::nullopt);
    loop.runUntilIdle();
    EXPECT_EQ(front.last()->name, "firefox");

    source.handler(RunningApplication{200, "kate", 11});
    loop.runUntilIdle();
    EXPECT_EQ(front.last()->processID, 200);
}

TEST(FrontApp, ForgetsTheLastApplicationOnceItsWindowClosed) {
    ManualClock clock;
    RunLoop loop(clock);
    FakeActivationSource source;
    FrontApp front(source, ownPid, loop);
    int closings = 0;
    auto watch = front.windowsClosed().observe([&] { ++closings; });
    front.start();
    source.handler(RunningApplication{100, "mousepad", 7});
    loop.runUntilIdle();
    EXPECT_FALSE(front.closed(7));  // no list yet: nothing counts as closed

    // Windows that come and go beside it leave it alone; the closing is told.
    source.windows({9, 7, 8});
    loop.runUntilIdle();
    EXPECT_EQ(closings, 0);
    source.windows({7, 9});
    loop.runUntilIdle();
    EXPECT_EQ(closings, 1);
    EXPECT_TRUE(front.closed(8));
    EXPECT_FALSE(front.closed(7));
    EXPECT_EQ(front.last()->processID, 100);

    source.windows({9});
    loop.runUntilIdle();
    EXPECT_EQ(closings, 2);
    EXPECT_TRUE(front.closed(7));
    EXPECT_EQ(front.last(), std::nullopt);
}

// A window in a test: counts what the raise does to it.
class FakeWindow : public RaisableWindow {
public:
    bool exists() const override { return alive; }
    bool isVisible() const override { return visible; }
    bool isMinimized() const override { return minimized; }
    void restoreFromMinimized() override {
        steps.push_back("restore");
        minimized = false;
    }
    void makeKeyAndOrderFront() override {
        steps.push_back("front");
        visible = true;
    }
    void activateApplication() override { steps.push_back("activate"); }

    bool alive = true;
    bool visible = false;
    bool minimized = false;
    std::vector<std::string> steps;
};

TEST(BringWindowToFront, RestoresThenPlacesThenRaisesAndRaisesAgainAfterTheEvent) {
    ManualClock clock;
    RunLoop loop(clock);
    auto window = std::make_shared<FakeWindow>();
    window->minimized = true;
    bringWindowToFront(
        window, [&] { window->steps.push_back(window->minimized ? "place-minimized" : "place"); }, loop);
    EXPECT_EQ(window->steps, (std::vector<std::string>{"restore", "place", "front", "activate"}));
    loop.runUntilIdle();
    EXPECT_EQ(window->steps, (std::vector<std::string>{"restore", "place", "front", "activate", "front", "activate"}));
}

TEST(BringWindowToFront, OnlyTheLatestRaiseMakesTheSecondPass) {
    ManualClock clock;
    RunLoop loop(clock);
    auto first = std::make_shared<FakeWindow>();
    auto second = std::make_shared<FakeWindow>();
    bringWindowToFront(first, {}, loop);
    bringWindowToFront(second, {}, loop);
    loop.runUntilIdle();
    EXPECT_EQ(first->steps.size(), 2u);
    EXPECT_EQ(second->steps.size(), 4u);

    // A window hidden or gone before the second pass is left alone.
    auto hidden = std::make_shared<FakeWindow>();
    bringWindowToFront(hidden, {}, loop);
    hidden->visible = false;
    loop.runUntilIdle();
    EXPECT_EQ(hidden->steps.size(), 2u);
    auto gone = std::make_shared<FakeWindow>();
    bringWindowToFront(gone, {}, loop);
    gone->alive = false;
    loop.runUntilIdle();
    EXPECT_EQ(gone->steps.size(), 2u);
}

// A private X server, and a client that plays the window manager: it maps windows that name a process and
// sets the root window's active-window property, as an EWMH window manager does.
class X11Desktop {
public:
    X11Desktop() {
        display_ = server_.display();
        if (display_.empty()) return;
        connection_ = xcb_connect(display_.c_str(), nullptr);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        active_ = atom("_NET_ACTIVE_WINDOW");
        pid_ = atom("_NET_WM_PID");
        clients_ = atom("_NET_CLIENT_LIST");
    }
    ~X11Desktop() {
        if (connection_ != nullptr) xcb_disconnect(connection_);
    }
    const std::string& display() const { return display_; }

    xcb_window_t window(std::optional<std::uint32_t> pid, std::string_view wmClass) {
        const xcb_window_t id = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, id, root_, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        if (pid) xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, id, pid_, XCB_ATOM_CARDINAL, 32, 1, &*pid);
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(wmClass.size()), wmClass.data());
        xcb_flush(connection_);
        return id;
    }
    void activate(xcb_window_t window) {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, root_, active_, XCB_ATOM_WINDOW, 32, 1, &window);
        xcb_flush(connection_);
    }
    // The windows the window manager manages.
    void list(const std::vector<xcb_window_t>& windows) {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, root_, clients_, XCB_ATOM_WINDOW, 32,
                            static_cast<std::uint32_t>(windows.size()), windows.data());
        xcb_flush(connection_);
    }

private:
    xcb_atom_t atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply->atom;
        std::free(reply);
        return a;
    }

    testing::PrivateXServer server_;
    std::string display_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_atom_t active_ = 0;
    xcb_atom_t pid_ = 0;
    xcb_atom_t clients_ = 0;
};

TEST(FrontAppX11Source, FollowsTheWindowManagersActiveWindow) {
    if (!testing::PrivateXServer::available()) GTEST_SKIP() << "Xvfb is not installed";
    X11Desktop desktop;
    ASSERT_FALSE(desktop.display().empty());
    // Applications are named as their desktop entries name them.
    testing::TempTree entries;
    entries.write("applications/org.kde.kate.desktop",
                  "[Desktop Entry]\nType=Application\nName=Kate Editor\nExec=kate\nStartupWMClass=kate\n");
    entries.write("applications/debian-xterm.desktop",
                  "[Desktop Entry]\nType=Application\nName=XTerm\nExec=xterm\nCategories=System;TerminalEmulator;\n");
    testing::ScopedEnv dataHome("XDG_DATA_HOME", entries.root().c_str());
    testing::ScopedEnv dataDirs("XDG_DATA_DIRS", (entries / "none").c_str());

    RunLoop loop(systemClock());
    auto source =
        FrontAppX11Source::connect(desktop.display(), [&loop](std::function<void()> fn) { loop.post(std::move(fn)); });
    ASSERT_NE(source, nullptr);
    FrontApp front(*source, ownPid, loop);
    front.start();

    // Waits (on the loop, with a generous limit in case nothing comes) until `done` holds.
    auto runUntil = [&loop](const std::function<bool()>& done) {
        bool expired = false;
        const TimerId limit = loop.postAfter(std::chrono::seconds(10), [&expired] { expired = true; });
        loop.driveWhile([&] { return !done() && !expired; });
        loop.cancel(limit);
        return done();
    };

    // The source's watch of the root window is set up on its own connection: until it is, a change passes
    // unseen, so the first window is made active again until the tracker has seen it.
    const xcb_window_t editor = desktop.window(31337, std::string_view("kate\0Kate\0", 10));
    bool seen = false;
    for (int attempt = 0; attempt < 20 && !seen; ++attempt) {
        desktop.activate(editor);
        bool waited = false;
        const TimerId pause = loop.postAfter(std::chrono::milliseconds(500), [&waited] { waited = true; });
        loop.driveWhile([&] { return !front.last().has_value() && !waited; });
        loop.cancel(pause);
        seen = front.last().has_value();
    }
    ASSERT_TRUE(seen);
    EXPECT_EQ(front.last(), (RunningApplication{31337, "Kate Editor", editor}));

    // A window that names no process is the X client's process (here the test's own, not the tracker's); a
    // terminal's entry says it is one.
    const xcb_window_t old = desktop.window(std::nullopt, std::string_view("xterm\0XTerm\0", 12));
    desktop.activate(old);
    ASSERT_TRUE(runUntil([&] { return front.last()->window == old; }));
    EXPECT_EQ(front.last(), (RunningApplication{::getpid(), "XTerm", old, true}));

    // A window of this process, then another program: only the last counts.
    desktop.activate(desktop.window(static_cast<std::uint32_t>(ownPid), std::string_view("orvan\0Orvan\0", 12)));
    const xcb_window_t browser = desktop.window(777, std::string_view("navigator\0firefox\0", 18));
    desktop.activate(browser);
    ASSERT_TRUE(runUntil([&] { return front.last()->processID == 777; }));
    EXPECT_EQ(front.last(), (RunningApplication{777, "firefox", browser}));

    // The browser's window closes: the window manager lists the others only.
    desktop.list({editor, old, browser});
    ASSERT_TRUE(runUntil([&] { return front.closed(browser + 1); }));
    EXPECT_FALSE(front.closed(browser));
    desktop.list({editor, old});
    ASSERT_TRUE(runUntil([&] { return front.closed(browser); }));
    EXPECT_EQ(front.last(), std::nullopt);
}

}  // namespace
}  // namespace orvan
