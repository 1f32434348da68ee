/*
 * Drives the model through its public calls on a clock the tests move by hand, so debounce, index
 * delay and cancelled searches play out without real waiting. Typed paths list a temporary folder
 * tree standing in for the home folder, while words and the empty text go to a scripted index.
 * Most tests set a text, advance the loop and then read the names, message or rows. Opening files
 * goes through a simulated workspace, and the hooks report to plain fields of the fixture.
 */
#include <gtest/gtest.h>

#include "base/async/RunLoop.h"
#include "base/async/Sleep.h"
#include "launcher/panel/items/FileIndex.h"
#include "launcher/panel/items/FileSearchModel.h"
#include "os/defaults/UserDefaults.h"
#include "os/workspace/Workspace.h"
#include "tests/support/BlockingWorkOnLoop.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempTree.h"

namespace orvan {
namespace {

using testing::TempTree;

// An index that answers with fixed paths after a delay on the test's clock.
class FakeIndex final : public FileIndex {
public:
    explicit FakeIndex(Clock& clock) : clock_(clock) {}
    std::vector<MetadataPredicate> asked;
    std::vector<std::string> paths;
    bool unavailable = false;
    Duration delay = seconds(0.2);

    // Not a coroutine itself: the predicate is recorded as soon as the model calls, so `asked`
    // also counts searches that are cancelled later.
    Task<std::vector<std::string>> search(MetadataPredicate predicate) override {
        asked.push_back(predicate);
        return answer(clock_, delay, unavailable, paths);
    }

private:
    // Static and given its values as copies: a search under way keeps the paths and the flag from
    // its start, even when a test changes them before the answer is due.
    static Task<std::vector<std::string>> answer(Clock& clock, Duration delay, bool unavailable,
                                                 std::vector<std::string> paths) {
        // The wait comes before the throw, so an unavailable index also answers only after the
        // delay.
        co_await sleepFor(clock, delay);
        if (unavailable) throw FileIndexUnavailable("off");
        co_return paths;
    }
    Clock& clock_;
};

// The order of the members matters. `home` reads `tree`, the loop needs the clock, and the model
// is last, so it is destroyed first, while the index, workspace, loop and defaults it refers to
// still exist.
class FileSearchModelTests : public ::testing::Test {
protected:
    FileSearchModelTests() {
        tree.write("home/Documents/report.pdf", "x");
        tree.write("home/Documents/Draft.txt", "x");
        tree.write("home/Downloads/setup.bin", "x");
        tree.write("home/.hidden", "x");
        tree.write("home/notes.txt", "x");
        tree.folder("home/work/src");
    }

    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const LocalFile& f : model.entries()) out.push_back(f.name);
        return out;
    }
    std::string path(std::string_view relative) const { return (tree / relative).string(); }
    // One second covers the longest ordinary path: 0.12 s of debounce plus 0.2 s of index delay is
    // 0.32 s.
    void settle() { loop.advance(seconds(1)); }

    TempTree tree;
    // Points "~" at the tree's home folder, so typed paths such as "~/do" never reach the real
    // one.
    testing::ScopedEnv home{"HOME", (tree / "home").c_str()};
    ManualClock clock;
    RunLoop loop{clock};
    testing::BlockingWorkOnLoop files{loop};
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    FakeIndex index{clock};
    SimulatedWorkspace workspace{clock};
    // The sign-in hook reads this on each call, so a test can sign out halfway through.
    bool signedIn = true;
    int hidden = 0;
    FileSearchModel model{*defaults, index,
                          workspace, {.requireSignIn = [this] { return signedIn; }, .hidePanel = [this] { ++hidden; }},
                          loop,      files};
};

TEST_F(FileSearchModelTests, TypingWithinTheDebounceRunsOneSearchForTheLongerText) {
    model.setQuery("rep");
    // The second text arrives before the first search is due and restarts the wait.
    loop.advance(seconds(0.1));
    model.setQuery("repo");
    // The model counts as searching from the change of the text on, not only once the index is
    // asked.
    EXPECT_TRUE(model.isSearching());
    // Now 0.21 s after "rep" but 0.11 s after "repo": the index would have been asked already if
    // the first wait were still running. The next step reaches 0.13 s, past the 0.12 s limit.
    loop.advance(seconds(0.11));
    EXPECT_TRUE(index.asked.empty());
    loop.advance(seconds(0.02));
    ASSERT_EQ(index.asked.size(), 1u);
    EXPECT_EQ(index.asked[0], SpotlightFileSearch::predicate("repo"));
    EXPECT_EQ(model.sectionTitle(), "Search results");
}

TEST_F(FileSearchModelTests, TypedPathsListFoldersFirstAndHiddenOnlyForADotPrefix) {
    model.setQuery("~/");
    settle();
    // Folders stand before files, so "work" comes ahead of "notes.txt", and ".hidden" is left out.
    EXPECT_EQ(names(), (std::vector<std::string>{"Documents", "Downloads", "work", "notes.txt"}));
    EXPECT_EQ(model.sectionTitle(), "~");
    EXPECT_FALSE(model.isSearching());
    // The part after the last slash filters by the start of the name without regard to case: "do"
    // finds both "Documents" and "Downloads".
    model.setQuery("~/do");
    settle();
    EXPECT_EQ(names(), (std::vector<std::string>{"Documents", "Downloads"}));
    model.setQuery("~/.");
    settle();
    EXPECT_EQ(names(), (std::vector<std::string>{".hidden"}));
    // The home folder can be read but nothing starts with "zz". With the slash at the end,
    // "~/missing/" names the folder to read itself, so it gives the system's error instead.
    model.setQuery("~/zz");
    settle();
    EXPECT_EQ(model.message(), "No matching files in this folder.");
    model.setQuery("~/missing/");
    settle();
    EXPECT_EQ(model.message(), "Can\u2019t read this folder: No such file or directory");
    EXPECT_TRUE(model.entries().empty());
    // A leading space makes it words, not a path.
    model.setQuery(" ~/Doc");
    settle();
    EXPECT_EQ(index.asked.back(), SpotlightFileSearch::predicate(" ~/Doc"));
}

TEST_F(FileSearchModelTests, IndexResultsSkipVanishedAndRepeatedPathsAndExplainAnEmptyOutcome) {
    // "gone.txt" was never written and "notes.txt" is answered twice, so four paths become two
    // entries. They keep the index's order, with the file before the folder.
    index.paths = {path("home/notes.txt"), path("home/gone.txt"), path("home/notes.txt"), path("home/Documents")};
    model.setQuery("n");
    settle();
    EXPECT_EQ(names(), (std::vector<std::string>{"notes.txt", "Documents"}));
    index.paths.clear();
    model.setQuery("   ");  // not empty: no recent files, the index's recently used files
    settle();
    EXPECT_EQ(index.asked.back(), SpotlightFileSearch::predicate(""));
    // Blank text asks the index the same question as an empty one, yet an empty outcome is
    // explained as for a name search, not with the recent files' message.
    EXPECT_EQ(model.message(), "No indexed matches. Try a folder path to browse directly.");
    index.unavailable = true;
    model.setQuery("x");
    settle();
    EXPECT_EQ(model.message(), "Search indexing is unavailable. You can still type a folder path.");
    EXPECT_FALSE(model.isSearching());
}

TEST_F(FileSearchModelTests, EmptyTextShowsRecentFilesThenIndexedOnesUpToAHundred) {
    // Of the two stored paths only "notes.txt" exists in the tree; the other must not become a
    // row.
    defaults->set(FileSearchModel::recentKey,
                  DefaultsValue(DefaultsValue::Array{path("home/notes.txt"), path("home/deleted.txt")}));
    for (int i = 0; i < 120; ++i) {
        tree.write("home/many/f" + std::to_string(i), "x");
        index.paths.push_back(path("home/many/f" + std::to_string(i)));
    }
    // The index names the recent file too, making 121 paths. It must not be listed a second time.
    index.paths.insert(index.paths.begin(), path("home/notes.txt"));
    model.refresh();
    // After the debounce at 0.12 s but before the index answers at 0.32 s.
    loop.advance(seconds(0.15));
    EXPECT_EQ(names(), std::vector<std::string>{"notes.txt"});  // recent files come first, before the index answers
    EXPECT_TRUE(model.isSearching());
    settle();
    // One recent file plus "f0" to "f98" fill the 100 rows; the remaining indexed files are
    // dropped.
    ASSERT_EQ(model.entries().size(), 100u);
    EXPECT_EQ(model.entries()[1].name, "f0");
    EXPECT_EQ(model.sectionTitle(), "Recent files");

    // No recent files and nothing indexed.
    defaults->set(FileSearchModel::recentKey, DefaultsValue("not a list"));
    index.paths.clear();
    model.refresh();
    settle();
    // The stored text that is not a list counts as no recent files, so with an empty index this
    // message is left.
    EXPECT_EQ(model.message(), "No recent files yet. Type a name or a path such as ~/workspace/.");
}

TEST_F(FileSearchModelTests, CancelAndNewSearchesDropOutcomesThatArriveLate) {
    index.paths = {path("home/notes.txt")};
    model.setQuery("notes");
    loop.advance(seconds(0.15));  // the index is searching
    // The index was asked at 0.12 s and would answer at 0.32 s; that answer must change nothing
    // after the cancel.
    model.cancel();
    settle();
    EXPECT_TRUE(model.entries().empty());
    EXPECT_FALSE(model.isSearching());
    model.setQuery("~/");
    loop.advance(seconds(0.13));
    model.setQuery("~/Doc");  // a new keystroke while the first listing is under way
    settle();
    // Had the overtaken listing of "~/" been published last, four names would stand here.
    EXPECT_EQ(names(), (std::vector<std::string>{"Documents"}));
}

TEST_F(FileSearchModelTests, SelectionBrowsingAndParent) {
    model.setQuery("~/");
    settle();
    model.moveSelection(-1);
    EXPECT_EQ(model.selectedIndex(), 0);
    // Four rows, so a step of 10 stops at index 3, and the step of -3 returns to "Documents".
    model.moveSelection(10);
    EXPECT_EQ(model.selectedIndex(), 3);
    model.moveSelection(-3);
    model.browseSelected();  // Documents
    EXPECT_EQ(model.query(), "~/Documents/");
    settle();
    EXPECT_EQ(names(), (std::vector<std::string>{"Draft.txt", "report.pdf"}));
    model.moveSelection(1);
    model.browseSelected();  // a file: nothing
    EXPECT_EQ(model.query(), "~/Documents/");

    // Tab while the listing runs browses into its first row when it arrives.
    model.setQuery("~/wo");
    // No listing for "~/wo" has arrived yet, so the request is kept and carried out on the first
    // row, "work", once it has.
    model.browseSelected();
    settle();
    EXPECT_EQ(model.query(), "~/work/");
    settle();
    EXPECT_EQ(names(), std::vector<std::string>{"src"});

    // The browsed folder is "~/work/src" and "ma" only filters it, so the parent is "~/work/" and
    // the filter is dropped.
    model.setQuery("~/work/src/ma");
    model.goToParent();
    EXPECT_EQ(model.query(), "~/work/");
    model.setQuery("/");
    model.goToParent();
    EXPECT_EQ(model.query(), "/");
    model.setQuery("words");
    model.goToParent();
    EXPECT_EQ(model.query(), "");

    model.cancel();
    model.moveSelection(1);
    EXPECT_EQ(model.selectedIndex(), 0);  // no rows
}

TEST_F(FileSearchModelTests, RowsFollowTheEntriesAndTheHighlightOneRowAtATime) {
    int told = 0;
    auto watching = model.rows().observe([&] { ++told; });
    model.setQuery("~/Documents/");
    settle();
    ASSERT_EQ(model.rows().keys(),
              (std::vector<std::string>{path("home/Documents/Draft.txt"), path("home/Documents/report.pdf")}));
    EXPECT_TRUE(model.rows()[0].highlighted);
    // The list was empty before, so both rows count as inserted.
    EXPECT_EQ(model.rows().lastDiff(), ui::RowDiff::allInserted(2));

    // A new highlight: the two rows change, one after the other, nothing else.
    const int shown = told;
    model.moveSelection(1);
    EXPECT_EQ(told, shown + 2);
    // Each of the two changes has its own diff, and the last one belongs to the newly highlighted
    // row. The diff for row 0 was published just before it.
    EXPECT_EQ(model.rows().lastDiff(), (ui::RowDiff{.changed = {1}}));
    EXPECT_FALSE(model.rows()[0].highlighted);
    EXPECT_TRUE(model.rows()[1].highlighted);
    model.select(path("home/Documents/Draft.txt"));
    EXPECT_EQ(model.selectedIndex(), 0);
    const int before = told;
    model.select(path("home/elsewhere.txt"));  // not listed
    EXPECT_EQ(model.selectedIndex(), 0);
    EXPECT_EQ(told, before);
}

TEST_F(FileSearchModelTests, InAHugeFolderANewHighlightChangesItsTwoRowsAlone) {
    // Counting from 1000 gives names of equal length, so sorting them as text keeps their number
    // order.
    for (int i = 0; i < 1000; ++i) tree.write("home/big/f" + std::to_string(1000 + i), "");
    model.setQuery("~/big/");
    settle();
    // A folder listing is not cut to the 100 rows that limit the recent and indexed files.
    ASSERT_EQ(model.rows().size(), 1000u);
    int told = 0;
    auto watching = model.rows().observe([&] { ++told; });
    model.setSelectedIndex(700);
    EXPECT_EQ(told, 2);  // the row highlighted before, then the new one
    EXPECT_EQ(model.rows().lastDiff(), (ui::RowDiff{.changed = {700}}));
    EXPECT_FALSE(model.rows()[0].highlighted);
    EXPECT_TRUE(model.rows()[700].highlighted);
}

TEST_F(FileSearchModelTests, OpeningRecordsRecentFilesAndHidesOrSaysWhyNot) {
    model.setQuery("~/Documents/");
    settle();
    model.openSelected();  // Draft.txt
    model.moveSelection(1);
    model.openSelected();  // report.pdf
    model.moveSelection(-1);
    model.openSelected();  // Draft.txt again: one entry, at the front
    // The three openings were only started above; their tasks run here.
    loop.runUntilIdle();
    EXPECT_EQ(hidden, 3);
    EXPECT_EQ(model.recentPaths(),
              (std::vector<std::string>{path("home/Documents/Draft.txt"), path("home/Documents/report.pdf")}));

    // A failed opening leaves a message, keeps the panel shown and adds nothing to the recent
    // files.
    workspace.failOpening(path("home/Documents/report.pdf"), "no handler");
    model.moveSelection(1);
    model.openSelected();
    loop.runUntilIdle();
    EXPECT_EQ(model.message(), "Couldn\u2019t open report.pdf. It may have moved or access may be restricted.");
    EXPECT_EQ(hidden, 3);
    EXPECT_EQ(model.recentPaths().size(), 2u);

    signedIn = false;
    model.moveSelection(-1);
    model.openSelected();
    loop.runUntilIdle();
    // Three successful openings and the failed one were asked of the workspace; the signed-out
    // attempt never got there.
    EXPECT_EQ(workspace.opened().size(), 4u);
}

TEST_F(FileSearchModelTests, RecentFilesKeepTheFiftyLatest) {
    DefaultsValue::Array stored;
    for (int i = 0; i < 50; ++i) stored.emplace_back("/old/" + std::to_string(i));
    defaults->set(FileSearchModel::recentKey, DefaultsValue(stored));
    model.setQuery("~/");
    settle();
    // Opens the first row, the folder "Documents": folders are recorded like files. It makes 51
    // paths, so the oldest, "/old/49", drops out and "/old/48" is last.
    model.openSelected();
    loop.runUntilIdle();
    const auto recent = model.recentPaths();
    ASSERT_EQ(recent.size(), 50u);
    EXPECT_EQ(recent.front(), path("home/Documents"));
    EXPECT_EQ(recent.back(), "/old/48");
}

}  // namespace
}  // namespace orvan
