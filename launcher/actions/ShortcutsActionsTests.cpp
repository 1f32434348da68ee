/*
 * Runs ShortcutsActions against fakes of the launcher and the recordings, checking results, error
 * texts and the order of calls the fakes log. Coroutine actions are driven to their end on a run
 * loop with a manual clock. Within a test the fakes keep their state from step to step, so many
 * steps depend on the ones before them.
 */
#include "launcher/actions/ShortcutsActions.h"

#include <gtest/gtest.h>

#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "tests/support/launcher/ShortcutsFakes.h"

namespace orvan {
namespace {

using Kind = OrvanShortcutError::Kind;

// Members are built in the order declared: loop needs clock, and actions holds references to app
// and recordings, so it must come after them.
struct ShortcutsTest : ::testing::Test {
    ManualClock clock;
    RunLoop loop{clock};
    testing::FakeShortcutsApp app;
    testing::FakeShortcutsRecordings recordings;
    ShortcutsActions actions{app, recordings};

    // Returns the OrvanShortcutError that the call throws. An exception of another type passes
    // through to the test framework; a call that throws nothing is recorded as a failure, and an
    // error is still returned so the caller has something to compare.
    template <class F>
    OrvanShortcutError failure(F&& call) {
        try {
            call();
        } catch (const OrvanShortcutError& error) {
            return error;
        }
        ADD_FAILURE() << "no OrvanShortcutError";
        return OrvanShortcutError(Kind::cannotStart, "none");
    }
    // An error thrown inside the task comes out of this call, which is what lets failure() catch
    // it.
    std::string run(Task<std::string> task) { return loop.runUntilDone(std::move(task)); }

    static Action action(std::string id, std::string title, std::optional<std::string> alias = std::nullopt) {
        Action a;
        a.id = std::move(id);
        a.title = std::move(title);
        a.alias = std::move(alias);
        return a;
    }
    // A larger day means a newer recording.
    static ShortcutsRecordings::Recording recording(std::string id, int day) {
        return {std::move(id), TimePoint{} + std::chrono::hours(24 * day)};
    }
    // Ids count up from zero, so page(200, "a") ends in "a199", the cursor expected for the next
    // page. Minutes are put on the last item only.
    static std::vector<nlohmann::json> page(std::size_t count, const std::string& prefix,
                                            std::optional<std::string> minutes = std::nullopt) {
        std::vector<nlohmann::json> items;
        for (std::size_t i = 0; i < count; ++i) items.push_back({{"id", prefix + std::to_string(i)}});
        if (minutes && !items.empty()) items.back()["minutes"] = *minutes;
        return items;
    }
};

TEST_F(ShortcutsTest, SignedOutActionsFailWithTheSignInText) {
    app.isSignedIn = false;
    app.actions = {action("a1", "Fix")};
    for (const auto& call :
         std::vector<std::function<void()>>{[&] { actions.ask("hi"); }, [&] { actions.runQuickAction("a1", "x"); },
                                            [&] { run(actions.startRecording()); }}) {
        const OrvanShortcutError error = failure(call);
        EXPECT_EQ(error.kind(), Kind::signIn);
        EXPECT_EQ(error.errorDescription(), "Open Orvan and sign in before using this shortcut.");
    }
    // No logged call means the sign-in check came before the app was brought forward.
    EXPECT_TRUE(app.calls.empty());
    // Stopping needs no sign-in, and says so when nothing records.
    EXPECT_EQ(failure([&] { actions.stopAndTranscribe(); }).errorDescription(), "No recording is running in Orvan.");
}

TEST_F(ShortcutsTest, AskKeepsTheFirst16000Characters) {
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "é";
    actions.ask(text);
    EXPECT_EQ(app.calls, (std::vector<std::string>{"activate", "new chat"}));
    // Each "é" takes two bytes in UTF-8, so 16,000 characters are 32,000 bytes; a cut by bytes
    // would give half of that.
    EXPECT_EQ(app.draft->size(), 32000u);
}

TEST_F(ShortcutsTest, RunQuickActionPicksItsInput) {
    app.actions = {action("a1", "Fix")};
    app.pasteboard = "copied";
    // An empty text counts as none, so the pasteboard is used.
    actions.runQuickAction("a1", std::string());
    EXPECT_EQ(app.selected, "copied");
    EXPECT_EQ(app.calls, (std::vector<std::string>{"activate", "show panel", "run a1"}));
    app.selected.reset();
    app.pasteboard.reset();
    actions.runQuickAction("a1", std::nullopt);
    EXPECT_FALSE(app.selected);  // the capture stays
    actions.runQuickAction("a1", "given");
    EXPECT_EQ(app.selected, "given");
    EXPECT_EQ(failure([&] { actions.runQuickAction("gone", "x"); }).errorDescription(),
              "That action isn’t in your launcher. Choose one from the list.");
}

TEST_F(ShortcutsTest, ClipboardItemIsTheNewestTextEntry) {
    app.clipboard = {{false, std::nullopt}, {true, "newest"}, {true, "older"}};
    EXPECT_EQ(actions.clipboardItem(), "newest");
    app.clipboard = {{false, std::nullopt}};
    EXPECT_EQ(failure([&] { actions.clipboardItem(); }).kind(), Kind::noClipboard);
    // The empty newest text ends the search; "older" must not be returned in its place.
    app.clipboard = {{true, std::string()}, {true, "older"}};
    EXPECT_EQ(failure([&] { actions.clipboardItem(); }).kind(), Kind::noClipboard);
}

TEST_F(ShortcutsTest, StartAndStopRecording) {
    recordings.active = true;
    EXPECT_EQ(run(actions.startRecording()), "Orvan already has an active recording.");
    // The successful start leaves the fake recording, which the stop below then finishes.
    recordings.active = false;
    EXPECT_EQ(run(actions.startRecording()), "Recording started in Orvan.");
    EXPECT_EQ(recordings.opened, 1);
    EXPECT_EQ(actions.stopAndTranscribe(), "Recording finished. Orvan is transcribing it.");

    recordings.startSucceeds = false;
    recordings.offer = true;
    // The first failure uses up the offer. The second, with the same setup, therefore finds
    // neither offer nor notice and gives the general text.
    EXPECT_EQ(failure([&] { run(actions.startRecording()); }).errorDescription(),
              "Already recording on another device. Open Orvan to record here anyway.");
    EXPECT_FALSE(recordings.offer);  // no offer is left behind
    EXPECT_EQ(failure([&] { run(actions.startRecording()); }).errorDescription(),
              "Recording could not start. Open Orvan and try again.");
    recordings.currentNotice = "Check your account before recording.";
    EXPECT_EQ(failure([&] { run(actions.startRecording()); }).errorDescription(),
              "Check your account before recording.");
    // This check comes before the start is tried, so the notice still set above does not show.
    recordings.starting = true;
    EXPECT_EQ(failure([&] { run(actions.startRecording()); }).errorDescription(),
              "Recording start is already in progress.");
}

TEST_F(ShortcutsTest, LatestMinutesSearchesTheFiveNewestAndPagesByCursor) {
    recordings.currentToken.reset();
    EXPECT_EQ(failure([&] { run(actions.latestMinutes()); }).kind(), Kind::signIn);
    recordings.currentToken = "t";
    // With a token but no recordings the search ends before any request is made.
    EXPECT_EQ(failure([&] { run(actions.latestMinutes()); }).kind(), Kind::noOutput);
    EXPECT_TRUE(recordings.requests.empty());

    for (int day = 1; day <= 6; ++day) recordings.list.push_back(recording("r" + std::to_string(day), day));
    // Only the oldest of six recordings has minutes. The five requests go to r6 down to r2, so r1
    // is never reached.
    recordings.pages["r1"] = {page(1, "x", "too old")};
    EXPECT_EQ(failure([&] { run(actions.latestMinutes()); }).kind(), Kind::noOutput);
    EXPECT_EQ(recordings.requests.size(), 5u);
    EXPECT_EQ(recordings.requests.front().first, "r6");

    // A full page asks for the next one after its last id; the minutes come from the gathered results.
    recordings.requests.clear();
    recordings.pages["r6"] = {page(200, "a"), page(3, "b", "Minutes!")};
    EXPECT_EQ(run(actions.latestMinutes()), "Minutes!");
    EXPECT_EQ(recordings.requests,
              (std::vector<std::pair<std::string, std::optional<std::string>>>{{"r6", std::nullopt}, {"r6", "a199"}}));

    // A repeated cursor ends the paging with what was gathered.
    recordings.requests.clear();
    recordings.pages["r6"] = {page(200, "same")};  // the last page repeats for ever
    EXPECT_EQ(failure([&] { run(actions.latestMinutes()); }).kind(), Kind::noOutput);
    // r6 is asked twice: the first page sets the cursor to "same199", and the second ends on the
    // same id and stops the paging. The other four, r5 to r2, take one request each.
    EXPECT_EQ(recordings.requests.size(), 2u + 4u);

    // A failing request ends the action with its error, untried recordings left.
    recordings.requests.clear();
    recordings.pages["r6"] = {{nlohmann::json("fail")}};
    EXPECT_THROW(run(actions.latestMinutes()), Error);
    EXPECT_EQ(recordings.requests.size(), 1u);
}

TEST_F(ShortcutsTest, QuickActionQuery) {
    app.actions = {action("a1", "Fix Grammar", "fg"), action("a2", "Translate", "TR"), action("a3", "Summary")};
    EXPECT_EQ(actions.suggestedEntities().size(), 3u);
    EXPECT_EQ(actions.entitiesMatching("").size(), 3u);
    EXPECT_EQ(actions.entitiesMatching("GRAM"), (std::vector<ShortcutsActions::Entity>{{"a1", "Fix Grammar"}}));
    EXPECT_EQ(actions.entitiesMatching("FG"), (std::vector<ShortcutsActions::Entity>{{"a1", "Fix Grammar"}}));
    EXPECT_TRUE(actions.entitiesMatching("TR").size() == 1u);  // by title ("Translate"), never by "TR"
    EXPECT_TRUE(actions.entitiesMatching("tr").size() == 1u);
    // The ids are given out of order, with one repeated and one unknown; the answer has launcher
    // order and one entry for each known id.
    EXPECT_EQ(actions.entitiesFor({"a3", "gone", "a1", "a3"}),
              (std::vector<ShortcutsActions::Entity>{{"a1", "Fix Grammar"}, {"a3", "Summary"}}));
}

}  // namespace
}  // namespace orvan
