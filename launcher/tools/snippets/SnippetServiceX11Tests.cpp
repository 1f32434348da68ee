#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/async/RunLoop.h"
#include "launcher/tools/snippets/SnippetService.h"
#include "os/defaults/UserDefaults.h"
#include "os/hotkeys/XcbKeyActivity.h"
#include "os/hotkeys/XcbTextTyping.h"
#include "os/log/LogCapture.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/X11TestDesktop.h"
#include "tests/support/X11TextField.h"
#include "tests/support/X11Typist.h"

namespace orvan {
namespace {

// The display's typing, with every answer it gave.
class AnsweredTyping final : public TextTyping {
public:
    explicit AnsweredTyping(TextTyping& typing) : typing_(typing) {}
    std::vector<TypingResult> results;

    KeyFocus focus() override { return typing_.focus(); }
    void type(TypingPlan plan, std::function<void(TypingResult)> done) override {
        typing_.type(std::move(plan), [this, done = std::move(done)](TypingResult result) {
            results.push_back(result);
            done(result);
        });
    }
    bool typesWith(std::uint32_t keycode) const override { return typing_.typesWith(keycode); }

private:
    TextTyping& typing_;
};

// The service on a private X server, with the snippet "ty", and what the keys typed there (BackSpace as "<BS>").
struct Display {
    testing::PrivateXServer x;
    testing::MainQueue main;
    std::unique_ptr<XcbKeyActivity> keys;
    std::unique_ptr<XcbTextTyping> xcbTyping;
    std::unique_ptr<AnsweredTyping> typing;
    ManualClock clock;
    RunLoop loop{clock};
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    std::unique_ptr<SnippetService> service;
    std::vector<std::string> seen;
    KeyActivitySource::Watch watch;

    void start() {
        auto post = [this](std::function<void()> fn) { main.post(std::move(fn)); };
        keys = XcbKeyActivity::connect(x.display(), post);
        xcbTyping = XcbTextTyping::connect(x.display(), post);
        ASSERT_NE(keys, nullptr);
        ASSERT_NE(xcbTyping, nullptr);
        typing = std::make_unique<AnsweredTyping>(*xcbTyping);
        defaults->set(snippets::storeKey,
                      *snippets::encode({TextSnippet{UUID::random(), "ty", "thanks \xE2\x82\xAC", true}}));
        service = std::make_unique<SnippetService>(
            SnippetService::Options{.loop = loop,
                                    .clock = clock,
                                    .defaults = *defaults,
                                    .connect =
                                        [this] {
                                            return SnippetDesktop{keys.get(), typing.get(), {}};
                                        },
                                    .ownWindowActive = [] { return false; }});
        service->setAccessGranted(true);
        service->start();
        ASSERT_TRUE(service->running());
        watch = keys->watch([this](const KeyActivity& a) {
            if (a.kind != KeyActivity::Kind::keyDown) return;
            seen.push_back(a.keysym == 0xff08 ? "<BS>" : a.text);
        });
    }
    ~Display() {
        service.reset();
        loop.runUntilIdle();
    }
};

const std::vector<std::string> kExpanded{"t", "y", "<BS>", "<BS>", "t", "h", "a", "n", "k", "s", " ", "\xE2\x82\xAC"};

// A person types a keyword on an X server; the service deletes it and types the text in its place.
TEST(SnippetServiceX11Test, AKeywordTypedOnTheDisplayIsReplaced) {
    if (!testing::PrivateXServer::available()) GTEST_SKIP() << "Xvfb is not installed";
    Display d;
    ASSERT_NO_FATAL_FAILURE(d.start());
    testing::Typist typist(d.x.display());
    typist.press({}, 't');
    typist.press({}, 'y');
    ASSERT_TRUE(d.main.runUntil([&] { return d.seen.size() >= kExpanded.size(); }));
    EXPECT_EQ(d.seen, kExpanded);
}

// While another program holds the keyboard (a password prompt, a screen locker) the keys it gets are seen, but a
// keyword among them is left as typed: the typing's probe finds the keyboard held.
TEST(SnippetServiceX11Test, NothingIsTypedWhileAnotherProgramHoldsTheKeyboard) {
    if (!testing::PrivateXServer::available()) GTEST_SKIP() << "Xvfb is not installed";
    Display d;
    ASSERT_NO_FATAL_FAILURE(d.start());
    xcb_connection_t* locker = xcb_connect(d.x.display().c_str(), nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(locker)).data->root;
    std::free(xcb_grab_keyboard_reply(
        locker, xcb_grab_keyboard(locker, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr));
    testing::Typist typist(d.x.display());
    typist.press({}, 't');
    typist.press({}, 'y');
    ASSERT_TRUE(d.main.runUntil([&] { return !d.typing->results.empty(); }));
    EXPECT_EQ(d.typing->results, std::vector<TypingResult>{TypingResult::keyboardHeld});
    // Once the keyboard is free again, a keyword typed anew is replaced, and only it.
    xcb_disconnect(locker);
    d.seen.clear();
    typist.press({}, 't');
    typist.press({}, 'y');
    ASSERT_TRUE(d.main.runUntil([&] { return d.seen.size() >= kExpanded.size(); }));
    EXPECT_EQ(d.seen, kExpanded);
}

// The service on a desktop with a window manager and an editor's field that has the focus, on the loop of the
// real clock: the person types at their own pace on another thread while the expansion runs.
struct Desk {
    testing::X11TestDesktop desktop;
    RunLoop loop{systemClock()};
    std::unique_ptr<XcbKeyActivity> keys;
    std::unique_ptr<XcbTextTyping> xcbTyping;
    std::unique_ptr<AnsweredTyping> typing;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    std::unique_ptr<testing::X11TextField> editor;
    // The field's kind is told a while after it is asked, as the accessibility bus answers.
    struct SlowFields final : FocusedFieldReader {
        RunLoop* loop = nullptr;
        void read(std::uint64_t, std::function<void(FocusedField)> done) override {
            loop->postAfter(std::chrono::milliseconds(40), [done = std::move(done)] { done(FocusedField::ordinary); });
        }
    } fields;
    std::unique_ptr<SnippetService> service;

    void start(const std::string& text, std::chrono::milliseconds perKey = {}) {
        ASSERT_TRUE(desktop.ready());
        auto post = [this](std::function<void()> fn) { loop.post(std::move(fn)); };
        keys = XcbKeyActivity::connect(desktop.display(), post);
        xcbTyping = XcbTextTyping::connect(desktop.display(), post);
        ASSERT_NE(keys, nullptr);
        ASSERT_NE(xcbTyping, nullptr);
        typing = std::make_unique<AnsweredTyping>(*xcbTyping);
        fields.loop = &loop;
        editor =
            std::make_unique<testing::X11TextField>(desktop.display(), testing::X11TextField::Spec{.perKey = perKey});
        editor->show(false);
        ASSERT_TRUE(testing::X11TestDesktop::waitFor([&] { return desktop.activeWindow() == editor->window(); }));
        defaults->set(snippets::storeKey, *snippets::encode({TextSnippet{UUID::random(), ";ad", text, true}}));
        service = std::make_unique<SnippetService>(
            SnippetService::Options{.loop = loop,
                                    .clock = systemClock(),
                                    .defaults = *defaults,
                                    .connect =
                                        [this] {
                                            return SnippetDesktop{keys.get(), typing.get(), {}, &fields};
                                        },
                                    .ownWindowActive = [] { return false; }});
        service->setAccessGranted(true);
        service->start();
        ASSERT_TRUE(service->running());
    }
    // Runs the loop until `done` holds or `limit` has passed.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        loop.postAfter(limit, [] {});
        loop.driveWhile([&] { return !done() && std::chrono::steady_clock::now() < until; });
        return done();
    }
    ~Desk() {
        service.reset();
        loop.runUntilIdle();
    }
};

// Types `keys` one by one with `pause` between them (a line break as Return), on a thread of its own.
std::thread typeAway(const std::string& display, std::string keys, std::chrono::milliseconds pause,
                     std::atomic<bool>& done) {
    return std::thread([display, keys = std::move(keys), pause, &done] {
        testing::Typist typist(display);
        for (const char c : keys) {
            typist.press({}, c == '\n' ? 0xff0du : static_cast<xcb_keysym_t>(static_cast<unsigned char>(c)));
            std::this_thread::sleep_for(pause);
        }
        done = true;
    });
}

const std::string kAddress = "221B Baker Street, London NW1 6XE";

// Keys typed before, after and while an expansion runs, at a person's pace and at a program's: the BackSpaces take
// the keyword's characters only, and the keys typed meanwhile, a line break and a second keyword among them, follow
// the snippet's text in their order.
TEST(SnippetServiceX11Test, TheKeysAroundAnExpansionKeepTheirPlace) {
    if (!testing::X11TestDesktop::available()) GTEST_SKIP() << "Xvfb or openbox is not installed";
    struct Case {
        std::string typed;
        std::string field;
    };
    const std::vector<Case> cases{
        {";ad", kAddress},
        {"ab;ad y", "ab" + kAddress + " y"},
        {"hello ;ad more", "hello " + kAddress + " more"},
        {"ab;ad yz", "ab" + kAddress + " yz"},
        {";ad\nx;ad y", kAddress + "\nx" + kAddress + " y"},
    };
    for (const int ms : {150, 30, 1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE("typing \"" + c.typed + "\" at " + std::to_string(ms) + " ms a key");
            Desk d;
            ASSERT_NO_FATAL_FAILURE(d.start(kAddress));
            std::atomic<bool> typed{false};
            std::thread person = typeAway(d.desktop.display(), c.typed, std::chrono::milliseconds(ms), typed);
            d.runUntil([&] { return typed && d.editor->text() == c.field; }, std::chrono::seconds(6));
            person.join();
            // Nothing comes late either.
            d.runUntil([] { return false; }, std::chrono::milliseconds(400));
            EXPECT_EQ(d.editor->text(), c.field);
            EXPECT_EQ(d.editor->caret(), c.field.size());
        }
    }
}

// A long snippet with more characters than the keyboard has spare key codes, into a busy editor that reads each key
// a while after it came, with the person typing on while it runs: the snippet's text comes out exact, the person's
// keys after it in their order.
TEST(SnippetServiceX11Test, ALongSnippetIntoABusyEditorComesOutExact) {
    if (!testing::X11TestDesktop::available()) GTEST_SKIP() << "Xvfb or openbox is not installed";
    std::string text;
    while (text.size() < 330)
        text += "Pack my box with 5 dozen liquor jugs; THE QUICK BROWN FOX (#17) JUMPS OVER 2 LAZY DOGS! ";
    text.resize(330);
    Desk d;
    ASSERT_NO_FATAL_FAILURE(d.start(text, std::chrono::milliseconds(4)));
    std::atomic<bool> typed{false};
    std::thread person = typeAway(d.desktop.display(), ";ad and so on", std::chrono::milliseconds(30), typed);
    const std::string want = text + " and so on";
    d.runUntil([&] { return typed && d.editor->text() == want; }, std::chrono::seconds(20));
    person.join();
    d.runUntil([] { return false; }, std::chrono::milliseconds(400));
    EXPECT_EQ(d.editor->text(), want);
}

// A long snippet's typing stops within a key of the focus moving away while it runs, 20 or 80 ms after the keyword:
// to another window the window manager makes active, or to a popup that takes the keys without becoming the active
// window (an override-redirect menu). The log says where it stopped.
TEST(SnippetServiceX11Test, ALongSnippetStopsWhereTheFocusMoves) {
    if (!testing::X11TestDesktop::available()) GTEST_SKIP() << "Xvfb or openbox is not installed";
    std::string long330;
    while (long330.size() < 330) long330 += "The quick brown fox jumps over the lazy dog. ";
    long330.resize(330);
    for (const bool popup : {false, true}) {
        for (const int ms : {20, 80}) {
            SCOPED_TRACE(std::string(popup ? "a popup" : "another window") + " takes the focus " + std::to_string(ms) +
                         " ms after the keyword");
            ScopedLogCapture log;
            Desk d;
            ASSERT_NO_FATAL_FAILURE(d.start(long330));
            testing::X11TextField other(d.desktop.display(), {.title = "Other", .overrideRedirect = popup, .x = 500});
            if (!popup) {
                other.show(false);  // the window manager gives it the focus, then the editor has it back
                ASSERT_TRUE(
                    testing::X11TestDesktop::waitFor([&] { return d.desktop.activeWindow() == other.window(); }));
                d.desktop.activate(d.editor->window());
                ASSERT_TRUE(
                    testing::X11TestDesktop::waitFor([&] { return d.desktop.activeWindow() == d.editor->window(); }));
            }
            std::atomic<bool> typed{false};
            std::thread person([&] {
                testing::Typist typist(d.desktop.display());
                for (const char c : std::string(";ad")) typist.press({}, static_cast<xcb_keysym_t>(c));
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                if (popup) {
                    other.show(true);
                } else {
                    d.desktop.activate(other.window());
                }
                typed = true;
            });
            d.runUntil([&] { return typed && !d.typing->results.empty(); }, std::chrono::seconds(3));
            person.join();
            d.runUntil([] { return false; }, std::chrono::milliseconds(500));
            // Stopped as it typed, or before it began (the focus moved while the field was read).
            if (d.typing->results.empty()) {
                EXPECT_TRUE(log->containsText("left as typed")) << ::testing::PrintToString(log->messages());
            } else {
                EXPECT_EQ(d.typing->results, std::vector<TypingResult>{TypingResult::focusMoved});
                EXPECT_TRUE(log->containsText("the typing stopped after")) << ::testing::PrintToString(log->messages());
            }
            EXPECT_LE(other.keys(), 1) << other.text();
            EXPECT_LT(d.editor->text().size(), long330.size());
        }
    }
}

}  // namespace
}  // namespace orvan
