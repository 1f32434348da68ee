/*
 * Tests the shared-items folder on a real temporary directory, with a hand-run loop and a work
 * queue of its own. The fixture gives the folder a wall clock and a table of creation times, so
 * the age of an item is set by the test and not by the disk. Calls are made on the test's thread,
 * which also runs the loop; the folder work runs on the queue and answers come back through the
 * loop. A test that wants a result first calls settle(), which drains both; checks made before it
 * show that nothing was done during the call itself.
 */
#include "app/links/SharedItemsFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <map>
#include <thread>

#include "base/Files.h"
#include "base/async/BlockingGuard.h"
#include "base/async/RunLoop.h"
#include "base/async/SerialQueue.h"
#include "os/bundle/Bundle.h"
#include "os/paths/AppPaths.h"

namespace orvan {
namespace {
namespace fs = std::filesystem;
using WallClock = SharedItemsFolder::WallClock;

constexpr const char* kItem = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* kOld = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
constexpr const char* kNew = "16fd2706-8baf-433b-82eb-8c7fada847da";
constexpr const char* kUnknown = "a8098c1a-f86e-41ab-8d3e-3b8b7c2d1e6f";

// The folder is declared last, so it is destroyed first, while the loop, the queue and the table
// its callbacks use still exist.
struct SharedItemsFixture {
    ManualClock clock;
    RunLoop loop{clock};
    SerialQueue work;  // where the folder work runs, off the loop
    TemporaryDirectory root;
    AppPaths paths{root.path()};
    WallClock::time_point now = WallClock::time_point(std::chrono::hours(500'000));
    std::map<std::string, WallClock::time_point> born;  // by folder name; absent: unreadable
    // Counted on the thread that reads the creation time and checked on the test's thread, hence
    // atomic.
    std::atomic<int> bornReadOnALoopThread = 0;
    SharedItemsFolder folder{"group.test",
                             paths,
                             [this] { return now; },
                             [this](const fs::path& p) -> std::optional<WallClock::time_point> {
                                 // Blocking is not allowed on a loop thread, so a read that
                                 // happens there is counted as misplaced.
                                 if (!blockingAllowed()) ++bornReadOnALoopThread;
                                 const auto found = born.find(p.filename().string());
                                 if (found == born.end()) return std::nullopt;
                                 return found->second;
                             },
                             {.mainLoop = &loop, .blocking = &work}};

    // Runs before any member is destroyed, so work that still refers to the fixture ends first.
    ~SharedItemsFixture() { settle(); }
    // Runs the loop until the folder work asked for so far has come back.
    void settle() {
        loop.runUntilIdle();
        // One pass may not be enough, since what runs on the loop can hand more work to the queue.
        // Each pass waits for the queue, then runs what came back, until the loop finds nothing to
        // run.
        do work.sync([] {});
        while (loop.runUntilIdle() > 0);
    }
    SharedItemsFolder::Files files(std::string_view id) {
        std::optional<SharedItemsFolder::Files> found;
        folder.files(id, [&found](SharedItemsFolder::Files files) { found = std::move(files); });
        EXPECT_FALSE(found.has_value());  // answered later, on the loop
        settle();
        // The marker path keeps a missing answer from passing for an empty list.
        return found.value_or(SharedItemsFolder::Files{"not answered"});
    }
    // The test's own file work, on the loop's thread.
    fs::path share() {
        // folderURL() blocks, which the loop's thread may do only under this guard. The
        // dereference relies on the app group the fixture gives.
        AllowBlocking preparing;
        return *folder.folderURL();
    }
    void put(const fs::path& path) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "x";
    }
};

TEST(SharedItemsFolderTest, FilesComeFromSlotsOneToThreeInOrder) {
    SharedItemsFixture f;
    const fs::path item = f.share() / kItem;
    f.put(item / "3" / "c.txt");
    f.put(item / "1" / "a.pdf");
    f.put(item / "2" / ".hidden");  // slot 2: only a hidden file and a folder
    fs::create_directories(item / "2" / "folder");
    f.put(item / "4" / "d.txt");  // never read
    EXPECT_EQ(f.files(kItem), (std::vector<fs::path>{item / "1" / "a.pdf", item / "3" / "c.txt"}));
    // An upper-case id names the same folder; a text that is no UUID names none.
    EXPECT_EQ(f.files("0F8FAD5B-D9CB-469F-A165-70867728950E").size(), 2u);
    EXPECT_TRUE(f.files("../etc").empty());
    EXPECT_TRUE(f.files(kUnknown).empty());

    f.folder.remove(kItem);
    EXPECT_TRUE(fs::exists(item));  // the removal runs off the loop
    f.settle();
    EXPECT_FALSE(fs::exists(item));
    f.folder.remove(kItem);  // gone already: nothing happens
    f.settle();
}

TEST(SharedItemsFolderTest, PruneRemovesOldItemsButKeepsTheNamedOneOthersAndUnreadableOnes) {
    SharedItemsFixture f;
    for (const char* name : {kItem, kOld, kNew, kUnknown, "notes"}) fs::create_directories(f.share() / name);
    f.born[kItem] = f.now - std::chrono::hours(72);
    f.born[kOld] = f.now - std::chrono::hours(25);
    f.born[kNew] = f.now - std::chrono::hours(23);
    f.born["notes"] = f.now - std::chrono::hours(1000);
    // The limit is 24 hours before the call: 25 hours is too old, 23 is not. The 72-hour item
    // stays only because it is named here, and the upper-case spelling has to match the lower-case
    // folder.
    f.folder.prune({"0F8FAD5B-D9CB-469F-A165-70867728950E"});
    EXPECT_TRUE(fs::exists(f.share() / kOld));  // pruned off the loop, later
    // Were the age measured when the work runs, the 23-hour item would count as 71 hours old and
    // be removed too.
    f.now += std::chrono::hours(48);            // the cut-off is taken at the call
    f.settle();
    EXPECT_EQ(f.bornReadOnALoopThread, 0);
    EXPECT_TRUE(fs::exists(f.share() / kItem));
    EXPECT_FALSE(fs::exists(f.share() / kOld));
    EXPECT_TRUE(fs::exists(f.share() / kNew));
    EXPECT_TRUE(fs::exists(f.share() / kUnknown));  // creation time unreadable: left alone
    EXPECT_TRUE(fs::exists(f.share() / "notes"));   // no UUID
    // The item kept before is now 120 hours old and no longer named, so this call removes it.
    f.folder.prune({});
    f.settle();
    EXPECT_FALSE(fs::exists(f.share() / kItem));
}

TEST(SharedItemsFolderTest, WorkRunsInCallOrderAndWhatHasNotStartedGoesWithTheFolder) {
    SharedItemsFixture f;
    const fs::path item = f.share() / kItem;
    f.put(item / "1" / "a.txt");
    std::vector<std::string> answers;
    f.folder.files(kItem, [&](SharedItemsFolder::Files files) { answers.push_back(std::to_string(files.size())); });
    f.folder.remove(kItem);
    f.folder.files(kItem, [&](SharedItemsFolder::Files files) { answers.push_back(std::to_string(files.size())); });
    f.settle();
    // One file before the removal and none after it: the three pieces ran in the order of the
    // calls.
    EXPECT_EQ(answers, (std::vector<std::string>{"1", "0"}));

    // Work asked for but not yet run is dropped with the folder, and no answer comes.
    auto folder = std::make_unique<SharedItemsFolder>(
        "group.test", f.paths, [] { return WallClock::now(); }, SharedItemsFolder::statxBirthTime,
        SharedItemsFolder::Executors{&f.loop, &f.work});
    // The first part removed this item. It has to exist again, or a dropped removal could not be
    // told from one that ran.
    f.put(item / "1" / "a.txt");
    std::promise<void> release;
    // Holding the queue's thread keeps the two requests below from starting. A shared future can
    // be copied, where a plain one would make the lambda move-only.
    f.work.post([held = release.get_future().share()] { held.wait(); });  // the work thread is busy
    folder->remove(kItem);
    folder->files(kItem, [&](SharedItemsFolder::Files) { answers.push_back("late"); });
    f.loop.runUntilIdle();
    // The folder goes while its work still waits behind the held job. The release must come before
    // settle(), whose sync would otherwise wait for that job forever.
    folder.reset();
    release.set_value();
    f.settle();
    EXPECT_TRUE(fs::exists(item));
    // These are the two answers of the first part; "late" was not added.
    EXPECT_EQ(answers.size(), 2u);
}

TEST(SharedItemsFolderTest, WithoutAnAppGroupNothingHappens) {
    TemporaryDirectory root;
    AppPaths paths{root.path()};
    const Bundle bundle({{"OrvanAppGroup", ""}}, "/b", "/b/r");
    ManualClock clock;
    RunLoop loop(clock);
    SerialQueue work;
    SharedItemsFolder folder(SharedItemsFolder::appGroup(bundle), paths, [] { return WallClock::now(); },
                             SharedItemsFolder::statxBirthTime, {.mainLoop = &loop, .blocking = &work});
    EXPECT_FALSE(folder.folderURL().has_value());
    std::optional<SharedItemsFolder::Files> found;
    folder.prune({});
    folder.remove(kItem);
    folder.files(kItem, [&found](SharedItemsFolder::Files files) { found = std::move(files); });
    loop.runUntilIdle();
    work.sync([] {});
    loop.runUntilIdle();
    // The callback runs even here, so a caller waiting for an answer gets one.
    ASSERT_TRUE(found.has_value());
    EXPECT_TRUE(found->empty());
    EXPECT_EQ(SharedItemsFolder::appGroup(Bundle({{"OrvanAppGroup", "g"}}, "/b", "/b/r")), "g");
}

TEST(SharedItemsFolderTest, StatxReadsTheBirthTimeOfANewFolder) {
    TemporaryDirectory root;
    const auto born = SharedItemsFolder::statxBirthTime(root.path());
    // Without birth times the last check would prove nothing, because a missing path and an
    // existing one would both give none.
    if (!born) GTEST_SKIP() << "this file system records no creation time";
    // The absolute difference also accepts a birth time slightly ahead of the clock.
    EXPECT_LT(std::chrono::abs(WallClock::now() - *born), std::chrono::minutes(5));
    EXPECT_FALSE(SharedItemsFolder::statxBirthTime(root.path() / "missing").has_value());
}

}  // namespace
}  // namespace orvan
