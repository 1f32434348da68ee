/*
 * Runs the home folder search on real temporary trees. Matching, order and limits are tested on
 * the blocking walk directly, which needs no loop and takes the stop flag as an argument. The
 * missing root goes through the asynchronous search instead, because the check for it is made
 * there and not in the walk.
 */
#include <gtest/gtest.h>

#include "base/async/RunLoop.h"
#include "launcher/panel/items/FileIndex.h"
#include "tests/support/BlockingWorkOnLoop.h"
#include "tests/support/RunTask.h"
#include "tests/support/TempTree.h"

namespace orvan {
namespace {

using testing::TempTree;

// Strips the temporary root, so the expected lists do not depend on where the tree was created.
std::vector<std::string> relative(const TempTree& tree, const std::vector<std::string>& paths) {
    std::vector<std::string> out;
    for (const auto& p : paths) out.push_back(std::filesystem::path(p).lexically_relative(tree.root()).string());
    return out;
}

TEST(FileIndexTests, FindsNamesIgnoringCaseAndAccentsNewestFirstAndNeverHiddenItems) {
    TempTree tree;
    tree.write("Résumé final.pdf", "x");
    tree.write("work/resume-draft.txt", "x");
    tree.write("work/RESUME.md", "x");
    tree.write(".config/resume.json", "x");  // inside a hidden folder
    tree.write("work/.resume.swp", "x");     // hidden itself
    tree.write("notes.txt", "x");
    // The larger number makes the older file, which puts this one last in both searches below.
    tree.age("Résumé final.pdf", 300);
    tree.age("work/resume-draft.txt", 100);
    tree.age("work/RESUME.md", 100);
    const std::atomic<bool> stop = false;
    // The words are padded with spaces, yet must match names that contain none. The matches in
    // "work" also show that a folder is entered although its own name does not match.
    EXPECT_EQ(relative(tree, HomeFolderIndex::walk(tree.root(), SpotlightFileSearch::predicate("  resume "), {}, stop)),
              (std::vector<std::string>{"work/RESUME.md", "work/resume-draft.txt", "Résumé final.pdf"}));

    // No words: everything with a date, newest first, but never an application bundle.
    tree.folder("Tools.app");
    tree.age("Tools.app", 0);
    const auto all = relative(tree, HomeFolderIndex::walk(tree.root(), SpotlightFileSearch::predicate(""), {}, stop));
    // Checked by name as well as through the count below, so a bundle that slips in is reported as
    // such.
    EXPECT_EQ(std::count(all.begin(), all.end(), "Tools.app"), 0);
    EXPECT_EQ(all.back(), "Résumé final.pdf");
    // The bundle, the hidden folder, the file inside it and the hidden file in "work" are the four
    // left out.
    EXPECT_EQ(all.size(), 5u);  // notes.txt, work, the two in work, the résumé
}

TEST(FileIndexTests, TheWalkIsBoundedAndStops) {
    TempTree tree;
    for (int i = 0; i < 30; ++i) tree.write("a/file" + std::to_string(i) + ".txt", "x");
    const std::atomic<bool> running = false;
    // The folder and its 30 files make 31 entries, well below 1000, so only the result limit can
    // bring the answer down to 7.
    EXPECT_EQ(HomeFolderIndex::walk(tree.root(), SpotlightFileSearch::predicate("file"),
                                    {.maxVisited = 1000, .maxResults = 7}, running)
                  .size(),
              7u);
    // Breadth first: the folder "a" is the one entry visited.
    EXPECT_TRUE(HomeFolderIndex::walk(tree.root(), SpotlightFileSearch::predicate("file"),
                                      {.maxVisited = 1, .maxResults = 7}, running)
                    .empty());
    // Set before the walk starts, so not even the root is opened.
    const std::atomic<bool> stopped = true;
    EXPECT_TRUE(HomeFolderIndex::walk(tree.root(), SpotlightFileSearch::predicate("file"), {}, stopped).empty());
}

TEST(FileIndexTests, AMissingHomeFolderMeansTheIndexIsUnavailable) {
    RunLoop loop;
    testing::BlockingWorkOnLoop files(loop);
    HomeFolderIndex index("/no/such/home/folder", files);
    // The exception is thrown inside the offloaded job and has to reach whoever awaits the task.
    EXPECT_THROW(testing::runTask(loop, index.search(SpotlightFileSearch::predicate("x"))), FileIndexUnavailable);
}

}  // namespace
}  // namespace orvan
