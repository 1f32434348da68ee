/*
 * Runs ShareHandOff on throwaway folders and checks three things: what lands on disk, what the
 * result reports, and the link it builds. The fixture's share() fills in the options and runs one
 * hand-off, folder() says where its copies belong, and query() takes the link apart for
 * comparison. Shares made within one test go to the same folder, because the ID is fixed, so a
 * test that repeats a copy under the same name has to clear that folder first. The last test
 * covers the parsing of command-line arguments and needs no fixture.
 */
#include "share/ShareHandOff.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <functional>

#include "base/URL.h"
#include "os/paths/AppPaths.h"
#include "tests/support/TempTree.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;

constexpr const char* id = "6f1c0d6e-3c1a-4b7e-9a55-0d4cbb1d7a10";

class ShareHandOffTest : public ::testing::Test {
protected:
    // Relative operands resolve against files.root(), so tests can name a file just as they wrote
    // it. Passing nullopt as the group stands for a build without a share folder.
    ShareHandOffResult share(std::vector<ShareItem> items, std::optional<std::string> group = "group.test") {
        ShareHandOffOptions options;
        options.appGroup = std::move(group);
        options.paths = &paths;
        options.newID = [] { return std::string(id); };
        options.workingDirectory = files.root();
        return ShareHandOff(options).run(items);
    }
    // The numbered slot folders "1" to "3" sit below this one. The path is for "group.test" even
    // when share() was given another group.
    fs::path folder() { return paths.appGroupContainer("group.test") / "Share" / id; }
    // The link as the app's router reads it: the first value of each name.
    static std::vector<QueryItem> query(const std::string& link) {
        const auto url = URL::parse(link);
        EXPECT_TRUE(url) << link;
        EXPECT_EQ(url->scheme(), "orvan");
        EXPECT_EQ(url->host(), "chat");
        EXPECT_EQ(url->path(), "/new");
        // The items come back in link order, so comparing whole vectors also catches a wrong order
        // or an extra item.
        return url->queryItems();
    }
    static ShareItem file(std::string path) { return {ShareItem::Kind::operand, std::move(path)}; }
    static ShareItem text(std::string value) { return {ShareItem::Kind::text, std::move(value)}; }

    testing::TempTree files;
    testing::TempTree group;
    // Built from group.root(), so it must stay declared after group: members are initialised in
    // declaration order.
    AppPaths paths{group.root()};
};

TEST_F(ShareHandOffTest, FiveFilesFillThreeSlotsUnderTheirNamesAndEqualNamesLandApart) {
    files.write("a/notes.txt", "one");
    files.write("b/notes.txt", "two");
    for (const char* name : {"c.pdf", "d.png", "e.md"}) files.write(name, name);
    const auto result = share({file("a/notes.txt"), file("file://" + (files / "b/notes.txt").string()),
                               file((files / "c.pdf").string()), file("d.png"), file("e.md")});
    EXPECT_EQ(result.copied, 3);
    std::ifstream first(folder() / "1" / "notes.txt"), second(folder() / "2" / "notes.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(first), {}), "one");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(second), {}), "two");
    EXPECT_TRUE(fs::exists(folder() / "3" / "c.pdf"));
    EXPECT_FALSE(fs::exists(folder() / "4"));
    struct stat info {};
    ASSERT_EQ(::stat((folder() / "1" / "notes.txt").c_str(), &info), 0);
    // Copies are for the owner alone: 0600 on the file, 0700 on the folder that holds the slots.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(folder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // The two left out are counted for the chat's notice.
    EXPECT_EQ(result.leftOut, (std::vector<std::string>{"d.png", "e.md"}));
    EXPECT_EQ(result.problems, std::vector<std::string>{});
    EXPECT_EQ(query(result.link), (std::vector<QueryItem>{{"share", id}, {"dropped", "2"}, {"from", "share"}}));
    // With nothing left out, the link has no "dropped" item at all, rather than one with the value
    // 0.
    EXPECT_EQ(query(share({file("d.png")}).link), (std::vector<QueryItem>{{"share", id}, {"from", "share"}}));
}

TEST_F(ShareHandOffTest, TheLinkCountsEachFileLeftOutBeyondTheThird) {
    const std::vector<std::string> names = {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"};
    for (const std::string& name : names) files.write(name, name);
    // Indexed by count - 1: three files give no item, four give "1" (4 - 3) and five give "2".
    const std::optional<std::string> dropped[] = {std::nullopt, std::nullopt, std::nullopt, "1", "2"};
    for (std::size_t count = 1; count <= names.size(); ++count) {
        std::vector<ShareItem> items;
        for (std::size_t i = 0; i < count; ++i) items.push_back(file(names[i]));
        std::vector<QueryItem> expected = {{"share", id}};
        if (dropped[count - 1]) expected.push_back({"dropped", *dropped[count - 1]});
        expected.push_back({"from", "share"});
        // Without this, a.txt from the round before would still be in slot 1, and a copy never
        // replaces a file already there.
        fs::remove_all(folder());
        EXPECT_EQ(query(share(items).link), expected) << count << " files";
    }
}

TEST_F(ShareHandOffTest, ACopyThatFailsMidwayLeavesNoPartOfTheFile) {
    files.write("big.bin", std::string(256 * 1024, 'x'));
    files.write("small.txt", "ok");
    // The disk fills after 4 KiB: the copy's writes fail past it (as EFBIG, the signal ignored).
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // Must come before the limit is lowered: by default this signal ends the process at the first
    // write past the limit.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    // Only the soft limit drops; the hard limit stays, so the old value can be put back without
    // privileges. The 256 KiB file breaks the limit partway, while the two bytes of small.txt fit.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto result = share({file("big.bin"), file("small.txt")});
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);

    // The checks wait until the limit is restored, since it holds for the whole process, including
    // anything the test framework writes to a file.
    EXPECT_FALSE(fs::exists(folder() / "1" / "big.bin"));
    ASSERT_EQ(result.problems.size(), 1u);
    EXPECT_TRUE(result.problems[0].starts_with("big.bin: could not be copied")) << result.problems[0];
    // The next file takes the slot the failed one did not fill.
    EXPECT_EQ(result.copied, 1);
    EXPECT_TRUE(fs::exists(folder() / "1" / "small.txt"));
}

TEST_F(ShareHandOffTest, APlantedFileOrLinkInTheShareFolderIsNeitherFollowedNorWrittenOver) {
    files.write("notes.txt", "shared");
    struct Case {
        const char* name;
        // Sets up the obstacle before the share runs; `outside` is a folder that must gain nothing
        // from it.
        std::function<void(const fs::path& slot, const fs::path& outside)> plant;
    };
    const Case cases[] = {
        {"a file in the slot",
         [](const fs::path& slot, const fs::path&) {
             fs::create_directories(slot);
             std::ofstream(slot / "notes.txt") << "kept";
         }},
        {"a link in the slot to a file elsewhere",
         [](const fs::path& slot, const fs::path& outside) {
             fs::create_directories(slot);
             std::ofstream(outside / "notes.txt") << "kept";
             fs::create_symlink(outside / "notes.txt", slot / "notes.txt");
         }},
        {"the slot a link to a folder elsewhere",
         [](const fs::path& slot, const fs::path& outside) {
             // Only the parent is made, because the slot's own name has to be free for the link.
             fs::create_directories(slot.parent_path());
             fs::create_symlink(outside, slot);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's obstacle, which would make create_symlink throw. A link is
        // removed itself, not what it points to.
        fs::remove_all(folder());
        const testing::TempTree outside;
        const fs::path slot = folder() / "1";
        c.plant(slot, outside.root());
        const auto result = share({file("notes.txt")});
        EXPECT_EQ(result.copied, 0);
        ASSERT_EQ(result.problems.size(), 1u);
        EXPECT_TRUE(result.problems[0].starts_with("notes.txt: could not be copied")) << result.problems[0];
        // What was there stays as it was, and nothing lands elsewhere.
        std::error_code ignored;
        // symlink_status does not follow a final link, so this branch reads the planted file of
        // the first case; the second case's file is read through `outside` below.
        if (fs::is_regular_file(fs::symlink_status(slot / "notes.txt", ignored))) {
            std::ifstream kept(slot / "notes.txt");
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
        }
        if (fs::exists(outside / "notes.txt")) {
            std::ifstream kept(outside / "notes.txt");
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
        }
        // Counting entries also catches a stray file under another name: one is expected in the
        // second case, none in the others.
        EXPECT_EQ(std::distance(fs::directory_iterator(outside.root()), fs::directory_iterator()),
                  fs::exists(outside / "notes.txt") ? 1 : 0);
    }
}

TEST_F(ShareHandOffTest, FoldersFifosAndUnreadableFilesAreSkippedWithoutUsingASlot) {
    files.folder("a folder");
    // A plain open of a FIFO for reading blocks until a writer appears, so a hand-off that tried
    // it would hang here.
    ASSERT_EQ(::mkfifo((files / "pipe").c_str(), 0600), 0);
    files.write("secret", "x");
    ::chmod((files / "secret").c_str(), 0000);
    const bool readable = ::access((files / "secret").c_str(), R_OK) == 0;  // as root it still is
    files.write("-dash\nline.txt", "odd name");
    const auto result = share({file("a folder"), file("file://" + (files / "a%20folder").string() + "/"), file("pipe"),
                               file("secret"), file("missing"), file("-dash\nline.txt")});
    // When the secret can be read it takes slot 1 and the odd name slot 2; otherwise the odd name
    // gets slot 1.
    EXPECT_EQ(result.copied, readable ? 2 : 1);
    EXPECT_TRUE(fs::exists(folder() / (readable ? "2" : "1") / "-dash\nline.txt"));
    // Each one is named with why.
    std::vector<std::string> problems = {
        "a folder: is a folder; only files can be shared",
        "file://" + (files / "a%20folder").string() + "/: is a folder; only files can be shared",
        "pipe: is not a regular file"};
    if (!readable) problems.push_back("secret: cannot be read (Permission denied)");
    problems.push_back("missing: no such file");
    // Problems follow the order of the operands, and each starts with the operand as it was given,
    // not a resolved path.
    EXPECT_EQ(result.problems, problems);
    EXPECT_TRUE(result.carriesSomething);
    const auto none = share({file("missing"), file("file://elsewhere/a.txt")});
    EXPECT_EQ(none.problems,
              (std::vector<std::string>{"missing: no such file",
                                        "file://elsewhere/a.txt: is not a file address of this computer"}));
    // False means neither a file nor a text is left, which is when main() reports the problems and
    // does not open the app.
    EXPECT_FALSE(none.carriesSomething);
    EXPECT_TRUE(share({file("missing"), text("hi")}).carriesSomething);
}

TEST_F(ShareHandOffTest, TextsAndLinksJoinInOrderAndAreCutByCharacters) {
    // Pieces are joined by a blank line and an empty text still counts as one, hence four newlines
    // before "end". The web link given as an operand joins the texts.
    const auto result = share({text("Page title"), file("https://example.com/a?b=1&c=2+3"), text(""), text("end")});
    EXPECT_EQ(result.copied, 0);
    EXPECT_EQ(query(result.link),
              (std::vector<QueryItem>{{"text", "Page title\n\nhttps://example.com/a?b=1&c=2+3\n\n\n\nend"},
                                      {"from", "share"}}));
    // The limit is 16,000 characters, not bytes: 15,999 plus two makes 16,001, so one accented
    // letter stays and the other goes.
    std::string long_(15'999, 'a');
    long_ += "\u00E9\u00E9";  // two-byte characters: the cut falls between them, never inside one
    const auto cut = share({text(long_)});
    EXPECT_EQ(*query(cut.link)[0].value, std::string(15'999, 'a') + "\u00E9");
    // These bytes are not valid UTF-8, so the text is dropped whole and the link has no "text"
    // item.
    EXPECT_EQ(query(share({text("\xFF\xFE")}).link), (std::vector<QueryItem>{{"from", "share"}}));
    EXPECT_EQ(query(share({}).link), (std::vector<QueryItem>{{"from", "share"}}));
}

TEST_F(ShareHandOffTest, WithoutTheGroupFilesAreLeftOutAndTextsStillGo) {
    files.write("a.txt", "a");
    const auto result = share({file("a.txt"), text("hi")}, std::nullopt);
    EXPECT_EQ(result.copied, 0);
    EXPECT_EQ(query(result.link), (std::vector<QueryItem>{{"text", "hi"}, {"from", "share"}}));
    EXPECT_EQ(result.problems, std::vector<std::string>{"a.txt: left out, as this build has no share folder"});
    // A group name that would climb out of the containers' folder gets no copy either.
    EXPECT_EQ(share({file("a.txt")}, "../escape").copied, 0);
}

TEST(ShareArgumentsTest, TextOptionsOperandsAndTheirEnd) {
    // After "--" even "--text" is an operand, which lets files whose names begin with a dash be
    // shared.
    const auto parsed = ShareArguments::parse({"--text", "hello", "a.txt", "--", "--text", "-b"});
    EXPECT_EQ(parsed.problem, std::nullopt);
    EXPECT_EQ(parsed.items, (std::vector<ShareItem>{{ShareItem::Kind::text, "hello"},
                                                    {ShareItem::Kind::operand, "a.txt"},
                                                    {ShareItem::Kind::operand, "--text"},
                                                    {ShareItem::Kind::operand, "-b"}}));
    EXPECT_TRUE(ShareArguments::parse({"-b"}).problem);
    EXPECT_TRUE(ShareArguments::parse({"--text"}).problem);
    // A lone dash is taken as an item, unlike "-b" above.
    EXPECT_EQ(ShareArguments::parse({"-"}).items.size(), 1u);
}

}  // namespace
}  // namespace orvan
