#include "app/links/SharedItemsFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "base/Files.h"
#include "os/bundle/Bundle.h"
#include "os/paths/AppPaths.h"

namespace orvan {
namespace {
namespace fs = std::filesystem;
using Clock = SharedItemsFolder::WallClock;

constexpr const char* kItem = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* kOld = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
constexpr const char* kNew = "16fd2706-8baf-433b-82eb-8c7fada847da";
constexpr const char* kUnknown = "a8098c1a-f86e-41ab-8d3e-3b8b7c2d1e6f";

struct SharedItemsFixture {
    TemporaryDirectory root;
    AppPaths paths{root.path()};
    Clock::time_point now = Clock::time_point(std::chrono::hours(500'000));
    std::map<std::string, Clock::time_point> born;  // by folder name; absent: unreadable
    SharedItemsFolder folder{"group.test", paths, [this] { return now; },
                             [this](const fs::path& p) -> std::optional<Clock::time_point> {
                                 const auto found = born.find(p.filename().string());
                                 if (found == born.end()) return std::nullopt;
                                 return found->second;
                             }};

    fs::path share() { return *folder.folderURL(); }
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
    EXPECT_EQ(f.folder.files(kItem), (std::vector<fs::path>{item / "1" / "a.pdf", item / "3" / "c.txt"}));
    // An upper-case id names the same folder; a text that is no UUID names none.
    EXPECT_EQ(f.folder.files("0F8FAD5B-D9CB-469F-A165-70867728950E").size(), 2u);
    EXPECT_TRUE(f.folder.files("../etc").empty());
    EXPECT_TRUE(f.folder.files(kUnknown).empty());

    f.folder.remove(kItem);
    EXPECT_FALSE(fs::exists(item));
    f.folder.remove(kItem);  // gone already: nothing happens
}

TEST(SharedItemsFolderTest, PruneRemovesOldItemsButKeepsTheNamedOneOthersAndUnreadableOnes) {
    SharedItemsFixture f;
    for (const char* name : {kItem, kOld, kNew, kUnknown, "notes"}) fs::create_directories(f.share() / name);
    f.born[kItem] = f.now - std::chrono::hours(72);
    f.born[kOld] = f.now - std::chrono::hours(25);
    f.born[kNew] = f.now - std::chrono::hours(23);
    f.born["notes"] = f.now - std::chrono::hours(1000);
    f.folder.prune(std::string("0F8FAD5B-D9CB-469F-A165-70867728950E"));
    EXPECT_TRUE(fs::exists(f.share() / kItem));
    EXPECT_FALSE(fs::exists(f.share() / kOld));
    EXPECT_TRUE(fs::exists(f.share() / kNew));
    EXPECT_TRUE(fs::exists(f.share() / kUnknown));  // creation time unreadable: left alone
    EXPECT_TRUE(fs::exists(f.share() / "notes"));   // no UUID
    f.folder.prune(std::nullopt);
    EXPECT_FALSE(fs::exists(f.share() / kItem));
}

TEST(SharedItemsFolderTest, WithoutAnAppGroupNothingHappens) {
    TemporaryDirectory root;
    AppPaths paths{root.path()};
    const Bundle bundle({{"OrvanAppGroup", ""}}, "/b", "/b/r");
    SharedItemsFolder folder(SharedItemsFolder::appGroup(bundle), paths, [] { return Clock::now(); });
    EXPECT_FALSE(folder.folderURL().has_value());
    EXPECT_TRUE(folder.files(kItem).empty());
    folder.prune(std::nullopt);
    folder.remove(kItem);
    EXPECT_EQ(SharedItemsFolder::appGroup(Bundle({{"OrvanAppGroup", "g"}}, "/b", "/b/r")), "g");
}

TEST(SharedItemsFolderTest, StatxReadsTheBirthTimeOfANewFolder) {
    TemporaryDirectory root;
    const auto born = SharedItemsFolder::statxBirthTime(root.path());
    if (!born) GTEST_SKIP() << "this file system records no creation time";
    EXPECT_LT(std::chrono::abs(Clock::now() - *born), std::chrono::minutes(5));
    EXPECT_FALSE(SharedItemsFolder::statxBirthTime(root.path() / "missing").has_value());
}

}  // namespace
}  // namespace orvan
