#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/async/RunLoop.h"
#include "launcher/tools/snippets/SnippetService.h"
#include "os/defaults/UserDefaults.h"
#include "os/hotkeys/XcbKeyActivity.h"
#include "os/hotkeys/XcbTextTyping.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/X11Typist.h"

namespace orvan {
namespace {

// The display's typing, with every answer it gave.
class AnsweredTyping final : public TextTyping {
public:
    explicit AnsweredTyping(TextTyping& typing) : typing_(typing) {}
    std::vector<TypingResult> results;

    std::uint64_t focusedWindow() override { return typing_.focusedWindow(); }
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

}  // namespace
}  // namespace orvan
