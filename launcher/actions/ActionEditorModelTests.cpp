/*
 * Drives the editor model end to end against a fake HTTP transport, without a window. A fixture
 * opens an editor on an action or a place, hands it a fake recorder, a real navigation state and
 * lambdas that read the fixture's own fields, and keeps it all on one run loop. Replies are queued
 * on the transport before the operation that will consume them, in the order the requests go out.
 * Operations finish only once `settle()` has run, so a check placed before it sees the work
 * pending and one after it sees the result.
 */
#include "launcher/actions/ActionEditorModel.h"

#include <gtest/gtest.h>

#include "tests/support/BlockingWorkOnLoop.h"
#include "tests/support/launcher/ActionsTestStore.h"

#include "base/Json.h"
#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "tests/support/core/FakeHTTPTransport.h"

namespace orvan {
namespace {

using testing::FakeHTTPTransport;
// The modifier called command is written "cmd" in a stored shortcut and shown as "Ctrl" on the
// button, so `cmd` with 'n' gives "cmd+n" and "Ctrl+N".
constexpr std::uint32_t cmd = Shortcut::command;
constexpr std::uint32_t shift = Shortcut::shift;
constexpr std::uint32_t opt = Shortcut::option;

// Builds one action as the service returns it, with the id doubling as the name. `extra` is
// spliced in behind the name and so must begin with a comma. It may repeat a key: the reload test
// passes a second "name" and expects that later one to win.
std::string editedActionJSON(const std::string& id, const std::string& extra = "") {
    return R"({"id":")" + id + R"(","place":"mac","owner":"personal","name":")" + id + "\"" + extra + "}";
}

// Stands in for the shared recorder with plain public fields, so a test can press a key at once
// and look at what the editor left behind.
class Recorder final : public ActionKeyRecorder {
public:
    std::optional<std::string> recording() const override { return name; }
    // Sends no notification: after a start, the button's text is right only because the model asks
    // `recording()` again.
    void start(std::string n, Handler h) override {
        name = std::move(n);
        handler = std::move(h);
    }
    // The name is cleared before observers are told, so a row that redraws inside the notification
    // already finds no recording.
    void stop() override {
        name.reset();
        observable.notify();
    }
    const Observable& changes() const override { return observable; }
    // As the app's recorder: the handler judges the key, then the recording stops.
    std::optional<std::string> press(std::uint32_t key, std::uint32_t modifiers) {
        // The verdict is kept across `stop()`, because stopping notifies observers and the test
        // still needs the refusal text afterwards. `handler` must have been set by a `start()`:
        // calling an empty one throws.
        auto result = handler(Shortcut{key, modifiers});
        stop();
        return result;
    }
    std::optional<std::string> name;
    Handler handler;
    Observable observable;
};

// Joins the test store, which brings the loop, the account store and the fake transport, with the
// objects an editor needs. Those base members exist before the fields below, which is why
// `blockingWork` can be built on `loop`.
struct EditorTest : ::testing::Test, testing::TestStore {
    EditorTest() : TestStore("orvan-editor") {}
    // Work still running goes before the objects it uses.
    ~EditorTest() override { settle(); }
    ActionsNavigationState navigation;
    Recorder recorder;
    // Read through a lambda on every call, so a test can make the person an admin after the editor
    // is open.
    std::optional<OrvanBackend::Me> me;
    // Command name to key in normal form, such as "newChat" to "cmd+shift+y"; an entry added later
    // counts from the next key judged.
    std::map<std::string, std::string> overrides;
    // Each delete question as its message and its informative text, in the order asked.
    std::vector<std::pair<std::string, std::string>> asked;
    // The last question's "Delete" answer. It is stored and not run, so asking alone removes
    // nothing.
    std::function<void()> confirm;
    testing::BlockingWorkOnLoop blockingWork{loop};
    // Counts reads of the desktop's table, which lets a test show when the read happens and not
    // just that it did.
    int desktopReads = 0;

    // Opens an editor the way the app would find it: navigation is put on the target first, since
    // the model finishes by changing that target and a late result moves it only while it is still
    // the editor's own. The services hold pointers and lambdas into the fixture, so the editor
    // must go before the fixture does.
    std::unique_ptr<ActionEditorModel> open(std::optional<AccountAction> action, ActionPlace place) {
        navigation.setEditing(action ? ActionEditTarget::editing(*action) : ActionEditTarget::newAction(place));
        ActionEditorModel::Services services;
        services.store = &store;
        services.navigation = &navigation;
        services.recorder = &recorder;
        services.me = [this] { return me; };
        // One model per filter case: a chat model without structured output, a chat model with it,
        // and an image model. A meeting action is offered only the second.
        services.models = [] {
            PlatformAccount::Model fast{.id = "fast", .displayName = "Fast", .kind = "chat", .callable = true};
            PlatformAccount::Model deep{.id = "deep",
                                        .displayName = "Deep",
                                        .kind = "chat",
                                        .callable = true,
                                        .capabilities = {"structured_output"}};
            PlatformAccount::Model image{.id = "img", .displayName = "Image", .kind = "image", .callable = true};
            return std::vector{fast, deep, image};
        };
        services.appKeys = [this] { return actionEditorAppKeys(overrides); };
        services.desktopBindings = [this] {
            ++desktopReads;
            return std::optional(std::vector<Shortcut>{{'t', cmd | opt}});
        };
        services.work = &blockingWork;
        services.confirmDelete = [this](std::string message, std::string informative, std::function<void()> yes) {
            asked.emplace_back(message, informative);
            confirm = std::move(yes);
        };
        services.loop = &loop;
        // A fixed key makes the derived header predictable: duplicating to the iPhone sends
        // "k-1:duplicate:iphone".
        services.makeKey = [] { return std::string("k-1"); };
        return std::make_unique<ActionEditorModel>(services, action, place);
    }
};

// A personal action with no original behind it. Its revision 3 is the number a save falls back to
// when a conflict reply gives no usable one.
AccountAction mine(std::int64_t revision = 3) {
    AccountAction a = AccountAction::make("p1", ActionPlace::mac, ActionOwner::personal, "Shout");
    a.instructions = "Shout {{input}}";
    a.revision = revision;
    return a;
}

TEST_F(EditorTest, WhatItShowsByOwnerAndPlace) {
    auto fresh = open(std::nullopt, ActionPlace::mac);
    EXPECT_EQ(fresh->title(), "New action");
    EXPECT_EQ(fresh->subtitle(), "Computer");
    // A new draft has neither name nor instructions yet.
    EXPECT_FALSE(fresh->canSave());
    EXPECT_TRUE(fresh->duplicatePlaces().empty());

    AccountAction builtIn = AccountAction::make("o1", ActionPlace::keyboard, ActionOwner::orvan, "Fix");
    auto theirs = open(builtIn, ActionPlace::keyboard);
    EXPECT_EQ(theirs->subtitle(), "Keyboard · Orvan");
    EXPECT_TRUE(theirs->ownerNotice()->starts_with("“Fix” is Orvan’s. Saving makes your copy"));
    EXPECT_FALSE(theirs->showsDelete());
    // The action's own place, the keyboard, is left out of the list.
    EXPECT_EQ(theirs->duplicatePlaces(),
              (std::vector<ActionPlace>{ActionPlace::meetings, ActionPlace::mac, ActionPlace::iphone}));
    EXPECT_FALSE(theirs->showsInput() && theirs->showsCodeAndShortcut());

    // A personal action based on another one is a copy, so it offers a reset to that original in
    // place of a delete.
    AccountAction copy = mine();
    copy.basedOn = AccountAction::Original{"o1", ActionOwner::team};
    auto copied = open(copy, ActionPlace::mac);
    EXPECT_TRUE(copied->showsReset());
    EXPECT_FALSE(copied->showsDelete());
    EXPECT_EQ(copied->subtitle(), "Computer · Personal from your team");

    AccountAction meeting = AccountAction::make("m1", ActionPlace::meetings, ActionOwner::personal, "Minutes");
    auto minutes = open(meeting, ActionPlace::meetings);
    EXPECT_FALSE(minutes->showsInput());
    EXPECT_TRUE(minutes->showsAutoRun());
    std::vector<std::string> titles;
    for (const auto& choice : minutes->modelChoices()) titles.push_back(choice.title);
    // The empty title is the separator. "Fast" lacks structured output and "Image" is no chat
    // model, so only "Deep" follows it.
    EXPECT_EQ(titles, (std::vector<std::string>{"Automatic", "", "Deep"}));
    minutes->confirmDelete();
    EXPECT_EQ(asked.back().second,
              "Results it already made stay with their recordings. The action itself is removed at once, on every "
              "device.");
}

TEST_F(EditorTest, RowsKeepTheirLimitsAndTheTeamSwitchNeedsAnAdmin) {
    auto editor = open(std::nullopt, ActionPlace::meetings);
    editor->setName(std::string(250, 'n'));
    // 250 letters go in and the first 120 stay: the limit cuts the text rather than refusing it.
    EXPECT_EQ(editor->draft().name.size(), 120u);
    auto mac = open(std::nullopt, ActionPlace::mac);
    // Letters are lowercased, other characters dropped, and the result cut at two: "Ab1 c" gives a
    // and b, skips the 1 and the space, and has no room for c.
    mac->setCode("Ab1 c");
    EXPECT_EQ(mac->draft().code, "ab");
    // Only plain a to z count, so the accented letter disappears and x becomes the first letter.
    mac->setCode("éx");
    EXPECT_EQ(mac->draft().code, "x");
    // With nobody known to be signed in, the switch request leaves the draft as it was.
    mac->setTeam(true);
    EXPECT_FALSE(mac->draft().team);
    me = OrvanBackend::Me{.id = "u", .role = "admin"};
    mac->setTeam(true);
    EXPECT_TRUE(mac->draft().team);
    // An input value the editor doesn't know is shown as it stands, and the instructions label
    // then leaves out the {{input}} hint.
    mac->setInput("weird");
    EXPECT_EQ(mac->inputLabel(), "weird");
    EXPECT_EQ(mac->instructionsLabel(), "Instructions · up to 16,000 characters");
    mac->setInput("clipboard");
    EXPECT_EQ(mac->instructionsLabel(), "Instructions · up to 16,000 characters · {{input}} is where the text goes");
}

TEST_F(EditorTest, RecordedShortcutsAreCheckedAgainstTheAppsKeys) {
    auto editor = open(std::nullopt, ActionPlace::mac);
    EXPECT_EQ(editor->shortcutButtonText(), "None");
    editor->pressShortcutButton();
    EXPECT_EQ(editor->shortcutButtonText(), "Type a key…");
    // The row is told when the recorder stops, so the button leaves "Type a key…" after the key.
    int shown = 0;
    auto watch = editor->changes().observe([&] { ++shown; });
    recorder.stop();
    EXPECT_EQ(shown, 1);
    watch.reset();
    editor->pressShortcutButton();
    // Option and Shift are not enough without Ctrl or Super, and a refused key leaves the draft's
    // shortcut empty.
    EXPECT_EQ(recorder.press('k', opt | shift), std::string(ActionEditorModel::kNeedsModifier));
    EXPECT_EQ(editor->draft().shortcut, "");
    editor->pressShortcutButton();
    EXPECT_EQ(recorder.press('n', cmd),
              "That shortcut is New chat’s in Orvan. Choose another, or change it in Settings → Shortcuts.");
    editor->pressShortcutButton();
    EXPECT_EQ(recorder.press('c', cmd),
              "That shortcut is the launcher’s in Orvan. Choose another, or change it in Settings → Shortcuts.");
    // Moving New chat to another key frees cmd+n at once, and its new key, cmd+shift+y, is refused
    // from then on.
    overrides["newChat"] = "cmd+shift+y";
    editor->pressShortcutButton();
    EXPECT_EQ(recorder.press('n', cmd), std::nullopt);
    EXPECT_EQ(editor->draft().shortcut, "cmd+n");
    EXPECT_EQ(editor->shortcutButtonText(), "Ctrl+N");
    EXPECT_TRUE(editor->shortcutKey(Shortcut{'y', cmd | shift}).has_value());
    // The desktop's table is read off the main loop when a recording starts, never inside a key's judgement.
    settle();
    const int readsBefore = desktopReads;
    editor->pressShortcutButton();
    // Starting the recording has only queued the read; it runs when the loop does.
    EXPECT_EQ(desktopReads, readsBefore);
    settle();
    EXPECT_EQ(desktopReads, readsBefore + 1);
    EXPECT_EQ(recorder.press('t', cmd | opt), std::string(ActionEditorModel::kDesktopTaken));
    EXPECT_EQ(desktopReads, readsBefore + 1);
    // A refusal keeps the shortcut stored before it.
    EXPECT_EQ(editor->draft().shortcut, "cmd+n");
    editor->clearShortcut();
    EXPECT_EQ(editor->shortcutButtonText(), "None");
}

TEST_F(EditorTest, UnchangedSaveClosesWithoutARequest) {
    auto editor = open(mine(), ActionPlace::mac);
    editor->save();
    settle();
    EXPECT_EQ(fake->requestCount(), 0u);
    EXPECT_FALSE(navigation.editing());
}

// Each case puts a revision, as raw JSON, into the 409 reply and checks what "Save mine" then
// sends. 17 and the string "+17" both read as 17. "abc", "+-17" and 18446744073709551616, which is
// 2^64 and too big for a signed 64-bit number, are ignored, so the action's own revision 3 goes
// out.
TEST_F(EditorTest, ConflictThenSaveMineUsesTheServicesRevision) {
    struct Case {
        std::string revision;
        std::int64_t sent;
    };
    for (const Case& c : {Case{"17", 17}, Case{"\"+17\"", 17}, Case{"\"abc\"", 3}, Case{"\"+-17\"", 3},
                          Case{"18446744073709551616", 3}}) {
        auto editor = open(mine(), ActionPlace::mac);
        // The draft has to differ from the action, as an unchanged save closes without a request.
        editor->setName("Louder");
        fake->reply(409, R"({"error":{"code":"action_revision_conflict","detail":{"revision":)" + c.revision + "}}}");
        editor->save();
        settle();
        ASSERT_TRUE(editor->problem()) << c.revision;
        EXPECT_TRUE(editor->problem()->conflict);
        EXPECT_TRUE(editor->problemOffersButtons());
        EXPECT_FALSE(editor->busy());
        EXPECT_EQ(editor->conflictRevision(), c.sent == 3 ? std::nullopt : std::optional<std::int64_t>(17));
        fake->reply(200, editedActionJSON("p1", R"(,"revision":18)"));
        fake->reply(200, R"({"actions":[]})");
        editor->saveMine();
        settle();
        // A successful save sends the edit and then fetches the list, so the edit is the last
        // request but one. Counting from the end works in every round, while the transport keeps
        // the requests of earlier rounds.
        EXPECT_EQ(parseJson(fake->requests()[fake->requestCount() - 2].body)["expected_revision"], c.sent)
            << c.revision;
        EXPECT_FALSE(navigation.editing());
    }
}

TEST_F(EditorTest, ReloadAfterAConflictTakesTheServicesVersion) {
    auto editor = open(mine(), ActionPlace::mac);
    editor->setName("Mine");
    // No revision in the reply: the conflict still counts, and a reload needs only the action's
    // id.
    fake->reply(409, R"({"error":{"code":"action_revision_conflict"}})");
    editor->save();
    settle();
    fake->reply(200, editedActionJSON("p1", R"(,"name":"Theirs","instructions":"x","revision":9)"));
    editor->reload();
    settle();
    EXPECT_FALSE(editor->problem());
    EXPECT_EQ(editor->draft().name, "Theirs");
    EXPECT_EQ(editor->revision(), 9);
    // A failed reload closes the editor silently.
    fake->reply(404, R"({"error":{"code":"action_not_found"}})");
    editor->reload();
    settle();
    EXPECT_FALSE(navigation.editing());
}

// Saving a new action with a shortcut takes two steps, creating it and then setting the shortcut.
// Here the first succeeds and the second is refused, so the editor must carry on as the editor of
// the saved action.
TEST_F(EditorTest, ARefusedPreferenceKeepsTheEditorOnTheSavedAction) {
    auto editor = open(std::nullopt, ActionPlace::mac);
    editor->setName("New");
    editor->setInstructions("Go");
    editor->shortcutKey(Shortcut{'j', cmd | shift});
    fake->reply(201, editedActionJSON("p7", R"(,"revision":1)"));
    fake->reply(409, R"({"error":{"code":"action_shortcut_taken","detail":{"name":"Other"}}})");
    fake->reply(200, R"({"actions":[]})");
    editor->save();
    settle();
    EXPECT_EQ(editor->action()->id, "p7");
    EXPECT_EQ(editor->revision(), 1);
    // The service's reply names the action "p7", yet the draft keeps what the person typed.
    EXPECT_EQ(editor->draft().name, "New");
    EXPECT_EQ(editor->problem()->text, "That shortcut is Other’s.");
    EXPECT_TRUE(navigation.editing());  // still open
    // The second save edits the saved action rather than making another.
    editor->setName("Newer");
    fake->reply(200, editedActionJSON("p7", R"(,"revision":2)"));
    fake->reply(200, editedActionJSON("p7", R"(,"revision":2,"shortcut":"cmd+shift+j")"));
    fake->reply(200, R"({"actions":[]})");
    editor->save();
    settle();
    const auto requests = fake->requests();
    // The first save made requests 0 to 2: create, shortcut, list. Number 3 therefore opens the
    // second save, and it must be an edit of p7, not another create.
    EXPECT_EQ(requests[3].method, "PATCH");
    EXPECT_EQ(requests[3].url, "https://api.example.com/api/v2/actions/p7");
}

TEST_F(EditorTest, ALateDuplicateDoesNotMoveAnotherEditor) {
    auto editor = open(mine(), ActionPlace::mac);
    fake->reply(201, editedActionJSON("p9"));
    fake->reply(200, R"({"actions":[]})");
    editor->duplicate(ActionPlace::iphone);
    EXPECT_TRUE(editor->busy());
    // The duplicate is under way but nothing has been sent, so destroying the editor next leaves
    // the request to outlive it.
    EXPECT_EQ(fake->requestCount(), 0u);
    editor.reset();  // the editor goes before the reply
    AccountAction other = mine();
    other.id = "p2";
    navigation.setEditing(ActionEditTarget::editing(other));
    settle();
    // The request still goes out and the copy is still made; only the move to it is dropped.
    EXPECT_EQ(fake->requests().front().headers.value("Idempotency-Key"), "k-1:duplicate:iphone");
    ASSERT_TRUE(navigation.editing());
    EXPECT_EQ(navigation.editing()->action()->id, "p2");
    // While it still holds the editor's target, the move happens.
    auto again = open(mine(), ActionPlace::mac);
    fake->reply(201, editedActionJSON("p10"));
    fake->reply(200, R"({"actions":[]})");
    again->duplicate(ActionPlace::keyboard);
    settle();
    EXPECT_EQ(navigation.editing()->action()->id, "p10");
}

}  // namespace
}  // namespace orvan
