#include "os/hotkeys/XcbTextTyping.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "os/hotkeys/XcbKeyActivity.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/X11Typist.h"

namespace orvan {
namespace {

using testing::MainQueue;

// Key codes with no symbol at all.
int spareKeycodes(xcb_connection_t* c) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    auto* reply = xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, count), nullptr);
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(reply);
    int spare = 0;
    for (int i = 0; i < count; ++i) {
        bool empty = true;
        for (int level = 0; level < reply->keysyms_per_keycode; ++level) {
            if (symbols[i * reply->keysyms_per_keycode + level] != 0) empty = false;
        }
        spare += empty ? 1 : 0;
    }
    std::free(reply);
    return spare;
}

// A private X server with the key activity and the typing under test on it; their answers wait on `main`.
struct TypingOnX {
    testing::PrivateXServer x;
    MainQueue main;
    std::function<void(std::function<void()>)> post = [this](std::function<void()> fn) { main.post(std::move(fn)); };
    std::unique_ptr<XcbKeyActivity> activity = XcbKeyActivity::connect(x.display(), post);
    std::unique_ptr<XcbTextTyping> typing = XcbTextTyping::connect(x.display(), post);
};

TEST(XcbTextTypingTest, TypesBackSpacesThenEachCharacterOnASpareKey) {
    if (!testing::PrivateXServer::available()) GTEST_SKIP() << "Xvfb is not installed";
    TypingOnX desk;
    auto& [x, main, post, activity, typing] = desk;
    ASSERT_NE(activity, nullptr);
    ASSERT_NE(typing, nullptr);
    xcb_connection_t* observer = xcb_connect(x.display().c_str(), nullptr);
    const int spareBefore = spareKeycodes(observer);

    std::vector<KeyActivity> keys;
    auto watch = activity->watch([&](const KeyActivity& a) {
        if (a.kind == KeyActivity::Kind::keyDown) keys.push_back(a);
    });
    std::optional<TypingResult> result;
    // More distinct characters than one remap holds is fine too: the piece is split over the spare codes.
    typing->type({2, {"xé€", "😀x"}}, [&](TypingResult r) { result = r; });
    ASSERT_TRUE(main.runUntil([&] { return result.has_value() && keys.size() >= 7; }));
    EXPECT_EQ(*result, TypingResult::typed);
    std::vector<std::string> texts;
    for (const KeyActivity& k : keys) {
        EXPECT_TRUE(k.synthetic);
        texts.push_back(k.text);
    }
    EXPECT_EQ(keys[0].keysym, 0xff08u);
    EXPECT_EQ(keys[1].keysym, 0xff08u);
    EXPECT_EQ(std::vector<std::string>(texts.begin() + 2, texts.end()),
              (std::vector<std::string>{"x", "é", "€", "😀", "x"}));
    // A second typing reuses the borrowed keys; they are given back when the typing goes.
    result.reset();
    typing->type({0, {"ab"}}, [&](TypingResult r) { result = r; });
    ASSERT_TRUE(main.runUntil([&] { return result.has_value() && keys.size() >= 9; }));
    EXPECT_EQ(keys[7].text, "a");
    EXPECT_EQ(keys[8].text, "b");
    typing.reset();
    EXPECT_EQ(spareKeycodes(observer), spareBefore);
    xcb_disconnect(observer);
}

// A character keeps its key code from one typing to the next, so that an app that reads its keys late never reads
// one with the symbol of a character typed after it; once no typing follows, the codes get their empty map back
// (another program that types would take them for keys of the keyboard).
TEST(XcbTextTypingTest, ACharacterKeepsItsCodeAndTheCodesGoBackOnceNoTypingFollows) {
    if (!testing::PrivateXServer::available()) GTEST_SKIP() << "Xvfb is not installed";
    TypingOnX desk;
    auto& [x, main, post, activity, typing] = desk;
    ASSERT_NE(activity, nullptr);
    ASSERT_NE(typing, nullptr);
    xcb_connection_t* observer = xcb_connect(x.display().c_str(), nullptr);
    const int spareBefore = spareKeycodes(observer);
    std::vector<KeyActivity> keys;
    auto watch = activity->watch([&](const KeyActivity& a) {
        if (a.kind == KeyActivity::Kind::keyDown) keys.push_back(a);
    });
    int done = 0;
    typing->type({0, {"ab"}}, [&](TypingResult) { ++done; });
    typing->type({0, {"ba"}}, [&](TypingResult) { ++done; });
    ASSERT_TRUE(main.runUntil([&] { return done == 2 && keys.size() >= 4; }));
    EXPECT_EQ(keys[2].keycode, keys[1].keycode);
    EXPECT_EQ(keys[3].keycode, keys[0].keycode);
    EXPECT_TRUE(typing->typesWith(keys[0].keycode));
    EXPECT_LT(spareKeycodes(observer), spareBefore);
    const auto given = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (spareKeycodes(observer) != spareBefore && std::chrono::steady_clock::now() < given)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(spareKeycodes(observer), spareBefore);
    xcb_disconnect(observer);
}

// The probe for another client's keyboard grab takes none of the keys the person types meanwhile: its own grab is
// let go before any of them could come to it instead of to the app.
TEST(XcbTextTypingTest, TheProbeTakesNoneOfTheKeysTypedMeanwhile) {
    if (!testing::PrivateXServer::available()) GTEST_SKIP() << "Xvfb is not installed";
    testing::PrivateXServer x;
    MainQueue main;
    auto post = [&main](std::function<void()> fn) { main.post(std::move(fn)); };
    auto typing = XcbTextTyping::connect(x.display(), post);
    ASSERT_NE(typing, nullptr);
    // The app: the keyboard's focus follows the pointer, which rests on the root window it listens on.
    xcb_connection_t* app = xcb_connect(x.display().c_str(), nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(app)).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_KEY_PRESS;
    xcb_change_window_attributes(app, root, XCB_CW_EVENT_MASK, &mask);
    xcb_set_input_focus(app, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_CURRENT_TIME);
    std::free(xcb_get_input_focus_reply(app, xcb_get_input_focus(app), nullptr));

    std::atomic<bool> typingDone{false};
    std::atomic<int> sent{0};
    std::thread person([&] {
        testing::Typist typist(x.display());
        while (!typingDone) {
            typist.press({}, 'x');
            ++sent;
        }
    });
    for (int i = 0; i < 40; ++i) {
        bool done = false;
        typing->type({0, {}}, [&](TypingResult) { done = true; });
        ASSERT_TRUE(main.runUntil([&] { return done; }));
    }
    typingDone = true;
    person.join();
    std::free(xcb_get_input_focus_reply(app, xcb_get_input_focus(app), nullptr));
    int received = 0;
    while (xcb_generic_event_t* event = xcb_poll_for_event(app)) {
        if ((event->response_type & 0x7f) == XCB_KEY_PRESS) ++received;
        std::free(event);
    }
    EXPECT_GT(sent, 0);
    EXPECT_EQ(received, sent);
    xcb_disconnect(app);
}

TEST(XcbTextTypingTest, NothingIsTypedWhileAnotherClientHoldsTheKeyboard) {
    if (!testing::PrivateXServer::available()) GTEST_SKIP() << "Xvfb is not installed";
    testing::PrivateXServer x;
    MainQueue main;
    auto post = [&main](std::function<void()> fn) { main.post(std::move(fn)); };
    auto typing = XcbTextTyping::connect(x.display(), post);
    ASSERT_NE(typing, nullptr);
    xcb_connection_t* grabber = xcb_connect(x.display().c_str(), nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(grabber)).data->root;
    std::free(xcb_grab_keyboard_reply(
        grabber, xcb_grab_keyboard(grabber, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr));
    std::optional<TypingResult> result;
    typing->type({1, {"secret"}}, [&](TypingResult r) { result = r; });
    ASSERT_TRUE(main.runUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, TypingResult::keyboardHeld);
    xcb_disconnect(grabber);
}

// A plan made for one window is typed only while that window has the focus: another that has it before the
// BackSpaces is sent nothing, and one that takes it while the pieces go is sent none after that.
TEST(XcbTextTypingTest, APlanForOneWindowStopsWhereAnotherHasTheFocus) {
    if (!testing::PrivateXServer::available()) GTEST_SKIP() << "Xvfb is not installed";
    TypingOnX desk;
    auto& [x, main, post, activity, typing] = desk;
    ASSERT_NE(activity, nullptr);
    ASSERT_NE(typing, nullptr);
    xcb_connection_t* apps = xcb_connect(x.display().c_str(), nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(apps)).data;
    const auto window = [&] {
        const xcb_window_t made = xcb_generate_id(apps);
        xcb_create_window(apps, XCB_COPY_FROM_PARENT, made, screen->root, 0, 0, 100, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(apps, made);
        return made;
    };
    const xcb_window_t first = window();
    const xcb_window_t second = window();
    const auto focus = [&](xcb_window_t w) {
        xcb_set_input_focus(apps, XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(apps, xcb_get_input_focus(apps), nullptr));
    };
    int typed = 0;
    bool moveOnFirst = false;
    auto watch = activity->watch([&](const KeyActivity& a) {
        if (a.kind != KeyActivity::Kind::keyDown) return;
        ++typed;
        if (std::exchange(moveOnFirst, false)) focus(second);
    });

    focus(second);
    std::optional<TypingResult> result;
    typing->type({2, {"ab"}, {0, first}}, [&](TypingResult r) { result = r; });
    ASSERT_TRUE(main.runUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, TypingResult::focusMoved);

    focus(first);
    ASSERT_EQ(typing->focus(), (KeyFocus{0, first}));  // no window manager: no active window
    // Nothing of the first plan comes late.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    bool drained = false;
    main.post([&] { drained = true; });
    main.runUntil([&] { return drained; });
    EXPECT_EQ(typed, 0);
    moveOnFirst = true;
    result.reset();
    typing->type({0, std::vector<std::string>(30, "x"), {0, first}}, [&](TypingResult r) { result = r; });
    ASSERT_TRUE(main.runUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, TypingResult::focusMoved);
    EXPECT_GE(typed, 1);
    EXPECT_LT(typed, 30);

    // A plan for the window that has the focus, or for no window, is typed whole.
    for (const KeyFocus into : {KeyFocus{0, second}, KeyFocus{}}) {
        typed = 0;
        result.reset();
        typing->type({1, {"cd"}, into}, [&](TypingResult r) { result = r; });
        ASSERT_TRUE(main.runUntil([&] { return result.has_value() && typed >= 3; }));
        EXPECT_EQ(*result, TypingResult::typed);
    }
    xcb_disconnect(apps);
}

}  // namespace
}  // namespace orvan
