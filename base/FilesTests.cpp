/*
 * Runs the file helpers against a real temporary folder and checks contents, permission bits and
 * the names left behind. Failures are provoked with real system limits, links, blocked targets and
 * folder modes rather than with substitutes. Some steps depend on the user: root ignores folder
 * modes, and only a privileged user can give a folder away, so those parts are run conditionally.
 * Process-wide settings changed on the way, such as the umask and the file size limit, are put
 * back before the results are checked.
 */
#include "base/Files.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <algorithm>
#include <csignal>

namespace orvan {
namespace {

namespace fs = std::filesystem;

// Lists hidden names too, so a leftover temporary file, whose name starts with a dot, would show
// up. Sorted because a folder is listed in no fixed order.
std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class FilesTest : public ::testing::Test {
protected:
    // Each test gets its own fixture object and so a fresh folder, removed when the test ends.
    TemporaryDirectory dir;
};

TEST_F(FilesTest, AtomicWriteReplacesContentWithModeAndNoLeftovers) {
    const fs::path file = dir.path() / "state.json";
    writeFileAtomic(file, std::string_view("first"));
    EXPECT_EQ(readTextFile(file, 100), "first");
    EXPECT_EQ(permissions(file), 0600u);

    writeFileAtomic(file, toBytes("second, longer"), FileMode::publicFile);
    EXPECT_EQ(readTextFile(file, 100), "second, longer");
    EXPECT_EQ(permissions(file), 0644u);

    // The mode comes from the call and not from the file being replaced: the default takes 0644
    // back to 0600.
    writeFileAtomic(file, std::string_view(""));
    // A limit of 0 still accepts an empty file, since the limit itself is allowed.
    EXPECT_EQ(readFile(file, 0), Bytes{});
    EXPECT_EQ(permissions(file), 0600u);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"state.json"});
}

TEST_F(FilesTest, FailedWriteKeepsOldContentAndRemovesTemporaryFile) {
    const fs::path file = dir.path() / "data.bin";
    writeFileAtomic(file, std::string_view("old"));

    // A file size limit makes the write itself fail (EFBIG), even for root.
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process; when it is ignored, the write returns EFBIG
    // instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered, so the saved value can be restored without privileges.
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool threw = false;
    try {
        // One MiB is far above the 1024 bytes allowed, so the failure comes while the temporary
        // file is being filled, before any rename.
        writeFileAtomic(file, Bytes(1 << 20, 0x41));
    } catch (const FileError& e) {
        threw = true;
        // The error names the target the caller asked for, not the temporary file.
        EXPECT_EQ(e.path(), file);
        EXPECT_EQ(e.errorNumber(), EFBIG);
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_TRUE(threw);
    EXPECT_EQ(readTextFile(file, 100), "old");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"data.bin"});

    // A folder in the target's place: the rename fails, the temporary file goes.
    const fs::path blocked = dir.path() / "blocked";
    fs::create_directory(blocked);
    fs::create_directory(blocked / "inside");
    EXPECT_THROW(writeFileAtomic(blocked, std::string_view("x")), FileError);
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"blocked", "data.bin"}));

    // A missing folder.
    EXPECT_THROW(writeFileAtomic(dir.path() / "missing" / "f", std::string_view("x")), FileError);

    // Root may write into a 0500 folder, so the failure expected here would not happen.
    if (geteuid() != 0) {
        const fs::path readOnly = dir.path() / "ro";
        fs::create_directory(readOnly);
        writeFileAtomic(readOnly / "f", std::string_view("kept"));
        // The old file stays writable, but the replacement needs a new name in the folder, and
        // that is what 0500 forbids.
        setPermissions(readOnly, 0500);
        EXPECT_THROW(writeFileAtomic(readOnly / "f", std::string_view("new")), FileError);
        EXPECT_EQ(readTextFile(readOnly / "f", 100), "kept");
        EXPECT_EQ(entries(readOnly), std::vector<std::string>{"f"});
    }
}

TEST_F(FilesTest, PrivateDirectoriesAreTightenedEvenWhenTheyExist) {
    const fs::path nested = dir.path() / "a" / "b" / "c";
    createPrivateDirectory(nested);
    EXPECT_TRUE(fs::is_directory(nested));
    EXPECT_EQ(permissions(nested), 0700u);

    const fs::path existing = dir.path() / "existing";
    ::mkdir(existing.c_str(), 0777);
    // Set explicitly, since the umask may have narrowed the mode given to mkdir.
    setPermissions(existing, 0755);
    // The trailing "/" adds an empty last component. If it were not dropped, "existing" would
    // count as a parent and keep 0755.
    createPrivateDirectory(existing / "");
    EXPECT_EQ(permissions(existing), 0700u);

    createDirectory(dir.path() / "pub" / "lic");
    EXPECT_EQ(permissions(dir.path() / "pub" / "lic"), 0755u);
    createDirectory(dir.path() / "pub" / "lic");  // existing is fine

    writeFileAtomic(dir.path() / "plain", std::string_view("x"));
    // A regular file makes mkdir report EEXIST just as a folder does, so the type has to be
    // checked afterwards, both for the last component and for a parent.
    EXPECT_THROW(createPrivateDirectory(dir.path() / "plain"), FileError);
    EXPECT_THROW(createDirectory(dir.path() / "plain" / "sub"), FileError);
}

TEST_F(FilesTest, APrivateFolderIsNeverALinkOrAnotherUsersFolder) {
    // A link in its place is refused, and the folder it points at keeps its mode.
    const fs::path mine = dir.path() / "mine";
    createDirectory(mine);
    fs::create_directory_symlink(mine, dir.path() / "link");
    EXPECT_THROW(createPrivateDirectory(dir.path() / "link"), FileError);
    // A trailing "/" could make the system follow the link, so this form must be refused as well.
    EXPECT_THROW(createPrivateDirectory(dir.path() / "link" / ""), FileError);
    EXPECT_EQ(permissions(mine), 0755u);
    // A link on the way is followed (a moved home folder is one).
    createPrivateDirectory(dir.path() / "link" / "inner");
    EXPECT_EQ(permissions(mine / "inner"), 0700u);

    // Missing parents are private when asked, whatever the umask.
    const mode_t old = ::umask(0);
    createPrivateDirectory(dir.path() / "p" / "q" / "r", PrivateParents::yes);
    // Public parents are left as mkdir made them, filtered by the umask; with a umask of 0, "s"
    // shows exactly 0755.
    createPrivateDirectory(dir.path() / "s" / "t");
    ::umask(old);
    EXPECT_EQ(permissions(dir.path() / "p"), 0700u);
    EXPECT_EQ(permissions(dir.path() / "p" / "q"), 0700u);
    EXPECT_EQ(permissions(dir.path() / "s"), 0755u);

    // Another user's folder is refused untouched (only root can make one to try).
    const fs::path theirs = dir.path() / "theirs";
    createDirectory(theirs);
    // Kept at the end because GTEST_SKIP returns from the test, and the checks above should run
    // for any user.
    if (::chown(theirs.c_str(), 65534, 65534) != 0) GTEST_SKIP() << "cannot give a folder to another user here";
    EXPECT_THROW(createPrivateDirectory(theirs), FileError);
    EXPECT_EQ(permissions(theirs), 0755u);
}

TEST_F(FilesTest, ReadingIsBounded) {
    const fs::path file = dir.path() / "f";
    writeFileAtomic(file, std::string_view("0123456789"));
    EXPECT_EQ(readTextFile(file, 10), "0123456789");
    // One byte over the limit is enough: the size of 10 is above 9, and the file is refused before
    // anything is read.
    EXPECT_THROW(readFile(file, 9), FileTooLargeError);
    // A device that reports no size is still stopped at the limit while reading.
    try {
        // The first read of 65536 bytes fits and leaves room for 34464, so the next full buffer
        // goes over the limit and throws.
        readFile("/dev/zero", 100000);
        FAIL() << "no error";
    } catch (const FileTooLargeError& e) {
        EXPECT_EQ(e.maxBytes(), 100000u);
        EXPECT_EQ(e.path(), fs::path("/dev/zero"));
    }
    EXPECT_EQ(readFileIfExists(file, 10), toBytes("0123456789"));
    EXPECT_EQ(readFileIfExists(dir.path() / "none", 10), std::nullopt);
    EXPECT_EQ(readFileIfExists(file / "below", 10), std::nullopt);  // ENOTDIR: nothing can exist there
    // Only a missing file is forgiven; too much content and a folder at the path still throw.
    EXPECT_THROW(readFileIfExists(file, 3), FileTooLargeError);
    EXPECT_THROW(readFileIfExists(dir.path(), 10), FileError);
    try {
        readFile(dir.path() / "none", 10);
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(e.errorNumber(), ENOENT);
        EXPECT_NE(std::string(e.what()).find("none"), std::string::npos);
    }
}

TEST_F(FilesTest, SmallHelpers) {
    const fs::path file = dir.path() / "f";
    EXPECT_EQ(fileSize(file), std::nullopt);
    removeFileIfExists(file);  // nothing there: fine
    writeFileAtomic(file, std::string_view("abc"));
    EXPECT_EQ(fileSize(file), 3u);
    EXPECT_EQ(fileSize(dir.path()), std::nullopt);
    setPermissions(file, 0640);
    EXPECT_EQ(permissions(file), 0640u);
    removeFileIfExists(file);
    EXPECT_FALSE(fs::exists(file));
    // unlink does not remove folders, and only a missing file is ignored, so this error reaches
    // the caller.
    EXPECT_THROW(removeFileIfExists(dir.path()), FileError);
    EXPECT_THROW(permissions(file), FileError);
    EXPECT_THROW(setPermissions(file, 0600), FileError);
}

TEST(TemporaryDirectory, RemovesEverythingIncludingLockedFolders) {
    fs::path kept;
    {
        TemporaryDirectory temp;
        kept = temp.path();
        ASSERT_TRUE(fs::is_directory(kept));
        createPrivateDirectory(kept / "x" / "y");
        writeFileAtomic(kept / "x" / "y" / "f", std::string_view("1"));
        // Without write permission on "x", its child "y" cannot be removed by an ordinary user
        // until the cleanup restores the mode.
        setPermissions(kept / "x", 0500);
        TemporaryDirectory moved = std::move(temp);
        EXPECT_EQ(moved.path(), kept);
        // The move clears the source, so of the two destructors at the end of this block only the
        // one of "moved" deletes the folder.
        EXPECT_TRUE(temp.path().empty());
    }
    EXPECT_FALSE(fs::exists(kept));
}

}  // namespace
}  // namespace orvan
