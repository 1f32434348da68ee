/*
 * Checks path splitting, folder listing, path shortening, the date and package rules and the
 * search predicate. Tests built on the fixture point HOME at a temporary folder, so a typed
 * "~/..." resolves to entries the test has just made on the real file system. Where the order of a
 * listing is checked, the locale is passed as en_US, because the one-argument form would sort by
 * the locale of whoever runs the tests.
 */
#include "launcher/foundation/LocalFileSearch.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/Files.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> namesOf(const std::vector<LocalFile>& files) {
    std::vector<std::string> names;
    for (const auto& f : files) names.push_back(f.name);
    return names;
}

// Runs each test with HOME pointing at a fresh folder.
class LocalFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Copied into a string at once, because the setenv below may invalidate the pointer getenv
        // returned. When HOME was not set, savedHome_ stays empty and TearDown removes the
        // variable again instead of setting it to an empty text.
        if (const char* old = std::getenv("HOME")) savedHome_ = old;
        ::setenv("HOME", home().c_str(), 1);
    }
    void TearDown() override {
        if (savedHome_) ::setenv("HOME", savedHome_->c_str(), 1);
        else ::unsetenv("HOME");
    }

    const fs::path& home() const { return tmp_.path(); }
    void file(const fs::path& relative, std::string_view content = "data") {
        writeFileAtomic(home() / relative, content);
    }
    // Missing parents are made too, so "Tool.APP/Contents" creates both levels.
    void folder(const fs::path& relative) { fs::create_directories(home() / relative); }

private:
    // Constructed before SetUp and destroyed after TearDown, so HOME never points at the folder
    // once this member is gone.
    TemporaryDirectory tmp_;
    std::optional<std::string> savedHome_;
};

TEST(LocalFilesPathTest, OnlyTextStartingWithSlashOrTildeIsAPath) {
    const std::pair<const char*, bool> cases[] = {
        {"/", true},      {"/usr/bin", true}, {"~", true}, {"~/Documents", true}, {"~root", true},
        {" /usr", false}, {"word", false},    {"", false}, {"./here", false},     {"file:///x", false},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(LocalFiles::isPath(text), expected) << text;
}

TEST_F(LocalFilesTest, DirectoryAndPrefixSplitsTheTypedPath) {
    const fs::path h = home();
    struct Case {
        std::string text;
        fs::path directory;
        std::string prefix;
    };
    // The path is normalized before it is split: "~/a/../b" becomes b in the home folder, and
    // "/usr/lib/.." becomes "/usr", which splits into "/" and "usr". Only a last component of
    // exactly "." escapes this and stays as the prefix. None of these folders has to exist, since
    // the split works on text alone.
    const Case cases[] = {
        {"~", h, ""},
        {"~/", h, ""},
        {"~/Doc", h, "Doc"},
        {"~/.con", h, ".con"},
        {"~/.", h, "."},
        {"~/a/../b", h, "b"},
        {"~/a/./b/", h / "a" / "b", ""},
        {"/", "/", ""},
        {"/usr/", "/usr", ""},
        {"/usr//li", "/usr", "li"},
        {"/usr/lib/..", "/", "usr"},
    };
    for (const auto& c : cases) {
        const auto [directory, prefix] = LocalFiles::directoryAndPrefix(c.text);
        EXPECT_EQ(directory, c.directory) << c.text;
        EXPECT_EQ(prefix, c.prefix) << c.text;
    }
}

TEST_F(LocalFilesTest, TildeWithAUserNameIsThatUsersHome) {
    const passwd* root = ::getpwuid(0);
    ASSERT_NE(root, nullptr);
    // The entry lives in storage that later password lookups may overwrite, so the home is copied
    // out. Taking name and home from user id 0 avoids assuming what either is called.
    const fs::path rootHome(root->pw_dir);
    const auto [directory, prefix] = LocalFiles::directoryAndPrefix(std::string("~") + root->pw_name + "/x");
    EXPECT_EQ(directory, rootHome.lexically_normal());
    EXPECT_EQ(prefix, "x");

    // An unknown user is not expanded: the text is taken as a path relative to the working folder.
    const auto [unknown, unknownPrefix] = LocalFiles::directoryAndPrefix("~no-such-user-here/x");
    EXPECT_EQ(unknown, fs::current_path() / "~no-such-user-here");
    EXPECT_EQ(unknownPrefix, "x");
}

TEST_F(LocalFilesTest, NamesThatCollateEqualGoInCodePointOrder) {
    // Leading zeros do not count in the file-browser order, so these three collate equal.
    for (const char* name : {"file1.txt", "file001.txt", "file01.txt", "file2.txt"}) file(name);
    // By number alone file10 would come last; as a folder it goes ahead of every file.
    folder("file10");
    // With equal keys the names are compared as text. The fifth character puts file1 last ("1"
    // after "0"), and the sixth puts file001 before file01.
    EXPECT_EQ(namesOf(LocalFiles::list("~/", "en_US")),
              (std::vector<std::string>{"file10", "file001.txt", "file01.txt", "file1.txt", "file2.txt"}));
}

TEST_F(LocalFilesTest, ListingSortsFoldersFirstThenInFileBrowserOrder) {
    file("file10.txt");
    file("file2.txt");
    file("beta");
    file("Alpha.txt", "twelve bytes");
    file(".hidden");
    folder("zeta");
    folder("Éclair");
    // A real directory with an upper-case extension, so both the package rule and its disregard of
    // letter case are exercised.
    folder("Tool.APP/Contents");

    const auto files = LocalFiles::list("~/", "en_US");
    // Tool.APP comes after file10.txt because a package sorts among the files, and file2 precedes
    // file10 because digit runs compare by value. Éclair sorts by its base letter; plain byte
    // order would put it after zeta.
    EXPECT_EQ(namesOf(files),
              (std::vector<std::string>{"Éclair", "zeta", "Alpha.txt", "beta", "file2.txt", "file10.txt", "Tool.APP"}));

    const LocalFile& alpha = files[2];
    EXPECT_EQ(alpha.url, home() / "Alpha.txt");
    EXPECT_EQ(alpha.id(), (home() / "Alpha.txt").string());
    EXPECT_FALSE(alpha.isDirectory);
    EXPECT_EQ(alpha.size, 12);
    EXPECT_TRUE(alpha.modified.has_value());
    // The listing reads facts relative to the open folder, the constructor through the absolute
    // path. Equality covers every field, dates included, so both routes must agree.
    EXPECT_EQ(alpha, LocalFile(home() / "Alpha.txt"));

    EXPECT_TRUE(files[0].isDirectory);
    EXPECT_EQ(files[0].size, std::nullopt);

    const LocalFile& tool = files.back();  // a package is listed as a file
    EXPECT_FALSE(tool.isDirectory);
    EXPECT_TRUE(tool.isApplication);
    // Size depends on the item being a directory on disk, not on isDirectory, so a package has
    // none although it is listed as a file.
    EXPECT_EQ(tool.size, std::nullopt);
}

TEST_F(LocalFilesTest, APrefixMatchesIgnoringCaseAndDiacritics) {
    file("Ápple.txt");
    file("apricot");
    file("banana");
    folder("APPS");
    file("xapp");

    // xapp contains the letters but does not begin with them. The longer prefix below also drops
    // apricot, whose third letter differs.
    EXPECT_EQ(namesOf(LocalFiles::list("~/ap", "en_US")), (std::vector<std::string>{"APPS", "Ápple.txt", "apricot"}));
    EXPECT_EQ(namesOf(LocalFiles::list("~/APP", "en_US")), (std::vector<std::string>{"APPS", "Ápple.txt"}));
    EXPECT_TRUE(LocalFiles::list("~/zz", "en_US").empty());
}

TEST_F(LocalFilesTest, HiddenEntriesShowOnlyForADotPrefix) {
    file(".config");
    file(".cache");
    file(".profile");
    file("visible");

    EXPECT_EQ(namesOf(LocalFiles::list("~/", "en_US")), (std::vector<std::string>{"visible"}));
    // The leading dot reveals hidden entries and the whole prefix still filters, so .profile drops
    // out here but returns for "." alone.
    EXPECT_EQ(namesOf(LocalFiles::list("~/.c", "en_US")), (std::vector<std::string>{".cache", ".config"}));
    EXPECT_EQ(namesOf(LocalFiles::list("~/.", "en_US")), (std::vector<std::string>{".cache", ".config", ".profile"}));
}

TEST_F(LocalFilesTest, AFolderThatCannotBeReadFailsTheListing) {
    file("plain");
    // The trailing slash matters: without it "missing" would be a prefix in the home folder, and
    // the result an empty list instead of an error.
    EXPECT_THROW(LocalFiles::list("~/missing/"), FileError);
    EXPECT_THROW(LocalFiles::list("~/plain/"), FileError);
    EXPECT_THROW(LocalFile(home() / "missing"), FileError);
}

TEST_F(LocalFilesTest, AnEntryWhoseFactsCannotBeReadIsLeftOut) {
    // Root passes permission checks, so the facts would be readable and the list not empty.
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not hold for root";
    // Read but no search permission: the names can be listed, their facts cannot be read.
    folder("locked");
    // The files have to be made before the mode changes, as creating entries needs write and
    // search permission on the folder.
    file("locked/a");
    file("locked/b");
    ::chmod((home() / "locked").c_str(), 0400);
    const auto files = LocalFiles::list("~/locked/");
    ::chmod((home() / "locked").c_str(), 0700);
    EXPECT_TRUE(files.empty());
}

TEST_F(LocalFilesTest, DisplayPathShortensPathsInsideHome) {
    const std::string h = home().string();
    EXPECT_EQ(LocalFiles::displayPath(home()), "~");
    EXPECT_EQ(LocalFiles::displayPath(home() / "Documents" / "a.txt"), "~/Documents/a.txt");
    // Shares its leading text with the home folder, but the next character is "O" and not "/", so
    // it is a sibling and stays whole.
    EXPECT_EQ(LocalFiles::displayPath(fs::path(h + "Other")), h + "Other");
    EXPECT_EQ(LocalFiles::displayPath("/etc/hosts"), "/etc/hosts");
}

TEST(LocalFileTest, RecentDateIsTheLaterDateWithAbsentOnesInTheDistantPast) {
    const TimePoint early = fromUnixSeconds(1'000);
    const TimePoint late = fromUnixSeconds(2'000);
    auto make = [](std::optional<TimePoint> modified, std::optional<TimePoint> created) {
        LocalFile f;
        f.modified = modified;
        f.created = created;
        return f;
    };
    EXPECT_EQ(make(late, early).recentDate(), late);
    EXPECT_EQ(make(early, late).recentDate(), late);
    EXPECT_EQ(make(std::nullopt, early).recentDate(), early);
    EXPECT_EQ(make(early, std::nullopt).recentDate(), early);
    EXPECT_EQ(make(std::nullopt, std::nullopt).recentDate(), LocalFile::distantPast);
    EXPECT_LT(LocalFile::distantPast, fromUnixSeconds(-1e9));
}

TEST(LocalFileTest, PackagesAreFoldersWithBundleExtensions) {
    for (const char* name : {"Safari.app", "Tool.APP", "Kit.framework", "x.bundle", "Notes.rtfd"}) {
        EXPECT_TRUE(LocalFile::isPackageName(name)) << name;
    }
    // "app" has no dot, the only dot of ".app" leads, and the extension of "app.d" is "d".
    for (const char* name : {"app", ".app", "Documents", "notes.txt", "app.d"}) {
        EXPECT_FALSE(LocalFile::isPackageName(name)) << name;
    }
}

TEST(SpotlightFileSearchTest, WordsSearchFileNamesAndBlankTextFindsRecentItems) {
    // Only the ends are trimmed; the space between the two words stays in the argument.
    const MetadataPredicate words = SpotlightFileSearch::predicate("  quarterly report \n\t");
    EXPECT_EQ(words.format, "%K CONTAINS[cd] %@");
    EXPECT_EQ(words.arguments, (std::vector<MetadataPredicate::Argument>{std::string("kMDItemFSName"),
                                                                         std::string("quarterly report")}));

    const TimePoint epoch = fromUnixSeconds(0);
    // The no-break space counts as white space too, so this text trims to nothing.
    const MetadataPredicate recent = SpotlightFileSearch::predicate(" \n\u00A0\t");
    EXPECT_EQ(recent.format, "(%K > %@ OR %K > %@ OR %K > %@) AND NOT (%K == %@)");
    // One argument for each of the eight placeholders, in the order the format names them.
    EXPECT_EQ(recent.arguments, (std::vector<MetadataPredicate::Argument>{
                                    std::string("kMDItemLastUsedDate"), epoch, std::string("kMDItemFSCreationDate"),
                                    epoch, std::string("kMDItemFSContentChangeDate"), epoch,
                                    std::string("kMDItemContentType"), std::string("com.apple.application-bundle")}));
    EXPECT_EQ(SpotlightFileSearch::predicate(""), recent);
}

}  // namespace
}  // namespace orvan
