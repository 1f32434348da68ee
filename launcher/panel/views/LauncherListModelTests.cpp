/*
 * Checks the rows of the actions screen together with the launcher state's tabs, modes, two-letter
 * codes and highlight, through a shared test world instead of a real panel. Every test calls
 * makeWorld before it uses the list or the state, then sets a library, applications or typed text,
 * and reads the row ids, the mode or what the world recorded. Results of scans and of icon
 * preparation are read after loop.runUntilIdle(), because that work is queued. Time moves by
 * advance(), so the 30-second limit is crossed without waiting.
 */
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "launcher/gateway/LLMRequest.h"
#include "launcher/panel/items/LauncherIcons.h"
#include "launcher/panel/items/LauncherItemListView.h"
#include "launcher/panel/items/PreparedIcons.h"
#include "launcher/panel/items/ShapedTexts.h"
#include "launcher/panel/views/testdata/ViewsWorld.h"

namespace orvan {
namespace {

using Mode = AppState::Mode;

class LauncherListTest : public testing::ViewsWorld {
protected:
    // Rows are compared by id, so that one vector checks which rows there are and their order at
    // once. The prefixes "app:" and "action:" keep the two kinds apart. The list is asked anew on
    // each call, so the result follows the query and tab of that moment.
    std::vector<std::string> ids() const {
        std::vector<std::string> out;
        for (const LauncherItem& item : list->visibleItems()) out.push_back(item.id());
        return out;
    }
    // The alias is stored as given, capitals included, which the "SA" and "SS" cases rely on.
    // Tests that need another input than selected text overwrite it on the returned action.
    static Action action(std::string id, std::string title, std::optional<std::string> alias = std::nullopt) {
        Action a;
        a.id = std::move(id);
        a.title = std::move(title);
        a.alias = std::move(alias);
        a.input = ActionInput::selectedText;
        return a;
    }
};

TEST_F(LauncherListTest, TypedTextPutsMatchingAppsFirstAndFiltersActionsByTitleOrAlias) {
    makeWorld();
    stage().library({action("sum", "Summarize", "ss"), action("sav", "Save as", "zz"), action("off", "Safe mode"),
                     action("tr", "Translate", "SA")});
    // For "sa", Safari and Samba Sharing match, and f before m puts Safari first; Terminal and
    // Mail do not contain it.
    list->setApplications({app("Terminal"), app("Safari"), app("Samba Sharing"), app("Mail")});

    EXPECT_EQ(ids(), (std::vector<std::string>{"action:sum", "action:sav", "action:off", "action:tr"}))
        << "nothing typed: the actions alone";

    type("sa");
    // Apps containing "sa" (prefix first, then by name), then actions by title or by alias as stored ("SA" is
    // not a lower-case prefix match).
    EXPECT_EQ(ids(), (std::vector<std::string>{"app:/usr/share/applications/Safari.desktop",
                                               "app:/usr/share/applications/Samba Sharing.desktop", "action:sav",
                                               "action:off"}));

    // Opening a tab empties the query. If "sa" were still in force, two applications would be
    // listed here instead of four.
    state->openTool("bexil-apps");
    EXPECT_EQ(ids().size(), 4u) << "the Apps tab lists every application and no action";
    for (const char* tab : {"bexil-calculator", "bexil-chat"}) {
        state->openTool(tab);
        EXPECT_TRUE(state->visibleActions().empty()) << tab;
    }
}

TEST_F(LauncherListTest, AppsMatchIgnoringCaseAndAccentsAndSortAsAFileBrowserDoes) {
    makeWorld();
    state->openTool("bexil-apps");
    // The two spellings of the accented name, one code point or U with a combining mark, are
    // canonically equal, so they must come out in the order given here. The repeated "Zoo 2" must
    // be listed twice, not merged.
    list->setApplications({app("zoo 10"), app("Zebra"), app("Ubuntu"), app("Amazing Zoo"), app("Zoo 2"),
                           app("\u00DCber"), app("Zoo 2"), app("U\u0308ber")});
    auto names = [&] {
        std::vector<std::string> out;
        for (const InstalledApplication& a : list->matchingApplications()) out.push_back(a.name);
        return out;
    };
    struct Case {
        const char* query;
        std::vector<std::string> expected;
    };
    // With no query, "zoo 10" comes last because 2 is less than 10 as a number, though as text "1"
    // would sort before "2". The accented names precede "Ubuntu" because, accents aside, their
    // third letter e comes before u.
    const std::vector<Case> cases = {
        // Numbers in names by value, letters before case and accents; canonically equal names as listed.
        {"", {"Amazing Zoo", "\u00DCber", "U\u0308ber", "Ubuntu", "Zebra", "Zoo 2", "Zoo 2", "zoo 10"}},
        // Prefix matches first, each group in that order.
        {"zo", {"Zoo 2", "Zoo 2", "zoo 10", "Amazing Zoo"}},
        // "ub" is in "\u00DCber" when accents are ignored, but only "Ubuntu" starts with it.
        {"ub", {"Ubuntu", "\u00DCber", "U\u0308ber"}},
        {"xyz", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        // These are the two calls the panel's query field makes on an edit. The loop then runs, so
        // that work the change queued is finished before the names are read.
        state->setQuery(c.query);
        state->queryChanged();
        loop.runUntilIdle();
        EXPECT_EQ(names(), c.expected);
    }
}

TEST_F(LauncherListTest, AScreenAreaPutsImageActionsFirst) {
    makeWorld();
    Action image = action("ocr", "Extract text");
    image.input = ActionInput::screenshot;
    // The image action stands in the middle, so that its move to the front shows, and so does the
    // kept order of the other two.
    stage().library(std::vector<Action>{action("sum", "Summarize"), image, action("fix", "Fix")});
    CaptureSnapshot area = state->snapshot();
    area.screenArea = true;
    state->useCapture(area);
    EXPECT_EQ(ids(), (std::vector<std::string>{"action:ocr", "action:sum", "action:fix"}));
}

TEST_F(LauncherListTest, TwoTypedLettersActAtOnceButPastedOrLongerTextSearches) {
    makeWorld();
    stage().library(std::vector<Action>{action("sum", "Summarize", "SS")});

    type("em");
    EXPECT_EQ(state->mode(), Mode::characters);
    EXPECT_EQ(state->selectedTab(), "bexil-emoji");
    EXPECT_EQ(recorder.calls.back(), "picker emoji");

    // Going back to the first tab also empties the query, which gives the next letters the empty
    // start that a code needs.
    state->openTool("quick");
    paste("em");
    EXPECT_EQ(state->mode(), Mode::actions) << "pasted letters only search";

    // The pasted "em" is still in the field. Without this reset the typed letters would continue
    // it, and "sf" would not start from an empty query.
    state->setQuery("");
    type("sf");
    EXPECT_EQ(state->mode(), Mode::files);

    state->openTool("quick");
    type("ss");
    // When no action is active, value_or gives an action with an empty id, so the check fails with
    // a readable message instead of reading an empty optional.
    EXPECT_EQ(state->activeAction().value_or(Action{}).id, "sum") << "an alias runs its action, in any case";
    // Exactly one request: opening the emoji and file screens by their codes sent none.
    ASSERT_EQ(requests.size(), 1u);

    state->backToActions();
    state->openTool("bexil-apps");
    type("em");
    EXPECT_EQ(state->mode(), Mode::actions) << "never on the Apps tab";

    state->openTool("quick");
    // The last two letters spell the emoji code, but z came first, so the query was no longer
    // empty when they were typed.
    type("zem");
    EXPECT_EQ(state->mode(), Mode::actions) << "a code is two letters from an empty query";
}

TEST_F(LauncherListTest, CodesWaitForReturnWhenTheyDoNotFireInstantly) {
    makeWorld();
    AppConfig config = state->config();
    config.aliasFiresInstantly = false;
    stage().config(config);
    type("em");
    EXPECT_EQ(state->mode(), Mode::actions);
    EXPECT_EQ(state->query(), "em");
}

TEST_F(LauncherListTest, ReturnRunsTheHighlightedRowOrAsksWithTheQuery) {
    makeWorld();
    Action ask = action("ask", "Ask anything");
    ask.input = ActionInput::command;
    stage().library(std::vector<Action>{action("sum", "Summarize"), action("fix", "Fix grammar"), ask});

    type("fix");
    // "fix" leaves a single row, so position 7 has to land on row 0 for Return to run "Fix
    // grammar".
    state->highlight(7);  // past the end: the last row
    state->submitQuery();
    loop.runUntilIdle();
    EXPECT_EQ(state->activeAction().value_or(Action{}).id, "fix");

    state->backToActions();
    // None of the three titles matches this text, so there is no row to run, and Return has to
    // send the text to an Ask action.
    type("what is a monad");
    ASSERT_TRUE(list->visibleItems().empty());
    state->submitQuery();
    loop.runUntilIdle();
    EXPECT_EQ(state->activeAction().value_or(Action{}).id, "ask") << "the library's enabled Ask action wins";

    std::vector<Action> without = state->library();
    // The Ask action was added last, so back() is the one switched off. With it disabled, Return
    // falls back to the built-in action, whose id is "ask.command" and whose system prompt the
    // request must carry.
    without.back().isEnabled = false;
    stage().library(without);
    state->backToActions();
    type("what is a monad");
    state->submitQuery();
    loop.runUntilIdle();
    EXPECT_EQ(state->activeAction().value_or(Action{}).id, "ask.command");
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().system, AppState::askAction().systemPrompt);

    state->backToActions();
    state->openTool("bexil-apps");
    type("nothing here");
    // Counted after the typing, so that only the Return below could raise the number.
    const std::size_t before = requests.size();
    state->submitQuery();
    loop.runUntilIdle();
    EXPECT_EQ(requests.size(), before) << "an empty Apps list runs nothing";
}

TEST_F(LauncherListTest, TheHighlightStaysWithinTheVisibleRows) {
    makeWorld();
    stage().library(std::vector<Action>{action("a", "Alpha"), action("b", "Beta")});
    list->setApplications({app("Alpine"), app("Zed")});
    // With nothing typed the applications are not listed, so there are two rows, and a move by 5
    // from row 0 stops at 1.
    state->moveSelection(5);
    EXPECT_EQ(state->selectedIndex(), 1);
    type("al");
    EXPECT_EQ(state->selectedIndex(), 0) << "a query change goes back to the first row";
    // "al" leaves two rows: 0 + 3 is held at 1, and then 1 - 9 is held at 0.
    state->moveSelection(3);
    EXPECT_EQ(state->selectedIndex(), 1) << "Alpine and Alpha";
    state->moveSelection(-9);
    EXPECT_EQ(state->selectedIndex(), 0);
}

TEST_F(LauncherListTest, ApplicationsAreScannedAtMostEvery30Seconds) {
    makeWorld();
    installed = {app("Terminal")};
    list->refreshApplications();
    list->refreshApplications();  // while the first runs
    loop.runUntilIdle();
    EXPECT_EQ(scans, 1);
    ASSERT_EQ(list->applications().size(), 1u);

    // The limit is exclusive: exactly 30 s after the last scan ended nothing starts, while 30.5 s
    // is enough.
    advance(30);
    list->refreshApplications();
    loop.runUntilIdle();
    EXPECT_EQ(scans, 1) << "30 s is not stale yet";
    advance(0.5);
    installed.push_back(app("Mail"));
    list->refreshApplications();
    loop.runUntilIdle();
    EXPECT_EQ(scans, 2);
    EXPECT_EQ(list->applications().size(), 2u);

    // A scan that finds the same applications changes nothing: the shown rows are not drawn again a moment
    // after the panel shows, under the letters being typed.
    int changes = 0;
    // Subscribed only after the two scans that did change the list, so that the counter sees the
    // third alone.
    Observable::Subscription listening = list->changes().observe([&] { ++changes; });
    advance(31);
    list->refreshApplications();
    loop.runUntilIdle();
    EXPECT_EQ(scans, 3);
    EXPECT_EQ(changes, 0);
}

TEST_F(LauncherListTest, TheWarmUpScansOnceWhenNothingWasScannedAndLeavesTheRowsAlone) {
    makeWorld();
    installed = {app("Terminal"), app("Mail")};
    // With nothing typed the first tab shows actions only, so the applications the warm-up brings
    // in must not alter these ids.
    const std::vector<std::string> before = ids();
    list->warmUp();
    list->warmUp();  // while its scan runs
    loop.runUntilIdle();
    EXPECT_EQ(scans, 1);
    EXPECT_EQ(list->applications().size(), 2u);
    EXPECT_EQ(ids(), before) << "no query is left behind";

    // Warm already: nothing more, even once the list is stale.
    advance(31);
    list->warmUp();
    loop.runUntilIdle();
    EXPECT_EQ(scans, 1);
}

TEST_F(LauncherListTest, TheWarmUpPreparesTheApplicationsIconsOffTheLoopAndALaterScanTheNewOnes) {
    QTemporaryDir folder;
    // The QFile is closed, and so flushed, when the lambda returns; the path handed out therefore
    // names a complete picture. The folder is declared first and outlives all the icon loading
    // below.
    auto iconFile = [&](const QString& name) {
        QFile file(folder.path() + "/" + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<svg xmlns='http://www.w3.org/2000/svg' width='24' height='24'>"
                   "<circle cx='12' cy='12' r='10' fill='#3070c0'/></svg>");
        return file.fileName().toStdString();
    };
    auto withIcon = [](std::string name, std::string icon) {
        InstalledApplication a = app(std::move(name));
        a.icon = std::move(icon);
        return a;
    };
    const QSize pixels = LauncherIcons::applicationIconPixels();
    // Prepared pictures and shaped texts are reached through static calls and outlast a single
    // test. They are dropped here so that earlier ones cannot satisfy the checks, and again at the
    // end for the tests that follow.
    PreparedIcons::forget();
    ShapedTexts::forget();
    makeWorld();
    const std::string terminal = iconFile("terminal.svg");
    const std::string mail = iconFile("mail.svg");
    // Two applications share one icon file and one has no icon, so the preparation has to cope
    // with a repeated and a missing name.
    installed = {withIcon("Terminal", terminal), withIcon("Files", terminal), app("No icon")};
    // The scan is finished before the warm-up, which therefore has its applications at hand and
    // need not wait for them.
    list->refreshApplications();
    loop.runUntilIdle();

    list->warmUp();
    EXPECT_EQ(PreparedIcons::find(terminal, pixels), nullptr) << "not drawn on the main loop as it warms";
    loop.runUntilIdle();
    const QImage* prepared = PreparedIcons::find(terminal, pixels);
    ASSERT_NE(prepared, nullptr);
    EXPECT_EQ(prepared->size(), pixels);
    // Shaping goes on while Qt's own events are processed. The bound of 1000 turns makes a shaping
    // that never ends fail the checks below instead of hanging the test.
    for (int i = 0; i < 1000 && ShapedTexts::preparing(); ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(LauncherItemRow::applicationTextsPrepared("Terminal")) << "the names are shaped as it warms too";
    EXPECT_TRUE(LauncherItemRow::applicationTextsPrepared("No icon"));

    // Warm: a scan that brings an application prepares its icon as it comes.
    installed.push_back(withIcon("Mail", mail));
    advance(31);
    list->refreshApplications();
    loop.runUntilIdle();
    ASSERT_EQ(list->applications().size(), 4u);
    EXPECT_NE(PreparedIcons::find(mail, pixels), nullptr);
    for (int i = 0; i < 1000 && ShapedTexts::preparing(); ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(LauncherItemRow::applicationTextsPrepared("Mail"));
    PreparedIcons::forget();
    ShapedTexts::forget();
}

TEST_F(LauncherListTest, ToolsNeedTheAccountAndSwitchModeTabAndQueryTogether) {
    makeWorld(false);
    state->openTool("bexil-calculator");
    EXPECT_EQ(state->mode(), Mode::nokey);
    EXPECT_EQ(state->selectedTab(), "quick") << "signed out: the tab stays";

    // The counter is shared by the whole process, so only its growth is checked, not a fixed
    // value.
    const std::uint64_t generation = LauncherGeneration::value();
    state->openFilesTab();
    EXPECT_GT(LauncherGeneration::value(), generation) << "counted even when signed out";

    state->setSignedIn(true);
    state->setMode(Mode::actions);
    state->setQuery("abc");
    // The panel gives its query field the focus again when this tick changes, so opening a tool
    // has to count exactly one step.
    const int tick = state->sessionTick();
    state->openTool("bexil-calculator");
    EXPECT_EQ(state->mode(), Mode::calculator);
    EXPECT_EQ(state->query(), "");
    EXPECT_EQ(calculator.calls.back(), "editing");
    EXPECT_EQ(state->sessionTick(), tick + 1);

    state->openTool("bexil-files");
    EXPECT_EQ(state->mode(), Mode::files);
    EXPECT_EQ(recorder.calls.back(), "files refresh");

    state->openTool("bexil-clipboard");
    EXPECT_EQ(state->mode(), Mode::clipboard);
    EXPECT_EQ(recorder.calls.back(), "clipboard open none") << "no app given: the snapshot's source, here none";

    // The list is exact and in order: had the signed-out openFilesTab recorded its tip, "files"
    // would stand first.
    EXPECT_EQ(tips, (std::vector<std::string>{"launcher-tools", "files", "clipboard-history"}));
}

TEST_F(LauncherListTest, SwitchingTabsWrapsAroundTheVisibleTabs) {
    makeWorld();
    AppConfig config = state->config();
    config.hiddenUtilityTabs = {"bexil-chat"};
    stage().config(config);
    state->switchTab(-1);
    EXPECT_EQ(state->selectedTab(), "bexil-calculator") << "the last visible tab";
    state->switchTab(1);
    EXPECT_EQ(state->selectedTab(), "quick");
    EXPECT_EQ(state->mode(), Mode::actions);

    // A hidden tab can still be opened by its id. It has no place among the visible ones, so one
    // step forward from the first visible tab gives the second.
    state->openTool("bexil-chat");  // hidden: counting starts at the first visible tab
    state->switchTab(1);
    EXPECT_EQ(state->selectedTab(), "bexil-apps");
}

}  // namespace
}  // namespace orvan
