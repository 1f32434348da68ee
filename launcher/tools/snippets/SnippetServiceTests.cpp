#include "launcher/tools/snippets/SnippetService.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>

#include "base/Text.h"
#include "base/async/RunLoop.h"
#include "os/defaults/UserDefaults.h"
#include "os/hotkeys/Shortcut.h"
#include "os/log/LogCapture.h"

namespace orvan {
namespace {

using Kind = KeyActivity::Kind;

TextSnippet snippet(std::string keyword, std::string text, bool enabled = true) {
    return TextSnippet{UUID::random(), std::move(keyword), std::move(text), enabled};
}

Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

struct World {
    ManualClock clock;
    RunLoop loop{clock};
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    SimulatedKeyActivity keys;
    SimulatedTextTyping typing;
    SimulatedFocusedFieldReader fields;
    bool desktopThere = true;
    bool fieldsThere = true;
    bool ownActive = false;
    int connects = 0;
    std::unique_ptr<SnippetService> service;

    explicit World(std::vector<TextSnippet> list = {}) {
        fields.atOnce = FocusedField::ordinary;
        if (!list.empty()) defaults->set(snippets::storeKey, *snippets::encode(list));
        make();
    }
    void make() {
        service = std::make_unique<SnippetService>(
            SnippetService::Options{.loop = loop,
                                    .clock = clock,
                                    .defaults = *defaults,
                                    .connect =
                                        [this] {
                                            ++connects;
                                            if (!desktopThere) return SnippetDesktop{.unavailable = "no keys here"};
                                            return SnippetDesktop{&keys, &typing, {}, fieldsThere ? &fields : nullptr};
                                        },
                                    .ownWindowActive = [this] { return ownActive; }});
    }
    ~World() {
        service.reset();
        loop.runUntilIdle();
    }
    void signIn() {
        service->setAccessGranted(true);
        service->start();
    }
    void press(std::string_view text, std::uint32_t keysym = 0, std::uint32_t modifiers = 0, bool repeat = false,
               bool synthetic = false) {
        KeyActivity a;
        a.kind = Kind::keyDown;
        a.keysym = keysym != 0 ? keysym : (text.empty() ? 0 : static_cast<unsigned char>(text[0]));
        a.text = std::string(text);
        a.modifiers = modifiers;
        a.repeat = repeat;
        a.synthetic = synthetic;
        keys.send(a);
    }
    void type(std::string_view word) {
        for (const char c : word) press(std::string(1, c));
    }
    // The typing's own key, as the desktop's key stream shows it.
    void own(const snippets::TypedKey& key) {
        using K = snippets::TypedKey::Kind;
        KeyActivity a{.kind = Kind::keyDown, .synthetic = true};
        const auto set = [&a](std::uint32_t keysym, std::uint32_t keycode, std::string text) {
            a.keysym = keysym;
            a.keycode = keycode;
            a.text = std::move(text);
        };
        switch (key.kind) {
            case K::text: set(0x01000000u, SimulatedTextTyping::textCode, key.text); break;
            case K::backSpace: set(0xff08u, SimulatedTextTyping::backSpaceCode, "\b"); break;
            case K::left: set(0xff51u, SimulatedTextTyping::leftCode, {}); break;
            case K::right: set(0xff53u, SimulatedTextTyping::rightCode, {}); break;
        }
        keys.send(a);
    }
    // Answers the typing (the keys of one typed come back first) and returns its plan; the focus it was meant for
    // is kept in `typedInto`, and the plan returned names none.
    std::optional<TypingPlan> expanded(TypingResult result = TypingResult::typed) {
        if (typing.requests.empty()) return std::nullopt;
        auto request = std::move(typing.requests.front());
        typing.requests.erase(typing.requests.begin());
        if (result == TypingResult::typed) {
            for (const auto& key : snippets::keysOf(request.plan)) own(key);
        }
        request.done(result);
        typedInto = std::exchange(request.plan.into, {});
        return request.plan;
    }
    KeyFocus typedInto;
};

TEST(SnippetServiceTest, TheStatusFollowsSwitchSignInSnippetsAndTheDesktop) {
    World w;
    EXPECT_EQ(w.service->status(), "");
    w.service->start();
    EXPECT_EQ(w.service->status(), snippets::signInStatus);
    w.service->setAccessGranted(true);
    w.service->start();
    EXPECT_EQ(w.service->status(), snippets::noSnippetStatus);
    EXPECT_FALSE(w.service->running());
    // A valid enabled snippet starts the watch at once.
    w.desktopThere = false;
    w.service->upsert(snippet("ty", "thank you"));
    EXPECT_EQ(w.service->status(), "no keys here");
    w.desktopThere = true;
    w.loop.advance(seconds(snippets::retrySeconds));
    EXPECT_TRUE(w.service->running());
    EXPECT_EQ(w.service->status(), snippets::readyStatus);
    w.loop.advance(seconds(30));
    EXPECT_EQ(w.connects, 2);  // no more retries once running
    w.service->setEnabled(false);
    EXPECT_EQ(w.service->status(), snippets::offStatus);
    EXPECT_FALSE(w.service->running());
    EXPECT_EQ(w.defaults->boolValue(snippets::enabledKey), false);
    w.service->setEnabled(true);
    EXPECT_TRUE(w.service->running());
    w.service->stop();
    EXPECT_EQ(w.service->status(), snippets::signInStatus);
}

TEST(SnippetServiceTest, AKeywordTypedInOneWindowIsReplaced) {
    World w({snippet("sig", "short"), snippet("xsig", "long"), snippet("ty", "first"), snippet("ty", "second")});
    w.signIn();
    w.type("xsig");
    auto plan = w.expanded();
    ASSERT_TRUE(plan);
    EXPECT_EQ(*plan, (TypingPlan{4, {"long"}}));  // the completing key reached the app too
    w.type("ty");
    plan = w.expanded();
    ASSERT_TRUE(plan);
    EXPECT_EQ(*plan, (TypingPlan{2, {"first"}}));
}

TEST(SnippetServiceTest, AnythingBetweenTheKeywordsKeysBreaksIt) {
    struct Case {
        const char* name;
        std::function<void(World&)> between;
    };
    const std::vector<Case> cases = {
        {"pause", [](World& w) { w.clock.advance(seconds(10.5)); }},
        {"click", [](World& w) { w.keys.send({.kind = Kind::pointerDown}); }},
        {"other window",
         [](World& w) {
             w.typing.focused = {2, 2};
         }},
        {"arrow", [](World& w) { w.press("", 0xff51); }},
        {"return", [](World& w) { w.press("\r", 0xff0d); }},
        {"backspace", [](World& w) { w.press("\b", 0xff08); }},
        {"ctrl shortcut", [](World& w) { w.press("c", 'c', Shortcut::command); }},
        {"super shortcut", [](World& w) { w.press("c", 'c', Shortcut::control); }},
        {"space", [](World& w) { w.press(" "); }},
        {"two characters", [](World& w) { w.press("ab"); }},
        {"no text", [](World& w) { w.press("", 0xffe5); }},
        {"own window", [](World& w) { w.ownActive = true, w.press("t"); }},
    };
    for (const Case& c : cases) {
        World w({snippet("ty", "thank you")});
        w.signIn();
        w.press("t");
        c.between(w);
        w.ownActive = false;
        w.press("y");
        EXPECT_FALSE(w.expanded()) << c.name;
    }
    // The keyword's last letter typed with Ctrl or Super held is a shortcut, not typing.
    for (const std::uint32_t held : {Shortcut::command, Shortcut::control}) {
        World w({snippet("ty", "thank you")});
        w.signIn();
        w.press("t");
        w.press("y", 'y', held);
        EXPECT_FALSE(w.expanded()) << held;
    }
    // A repeating key breaks it too, and Shift or a pause under ten seconds do not.
    World w({snippet("tY", "thank you")});
    w.signIn();
    w.press("t");
    w.press("t", 't', 0, true);
    w.press("Y", 'y', Shortcut::shift);
    EXPECT_FALSE(w.expanded());
    w.press("t");
    w.keys.send({.kind = Kind::modifiers, .modifiers = Shortcut::shift});
    w.clock.advance(seconds(9));
    w.press("Y", 'y', Shortcut::shift);
    EXPECT_TRUE(w.expanded());
}

TEST(SnippetServiceTest, TheExpansionsOwnKeysNeverCount) {
    World w({snippet("ty", "ty ty"), snippet("ab", "cd", false)});
    w.signIn();
    w.type("ty");
    ASSERT_EQ(w.typing.requests.size(), 1u);
    // The typing's keys come back on its own key codes ("ty" among them): they are ours.
    w.expanded();
    EXPECT_TRUE(w.typing.requests.empty());
    w.type("ab");  // switched off
    EXPECT_TRUE(w.typing.requests.empty());
    // Afterwards another program's XTest keys count like anyone's.
    w.press("t", 0, 0, false, true);
    w.press("y", 0, 0, false, true);
    EXPECT_EQ(w.typing.requests.size(), 1u);
}

TEST(SnippetServiceTest, NothingIsTypedIntoAPasswordFieldOrUnderAnotherClientsKeyboardGrab) {
    struct Case {
        const char* name;
        std::optional<FocusedField> field;  // none: no reader (no accessibility bus)
        TypingResult typing;                // the typing's answer, when asked
        bool typed;
    };
    // A field that cannot be read is taken as an ordinary one, as every reader of another app takes what it
    // cannot read as none: most apps are not on the accessibility bus, and a password prompt or locker that
    // holds the keyboard is still refused by the typing's probe.
    const std::vector<Case> cases = {
        {"plain field", FocusedField::ordinary, TypingResult::typed, true},
        {"password field", FocusedField::password, TypingResult::typed, false},
        {"keyboard held by another client", FocusedField::ordinary, TypingResult::keyboardHeld, false},
        {"app not on the accessibility bus", FocusedField::unknown, TypingResult::typed, true},
        {"no accessibility bus", std::nullopt, TypingResult::typed, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w({snippet("zzq", "SNIPPET-TEXT"), snippet("qz", "other")});
        w.fields.atOnce.reset();
        w.fieldsThere = c.field.has_value();
        w.signIn();
        w.typing.focused = {7, 7};
        w.type("abzzq");
        if (c.field) {
            ASSERT_EQ(w.fields.asked, std::vector<std::uint64_t>{7});  // the field of the focused window
            EXPECT_TRUE(w.typing.requests.empty());                    // nothing typed before the answer
            w.fields.answer(*c.field);
        }
        std::optional<TypingPlan> plan = w.expanded(c.typing);
        if (c.typing != TypingResult::typed) plan.reset();
        EXPECT_EQ(plan.has_value(), c.typed);
        if (plan) EXPECT_EQ(*plan, (TypingPlan{3, {"SNIPPET-TEXT"}}));
        // What was typed is forgotten either way: the keyword's last key and the next make no other keyword.
        w.press("z");
        EXPECT_TRUE(w.typing.requests.empty());
        EXPECT_TRUE(w.fields.requests.empty());
        // The next keyword is asked about again: the field may have changed since.
        w.type("zzq");
        EXPECT_EQ(w.fields.asked.size(), c.field ? 2u : 0u);
    }
}

TEST(SnippetServiceTest, TextTypedWhileTheFieldIsReadIsTakenAlong) {
    World w({snippet(";addr", "12 Harbour Road")});
    w.fields.atOnce.reset();
    w.signIn();
    // The field is slow to tell: " ok" reaches the app after the keyword, and comes back after the text.
    w.type(";addr");
    ASSERT_EQ(w.fields.requests.size(), 1u);
    w.type(" ok");
    w.keys.send({.kind = Kind::modifiers, .modifiers = Shortcut::shift});  // Shift alone changes nothing
    w.fields.answer(FocusedField::ordinary);
    EXPECT_EQ(w.expanded(), (TypingPlan{5, {"12 Harbour Road"}, {}, 3, 0, 3}));
    EXPECT_EQ(w.service->status(), snippets::readyStatus);

    // Another program's text counts too (an on-screen keyboard), even on a key code the typing used before.
    w.type(";addr");
    KeyActivity other{.kind = Kind::keyDown, .keysym = '?', .text = "?", .synthetic = true};
    other.keycode = SimulatedTextTyping::textCode;
    w.keys.send(other);
    w.fields.answer(FocusedField::ordinary);
    EXPECT_EQ(w.expanded(), (TypingPlan{5, {"12 Harbour Road"}, {}, 1, 0, 1}));

    // A field that is not told within a second is taken as one that cannot be told; its late answer types nothing.
    w.type(";addr");
    w.type("!");
    w.loop.advance(seconds(snippets::fieldReadSeconds));
    EXPECT_EQ(w.expanded(), (TypingPlan{5, {"12 Harbour Road"}, {}, 1, 0, 1}));
    w.fields.answer(FocusedField::ordinary);
    EXPECT_TRUE(w.typing.requests.empty());
}

// A person types on at once after a keyword, at 30 and at 10 ms a key, on a keyboard of their own or through
// another program's synthetic keys (an on-screen keyboard, a remote desktop), with the field quick or slow to
// tell, a line break and a second keyword among the keys. The typing sends its keys as the desktop's does (caret
// moves and BackSpaces at once, then each piece between two pauses), so the person's keys reach the app between its
// own, where the caret is: the field, as the key stream leaves it, holds the text and then every key typed after the
// keyword, in order, and the second keyword is replaced in turn.
TEST(SnippetServiceTest, KeysTypedOnAtOnceAfterAKeywordEndUpAfterTheTextInOrder) {
    struct Case {
        int gap;  // ms between the person's keys
        bool synthetic;
        int fieldRead;  // ms the field takes to tell
    };
    const std::string typed = ";addr and then,\nquickly ;addr more.";
    const std::string address = "12 Harbour Road, Port Elling";
    for (const Case c : {Case{30, false, 5}, Case{30, true, 5}, Case{30, false, 80}, Case{10, false, 5},
                         Case{10, true, 60}, Case{10, false, 0}, Case{1, false, 40}}) {
        SCOPED_TRACE(::testing::Message()
                     << c.gap << " ms a key, synthetic " << c.synthetic << ", field " << c.fieldRead << " ms");
        World w({snippet(";addr", address)});
        w.fields.atOnce.reset();
        w.signIn();
        std::string field = "Dear ";  // the app's field (ASCII), as every key reaching it leaves it
        std::size_t caret = field.size();
        auto watch = w.keys.watch([&](const KeyActivity& a) {
            if (a.kind != Kind::keyDown) return;
            if (a.keysym == 0xff08) {
                if (caret > 0) field.erase(--caret, 1);
            } else if (a.keysym == 0xff51) {
                if (caret > 0) --caret;
            } else if (a.keysym == 0xff53) {
                if (caret < field.size()) ++caret;
            } else {
                const std::string put = a.keysym == 0xff0d ? "\n" : a.text;
                field.insert(caret, put);
                caret += put.size();
            }
        });
        std::multimap<int, std::function<void()>> typingSteps;  // the typing thread's work, by ms
        bool typingBusy = false;
        std::optional<int> askedAt;
        for (int t = 0; t < 5000; ++t) {
            if (t % c.gap == 0 && static_cast<std::size_t>(t / c.gap) < typed.size()) {
                const char key = typed[static_cast<std::size_t>(t / c.gap)];
                if (key == '\n') {
                    w.press("\r", 0xff0d, 0, false, c.synthetic);
                } else {
                    w.press(std::string(1, key), 0, 0, false, c.synthetic);
                }
            }
            if (!w.fields.requests.empty()) {
                if (!askedAt) askedAt = t;
                if (t - *askedAt >= c.fieldRead) {
                    w.fields.answer(FocusedField::ordinary);
                    askedAt.reset();
                }
            }
            if (!typingBusy && !w.typing.requests.empty()) {
                auto request = std::move(w.typing.requests.front());
                w.typing.requests.erase(w.typing.requests.begin());
                typingBusy = true;
                int at = t;
                const TypingPlan& plan = request.plan;
                for (const auto& key : snippets::keysOf(
                         TypingPlan{plan.backspaces, {}, {}, plan.leftBefore, plan.leftAfter, 0, plan.rightAfter}))
                    typingSteps.emplace(at, [&w, key] { w.own(key); });
                for (const std::string& piece : plan.pieces) {
                    at += 40;
                    for (const auto& key : snippets::keysOf(TypingPlan{0, {piece}}))
                        typingSteps.emplace(at, [&w, key] { w.own(key); });
                    at += 40;
                }
                for (const auto& key : snippets::keysOf(TypingPlan{0, {}, {}, 0, 0, plan.right}))
                    typingSteps.emplace(at, [&w, key] { w.own(key); });
                typingSteps.emplace(at, [&, done = std::move(request.done)] {
                    typingBusy = false;
                    done(TypingResult::typed);
                });
            }
            while (!typingSteps.empty() && typingSteps.begin()->first <= t) {
                auto step = std::move(typingSteps.begin()->second);
                typingSteps.erase(typingSteps.begin());
                step();
            }
            w.loop.advance(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(field, "Dear " + address + " and then,\nquickly " + address + " more.");
        EXPECT_EQ(caret, field.size());
        EXPECT_TRUE(w.typing.requests.empty());
        EXPECT_EQ(w.service->status(), snippets::readyStatus);
        // The next keyword expands as ever.
        w.type(";addr");
        w.fields.answer(FocusedField::ordinary);
        EXPECT_EQ(w.expanded(), (TypingPlan{5, {"12 Harbour Road, Por", "t Elling"}}));
    }
}

// The mending of keys the person typed while a snippet was typed is logged for the person's notice when their keys
// broke into the snippet's own text, and at debug level when the text stood whole and only their keys after it came
// out of order.
TEST(SnippetServiceTest, KeysMendedInsideTheTextAreNoticedAndAfterItAreNot) {
    for (const bool inside : {true, false}) {
        SCOPED_TRACE(inside ? "inside the text" : "after the text");
        ScopedLogCapture capture;
        World w({snippet(";addr", "12 Harbour Road")});
        w.fields.atOnce.reset();
        w.signIn();
        w.type(";addr");
        w.type(" a");  // while the field is read: it comes back after the text
        w.fields.answer(FocusedField::ordinary);
        ASSERT_EQ(w.typing.requests.size(), 1u);
        auto request = std::move(w.typing.requests.front());
        w.typing.requests.erase(w.typing.requests.begin());
        const std::vector<snippets::TypedKey> keys = snippets::keysOf(request.plan);
        // The person's "n" reaches the app in the middle of the text, or between the " " and "a" typed again.
        const std::size_t at = inside ? keys.size() - 8 : keys.size() - 1;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (i == at) w.press("n");
            w.own(keys[i]);
        }
        request.done(TypingResult::typed);
        w.loop.advance(seconds(snippets::quietSeconds));
        ASSERT_EQ(w.typing.requests.size(), 1u) << "the mending is typed";
        const auto mended = [&](LogLevel level) {
            for (const LogRecord& record : capture->records())
                if (record.message == "keys typed while a snippet was typed are put after it" && record.level == level)
                    return true;
            return false;
        };
        EXPECT_EQ(mended(LogLevel::notice), inside);
        EXPECT_EQ(mended(LogLevel::debug), !inside);
        w.expanded();
    }
}

// The text goes only where the keyword was typed: every plan names the focus (the typing stops where it moves), and
// a window or popup that took the focus while the field was read is sent nothing at all. The log says why each time.
TEST(SnippetServiceTest, TheTextGoesOnlyIntoTheWindowTheKeywordWasTypedIn) {
    ScopedLogCapture log;
    World w({snippet("ty", "thank you")});
    w.fields.atOnce.reset();
    w.signIn();
    w.typing.focused = {4, 4};
    w.type("ty");
    w.fields.answer(FocusedField::ordinary);
    ASSERT_TRUE(w.expanded(TypingResult::focusMoved));
    EXPECT_EQ(w.typedInto, (KeyFocus{4, 4}));
    EXPECT_TRUE(log->containsText("stopped where the focus moved")) << ::testing::PrintToString(log->messages());
    EXPECT_EQ(w.service->status(), snippets::readyStatus);

    // The focus moves on its own (no key) while the field is read: nothing is typed anywhere.
    log->clear();
    w.type("ty");
    ASSERT_EQ(w.fields.requests.size(), 1u);
    w.typing.focused = {5, 5};
    w.fields.answer(FocusedField::ordinary);
    EXPECT_TRUE(w.typing.requests.empty());
    EXPECT_TRUE(log->containsText("another window took the focus as its field was read"))
        << ::testing::PrintToString(log->messages());
    // The keyword typed in the new window expands there.
    w.type("ty");
    w.fields.answer(FocusedField::ordinary);
    EXPECT_EQ(w.expanded(), (TypingPlan{2, {"thank you"}}));
    EXPECT_EQ(w.typedInto, (KeyFocus{5, 5}));
    // A popup takes the keys (the input focus) while the active window stays: nothing is typed there either.
    w.type("ty");
    w.typing.focused = {5, 6};
    w.fields.answer(FocusedField::ordinary);
    EXPECT_TRUE(w.typing.requests.empty());
}

// At most 64 characters typed after the keyword are taken along: exactly 64 are all passed over, while the field
// is read, and put after the text, while it is typed; the 65th ends it (the keyword stays as typed, or the keys are
// left where they landed).
TEST(SnippetServiceTest, SixtyFourCharactersTypedMeanwhileAreCarriedAndTheNextEndsIt) {
    const std::string e = "e\xCC\x81";  // é as two code points: one character
    std::string sixtyFour;
    for (std::size_t i = 0; i < snippets::meanwhileLimit; ++i) sixtyFour += i % 2 == 0 ? e : "a";
    for (const bool oneMore : {false, true}) {
        SCOPED_TRACE(oneMore ? "65" : "64");
        // While the field is read.
        World w({snippet(";addr", "12 Harbour Road")});
        w.fields.atOnce.reset();
        w.signIn();
        w.type(";addr");
        for (const std::string& c : text::graphemes(sixtyFour)) w.press(c);
        if (oneMore) w.press("z");
        w.fields.answer(FocusedField::ordinary);
        const std::optional<TypingPlan> plan = w.expanded();
        ASSERT_EQ(plan.has_value(), !oneMore);
        if (plan) EXPECT_EQ(*plan, (TypingPlan{5, {"12 Harbour Road"}, {}, 64, 0, 64}));  // passed over, kept

        // While the text is typed: the keys that land between its own are put after it once the person pauses.
        World t({snippet(";addr", "12 Harbour Road")});
        t.signIn();
        t.type(";addr");
        ASSERT_EQ(t.typing.requests.size(), 1u);
        for (const std::string& c : text::graphemes(sixtyFour)) t.press(c);
        if (oneMore) t.press("z");
        ASSERT_TRUE(t.expanded());
        t.loop.advance(seconds(snippets::quietSeconds));
        EXPECT_EQ(t.typing.requests.size(), oneMore ? 0u : 1u) << "a correction that puts them after the text";
    }
}

TEST(SnippetServiceTest, AKeyThatMovesTheCaretBeforeTheFieldIsToldEndsTheExpansion) {
    World w({snippet("ty", "thank you")});
    w.fields.atOnce.reset();
    w.signIn();
    // A click, an arrow, a shortcut or a key in another window: the keyword no longer ends at the caret.
    const std::vector<std::pair<const char*, std::function<void()>>> breaks{
        {"a click", [&] { w.keys.send({.kind = Kind::pointerDown}); }},
        {"an arrow", [&] { w.press("", 0xff51); }},
        {"a shortcut", [&] { w.press("c", 0, Shortcut::control); }},
        {"another window",
         [&] {
             w.typing.focused = {9, 9};
             w.press("x");
             w.typing.focused = {1, 1};
         }},
    };
    for (const auto& [name, breaking] : breaks) {
        SCOPED_TRACE(name);
        w.type("ty");
        ASSERT_EQ(w.fields.requests.size(), 1u);
        breaking();
        w.fields.answer(FocusedField::ordinary);
        EXPECT_TRUE(w.typing.requests.empty());
        w.loop.advance(seconds(snippets::fieldReadSeconds));
        EXPECT_TRUE(w.typing.requests.empty());
    }
    // An answer that comes after the service stopped, or went, types nothing.
    w.type("ty");
    w.service->stop();
    w.fields.answer(FocusedField::ordinary);
    EXPECT_TRUE(w.typing.requests.empty());
    w.service->start();
    w.type("ty");
    w.service.reset();
    w.fields.answer(FocusedField::ordinary);
    EXPECT_TRUE(w.typing.requests.empty());
}

TEST(SnippetServiceTest, TheStatusSaysSoWhileKeywordsCannotBeReplaced) {
    World w({snippet("ty", "thank you")});
    w.signIn();
    for (const TypingResult result : {TypingResult::failed, TypingResult::typed}) {
        w.type("ty");
        ASSERT_EQ(w.typing.requests.size(), 1u);
        w.expanded(result);
        EXPECT_EQ(w.service->status(),
                  result == TypingResult::failed ? snippets::typingFailedStatus : snippets::readyStatus);
    }
}

TEST(SnippetServiceTest, TextIsTypedInPiecesThatNeverSplitACharacter) {
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";  // 8 units
    struct Case {
        std::string text;
        std::vector<std::string> pieces;
    };
    for (const Case& c : {
             Case{std::string(45, 'a'), {std::string(20, 'a'), std::string(20, 'a'), std::string(5, 'a')}},
             Case{std::string(15, 'a') + family, {std::string(15, 'a'), family}},
             Case{family + family + "abcd" + family, {family + family + "abcd", family}},
         }) {
        EXPECT_EQ(snippets::replacement(snippet("kw", c.text)).pieces, c.pieces) << c.text;
    }
    EXPECT_EQ(snippets::replacement(snippet("e\xCC\x81x", "y")).backspaces, 2);  // é as one character
}

// Keys of the person's that landed inside the text: the shorter of two runs is typed again on the other side of the
// longer, the person's characters keep their order, and after the moves the snippet's text comes first.
TEST(SnippetServiceTest, TheShorterRunIsTypedAgainWhenKeysLandedInsideTheText) {
    struct Case {
        std::string field;            // the snippet's characters in lower case, the person's in upper case
        std::vector<int> typedAgain;  // characters typed again by each move
    };
    for (const Case& c : {
             Case{"abXYcdefgh", {2}},
             Case{"abcdefgWXYZhi", {2}},
             Case{"abXcdefYgh", {1, 1}},
             Case{"aXbcdeYZfghijkW", {2, 1}},
         }) {
        SCOPED_TRACE(c.field);
        snippets::FieldEnd field;
        std::string snippet;
        std::string person;
        for (const char ch : c.field) {
            const bool theirs = std::isupper(static_cast<unsigned char>(ch)) != 0;
            field.cells.push_back({std::string(1, ch), theirs});
            (theirs ? person : snippet) += ch;
        }
        field.caret = field.cells.size();
        std::vector<int> typedAgain;
        while (const std::optional<snippets::FieldEnd::Move> move = field.reorder()) {
            ASSERT_LT(typedAgain.size(), 5u);
            int texts = 0;
            for (snippets::TypedKey key : snippets::keysOf(move->plan)) {
                if (key.kind == snippets::TypedKey::Kind::text) ++texts;
                field.apply(key, move->person && key.kind == snippets::TypedKey::Kind::text);
            }
            typedAgain.push_back(texts);
        }
        EXPECT_EQ(field.text(), snippet + person);
        EXPECT_EQ(field.caret, field.cells.size());
        EXPECT_EQ(typedAgain, c.typedAgain);
    }
}

TEST(SnippetServiceTest, TheStoreIsReadWholeOrNotAtAll) {
    const std::string good =
        R"([{"id":"0B1C2D3E-4F50-4617-8899-AABBCCDDEEFF","keyword":"ty","text":"thank you","enabled":true}])";
    EXPECT_EQ(snippets::decode(bytes(good)).size(), 1u);
    for (const std::string bad : {
             R"([{"id":"0B1C2D3E-4F50-4617-8899-AABBCCDDEEFF","keyword":"ty","text":"thank you"}])",
             R"([{"id":"0B1C2D3E-4F50-4617-8899-AABBCCDDEEFF","keyword":"ty","text":"a","enabled":1}])",
             R"({"id":"x"})",
             "not json",
         }) {
        EXPECT_TRUE(snippets::decode(bytes(bad)).empty()) << bad;
    }
    // Damaged data stays until an edit replaces it; edits keep the order and places.
    World w;
    w.defaults->set(snippets::storeKey, bytes("[{]"));
    w.make();
    EXPECT_TRUE(w.service->snippets().empty());
    EXPECT_EQ(w.defaults->data(snippets::storeKey), bytes("[{]"));
    TextSnippet a = snippet("aa", "1"), b = snippet("bb", "2"), c = snippet("cc", "3");
    w.service->upsert(a);
    w.service->upsert(b);
    w.service->upsert(c);
    b.text = "changed";
    w.service->upsert(b);
    w.service->remove(a.id);
    EXPECT_EQ(w.service->snippets(), (std::vector<TextSnippet>{b, c}));
    w.make();  // read back
    EXPECT_EQ(w.service->snippets(), (std::vector<TextSnippet>{b, c}));
    const std::string stored = [&] {
        const Bytes data = *w.defaults->data(snippets::storeKey);
        return std::string(data.begin(), data.end());
    }();
    EXPECT_EQ(stored.find(R"({"enabled":true,"id":")"), 1u) << stored;
}

}  // namespace
}  // namespace orvan
