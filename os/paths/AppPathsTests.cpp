/*
 * Checks where AppPaths puts its folders, that they come out private, and which names and
 * temporary folders it refuses. Each test works inside its own TemporaryDirectory and steers
 * AppPaths either through environment variables held by ScopedEnv or through an explicit root, so
 * the user's real folders stay untouched. The variables have to be in place before a folder is
 * asked for. Tests that override the root of the shared instance share process-wide state, so they
 * reset it before they end.
 */
#include "os/paths/AppPaths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Files.h"
#include "tests/support/ScopedEnv.h"

namespace orvan {
namespace {

TEST(AppPathsTest, FollowsXDGFoldersAndCreatesThemPrivate) {
    TemporaryDirectory temp;
    const auto root = temp.path();
    testing::ScopedEnv data("XDG_DATA_HOME", (root / "data").c_str());
    testing::ScopedEnv cache("XDG_CACHE_HOME", (root / "cache").c_str());
    testing::ScopedEnv config("XDG_CONFIG_HOME", (root / "config").c_str());
    testing::ScopedEnv tmp("TMPDIR", root.c_str());

    // Built only after the four variables are set, so the result is the same whether they are read
    // at construction or on each call.
    AppPaths paths;
    EXPECT_EQ(paths.applicationSupport(), root / "data" / "orvan");
    EXPECT_EQ(paths.caches(), root / "cache" / "orvan");
    EXPECT_EQ(paths.config(), root / "config" / "orvan");
    EXPECT_EQ(paths.appGroupContainer("group.ai.tallwick.orvan"),
              root / "data" / "orvan-groups" / "group.ai.tallwick.orvan");
    // The user id is part of the name, so users sharing one temporary folder do not collide: uid
    // 1000 gives root/orvan-1000.
    EXPECT_EQ(paths.temporary(), root / ("orvan-" + std::to_string(getuid())));
    // Each getter is called a second time here, so this also covers the path where the folder
    // already exists.
    for (const auto& folder : {paths.applicationSupport(), paths.caches(), paths.config(), paths.temporary()}) {
        EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
        EXPECT_EQ(permissions(folder), 0700u) << folder;
    }
}

TEST(AppPathsTest, ATemporaryFolderMadeByOthersOrALinkIsLeftAloneForOneInTheCacheFolder) {
    const std::string name = "orvan-" + std::to_string(getuid());
    // A link to one of the user's own folders, and a folder another user made first (root only).
    for (const bool link : {true, false}) {
        SCOPED_TRACE(link ? "link" : "another user's folder");
        TemporaryDirectory temp;
        const auto root = temp.path();
        testing::ScopedEnv cache("XDG_CACHE_HOME", (root / "cache").c_str());
        // The variable may name a folder that does not exist yet, because nothing reads it until
        // temporary() is called below.
        testing::ScopedEnv tmp("TMPDIR", (root / "shared").c_str());
        createDirectory(root / "shared");
        const auto planted = root / "shared" / name;
        const auto target = root / "documents";
        if (link) {
            createDirectory(target);
            std::filesystem::create_directory_symlink(target, planted);
        } else {
            createDirectory(planted);
            // Giving a folder away needs privileges, so an ordinary user skips here, after the
            // link round has already run in full.
            if (::chown(planted.c_str(), 65534, 65534) != 0) GTEST_SKIP() << "cannot give a folder to another user";
        }

        AppPaths paths;
        const auto folder = paths.temporary();
        EXPECT_EQ(folder, root / "cache" / "orvan" / "tmp");
        EXPECT_EQ(permissions(folder), 0700u);
        // A repeated call has to give the same fallback, or files written under the first answer
        // would be lost to later callers.
        EXPECT_EQ(paths.temporary(), folder);
        // A chmod through the link would land on its target, so in the link round the target's
        // mode is the one compared.
        EXPECT_EQ(permissions(link ? target : planted), 0755u);  // never chmod-ed
    }
}

TEST(AppPathsTest, RelativeOrMissingXDGVariablesFallBackToHome) {
    TemporaryDirectory temp;
    testing::ScopedEnv home("HOME", temp.path().c_str());
    // The three variables cover three ways of being unusable: a relative path, no value and an
    // empty value. Each has to lead to the default under HOME.
    testing::ScopedEnv data("XDG_DATA_HOME", "relative/data");
    testing::ScopedEnv cache("XDG_CACHE_HOME", nullptr);
    testing::ScopedEnv config("XDG_CONFIG_HOME", "");
    AppPaths paths;
    EXPECT_EQ(paths.applicationSupport(), temp.path() / ".local/share/orvan");
    EXPECT_EQ(paths.caches(), temp.path() / ".cache/orvan");
    EXPECT_EQ(paths.config(), temp.path() / ".config/orvan");
}

TEST(AppPathsTest, RootedPathsAndTheSharedOverride) {
    TemporaryDirectory temp;
    AppPaths rooted(temp.path());
    EXPECT_EQ(rooted.applicationSupport(), temp.path() / "data");
    EXPECT_EQ(rooted.caches(), temp.path() / "caches");
    EXPECT_EQ(rooted.config(), temp.path() / "config");
    EXPECT_EQ(rooted.appGroupContainer("g"), temp.path() / "groups" / "g");
    EXPECT_EQ(rooted.temporary(), temp.path() / "tmp");

    AppPaths::overrideRootForTesting(temp.path() / "shared");
    EXPECT_EQ(AppPaths::shared().config(), temp.path() / "shared" / "config");
    EXPECT_TRUE(std::filesystem::is_directory(temp.path() / "shared" / "config"));
    // The reset comes before the XDG check because a root takes precedence over the variables;
    // with it still set, caches() would answer shared/caches.
    AppPaths::resetForTesting();
    testing::ScopedEnv cache("XDG_CACHE_HOME", (temp.path() / "xdg").c_str());
    EXPECT_EQ(AppPaths::shared().caches(), temp.path() / "xdg" / "orvan");
}

TEST(AppPathsTest, RecreatesAFolderRemovedAfterAnOverrideChange) {
    TemporaryDirectory temp;
    AppPaths::overrideRootForTesting(temp.path());
    const auto folder = AppPaths::shared().caches();
    // std::filesystem::remove deletes only an empty folder, which holds here because nothing was
    // written into it.
    std::filesystem::remove(folder);
    // Setting the same root again still has to drop the record of created folders; otherwise
    // caches() would return a path whose folder is gone.
    AppPaths::overrideRootForTesting(temp.path());
    EXPECT_TRUE(std::filesystem::is_directory(AppPaths::shared().caches()));
    AppPaths::resetForTesting();
}

TEST(AppPathsTest, GroupNamesMustBePlainIdentifiers) {
    TemporaryDirectory temp;
    AppPaths paths(temp.path());
    // Covers the empty name, path steps, separators, a leading dot, whitespace and a non-ASCII
    // letter, so "letters" means ASCII letters only.
    for (std::string_view bad : {"", ".", "..", "../x", "a/b", ".hidden", "sp ace", "tab\t", "ü"}) {
        EXPECT_THROW(paths.appGroupContainer(bad), AppPathsError) << bad;
    }
    // 256 bytes is one over the limit, and every character is allowed, so only the length can
    // cause the refusal.
    EXPECT_THROW(paths.appGroupContainer(std::string(256, 'a')), AppPathsError);
    EXPECT_NO_THROW(paths.appGroupContainer("Group-1_x.y"));
    // Had "../x" been accepted, groups/../x would have resolved to x directly under the root.
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "x"));
}

}  // namespace
}  // namespace orvan
