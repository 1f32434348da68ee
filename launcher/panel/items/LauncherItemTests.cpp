/*
 * Checks the ids of launcher items and what running each kind does. A fake host records the calls
 * it gets, and a simulated workspace reports a launch only after half a second on a manual clock.
 * Tests therefore run an item, advance the loop and then read the recorded calls. Sign-in state
 * and launcher generation are plain fields of the host that a test changes between these steps.
 */
#include <gtest/gtest.h>

#include "base/async/RunLoop.h"
#include "launcher/panel/items/LauncherItem.h"
#include "os/workspace/Workspace.h"

namespace orvan {
namespace {

// Actions, tabs, errors and hiding go into one list, so a test can compare their order as well as
// their content. "nokey" records the request to show that signing in is needed.
struct FakeHost final : LauncherItemHost {
    bool isSignedIn = true;
    std::uint64_t generation = 1;
    std::vector<std::string> calls;

    bool signedIn() const override { return isSignedIn; }
    void showSignInNeeded() override { calls.push_back("nokey"); }
    void run(const Action& action) override { calls.push_back("run:" + action.id); }
    void openFilesTab() override { calls.push_back("files"); }
    void openClipboardHistory() override { calls.push_back("clipboard"); }
    std::uint64_t launcherGeneration() const override { return generation; }
    void setLauncherError(std::string message) override { calls.push_back("error:" + message); }
    void hidePanel() override { calls.push_back("hide"); }
};

Action grammarAction(std::string id) {
    Action a;
    a.id = std::move(id);
    a.title = "Fix grammar";
    return a;
}

// The last field, empty here, is the bus name; without one the application is started from its
// arguments, the program followed by "--new".
InstalledApplication app(std::string name, std::string program) {
    return {"/usr/share/applications/" + name + ".desktop", name, {program, "--new"}, "", std::nullopt, ""};
}

TEST(LauncherItemTests, IdsAndTheBuiltInActionsDrawnForThem) {
    // An application is identified by the path of its desktop file, not by its name.
    EXPECT_EQ(LauncherItem{grammarAction("fix")}.id(), "action:fix");
    EXPECT_EQ(LauncherItem{app("gedit", "gedit")}.id(), "app:/usr/share/applications/gedit.desktop");
    EXPECT_EQ(LauncherItem{LauncherItem::Files{}}.id(), "builtin:files");
    EXPECT_EQ(LauncherItem{LauncherItem::Clipboard{}}.id(), "builtin:clipboard");
    // The drawn action has an id of its own, "builtin-files", apart from the item's
    // "builtin:files".
    EXPECT_EQ(LauncherItem{LauncherItem::Files{}}.drawnAction()->id, "builtin-files");
    EXPECT_EQ(LauncherItem{LauncherItem::Clipboard{}}.drawnAction()->title, "Clipboard History");
    EXPECT_FALSE(LauncherItem{app("gedit", "gedit")}.drawnAction());
    EXPECT_EQ(outputBadge(ActionOutputMode::inlineMode), "insert");
    EXPECT_EQ(outputBadge(ActionOutputMode::replaceSelection), "replace");
}

class LauncherItemRunnerTests : public ::testing::Test {
protected:
    // Members are built from top to bottom, so the clock must come before the loop and workspace,
    // and all of them before the runner that is given them.
    ManualClock clock;
    RunLoop loop{clock};
    SimulatedWorkspace workspace{clock, seconds(0.5)};
    FakeHost host;
    LauncherItemRunner runner{host, workspace, loop};
};

TEST_F(LauncherItemRunnerTests, DispatchesEachKindAndNothingRunsWhileSignedOut) {
    runner.runItem({grammarAction("fix")});
    runner.runItem({LauncherItem::Files{}});
    runner.runItem({LauncherItem::Clipboard{}});
    host.isSignedIn = false;
    runner.runItem({grammarAction("fix")});
    runner.runItem({app("gedit", "gedit")});
    // Goes past the half second a launch takes, so an application started in spite of the sign-out
    // would show up below.
    loop.advance(seconds(1));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"run:fix", "files", "clipboard", "nokey", "nokey"}));
    EXPECT_TRUE(workspace.launched().empty());
}

TEST_F(LauncherItemRunnerTests, AnApplicationStartsWithItsArgumentsAndHidesThePanelOrReportsTheFailure) {
    // The failure is set for the program "broken", while the message shown to the user names the
    // application, "Broken".
    workspace.failLaunching("broken", "Failed to execute child process \u201cbroken\u201d");
    runner.runItem({app("Gedit", "gedit")});
    runner.runItem({app("Broken", "broken")});
    EXPECT_TRUE(host.calls.empty());  // the outcome comes later
    loop.advance(seconds(0.5));
    EXPECT_EQ(host.calls,
              (std::vector<std::string>{
                  "hide", "error:Couldn\u2019t open Broken: Failed to execute child process \u201cbroken\u201d"}));
    EXPECT_EQ(workspace.launched().front().arguments, (std::vector<std::string>{"gedit", "--new"}));
}

TEST_F(LauncherItemRunnerTests, AnActivatableApplicationStartsOverTheBusAndFallsBackToItsArguments) {
    InstalledApplication busOnly{"/a/org.example.Calc.desktop", "Calc", {}, "", std::nullopt, "org.example.Calc"};
    InstalledApplication both{"/a/org.example.Both.desktop", "Both", {"both"}, "", std::nullopt, "org.example.Both"};
    InstalledApplication gone{"/a/org.example.Gone.desktop", "Gone", {}, "", std::nullopt, "org.example.Gone"};
    // "Both" fails on the bus but has arguments to fall back to, so it still starts and hides the
    // panel. "Gone" has none, so its bus failure is what gets reported.
    workspace.failLaunching("org.example.Both", "not provided");
    workspace.failLaunching("org.example.Gone", "The name org.example.Gone was not provided");
    for (const auto& application : {busOnly, both, gone}) {
        runner.runItem({application});
        // Each outcome is awaited before the next item runs, which keeps the host's calls in the
        // order of the list even though "Both" takes two attempts.
        loop.advance(seconds(1));
    }
    EXPECT_EQ(workspace.activated(),
              (std::vector<std::string>{"org.example.Calc", "org.example.Both", "org.example.Gone"}));
    EXPECT_EQ(workspace.launched(), (std::vector<SimulatedWorkspace::Launch>{{{"both"}, std::nullopt}}));
    EXPECT_EQ(host.calls,
              (std::vector<std::string>{"hide", "hide",
                                        "error:Couldn\u2019t open Gone: The name org.example.Gone was not provided"}));
}

TEST_F(LauncherItemRunnerTests, AnOutcomeAfterTheLauncherMovedOnIsDropped) {
    workspace.failLaunching("broken", "gone");
    runner.runItem({app("Gedit", "gedit")});
    runner.runItem({app("Broken", "broken")});
    // Both launches began under generation 1, so neither the success may hide the panel nor the
    // failure set an error.
    host.generation = 2;  // the panel was shown again meanwhile
    loop.advance(seconds(1));
    EXPECT_TRUE(host.calls.empty());
    // The failed attempt counts too: dropping an outcome does not undo the launch.
    EXPECT_EQ(workspace.launched().size(), 2u);
}

}  // namespace
}  // namespace orvan
