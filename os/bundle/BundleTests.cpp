/*
 * Checks the build's information keys, the order in which the resources folder is chosen, and the
 * swapping of the main bundle. The tests change process-wide state, the environment and the main
 * bundle, and put it back at their end.
 */
#include "os/bundle/Bundle.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "base/Files.h"
#include "os/paths/AppPaths.h"

namespace orvan {
namespace {

TEST(BundleTest, MainBundleCarriesTheBuildFacts) {
    const Bundle& bundle = Bundle::main();
    const auto environment = bundle.infoValue("OrvanEnvironment");
    ASSERT_TRUE(environment.has_value());
    EXPECT_TRUE(*environment == "production" || *environment == "staging" || *environment == "local") << *environment;
    EXPECT_TRUE(bundle.infoValue("OrvanCommit").has_value());
    const auto builtAt = bundle.infoValue("OrvanBuiltAt");
    ASSERT_TRUE(builtAt.has_value());
    // Checks the length alone: 10 characters of date, the T, 8 of time and the Z make 20.
    EXPECT_EQ(builtAt->size(), 20u) << *builtAt;  // "YYYY-MM-DDTHH:MM:SSZ"
    EXPECT_EQ(bundle.infoValue("CFBundleIdentifier"), "ai.tallwick.orvan");
    // The group's name must be usable as a folder name.
    const auto group = bundle.infoValue("OrvanAppGroup");
    ASSERT_TRUE(group.has_value());
    EXPECT_TRUE(AppPaths::isPlainIdentifier(*group)) << *group;
    // The executable's folder: this test binary lives there.
    EXPECT_TRUE(std::filesystem::exists(bundle.bundlePath() / "orvan_os_tests") ||
                std::filesystem::exists(bundle.bundlePath() / "dev_os_bundle_tests"))
        << bundle.bundlePath();
}

TEST(BundleTest, ResourcesFolderIsChosenInOrder) {
    TemporaryDirectory temp;
    const char* old = std::getenv("ORVAN_RESOURCES_DIR");
    // The text is copied because later setenv and unsetenv calls may invalidate the pointer from
    // getenv. After this line the old pointer serves only to tell whether the variable was set.
    const std::string saved = old != nullptr ? old : "";
    // A value inherited from the environment would win over both folders and hide the two cases
    // below.
    unsetenv("ORVAN_RESOURCES_DIR");

    // No folder beside the executable: the source tree's.
    EXPECT_EQ(Bundle::resolveResources(temp.path()).filename(), "resources");
    // Both candidates end in "resources", so the name check above cannot tell them apart; this one
    // rules out the folder beside the executable.
    EXPECT_NE(Bundle::resolveResources(temp.path()), temp.path() / "resources");
    // A resources folder beside the executable wins over the source tree.
    std::filesystem::create_directory(temp.path() / "resources");
    EXPECT_EQ(Bundle::resolveResources(temp.path()), temp.path() / "resources");
    // The environment wins over both.
    setenv("ORVAN_RESOURCES_DIR", "/somewhere/else", 1);
    EXPECT_EQ(Bundle::resolveResources(temp.path()), "/somewhere/else");

    if (old != nullptr) {
        setenv("ORVAN_RESOURCES_DIR", saved.c_str(), 1);
    } else {
        // A variable that was absent is removed again, not set to an empty string.
        unsetenv("ORVAN_RESOURCES_DIR");
    }
}

TEST(BundleTest, TestBundleReplacesMainUntilReset) {
    const Bundle& original = Bundle::main();
    const std::string commit = original.infoValue("OrvanCommit").value_or("");
    Bundle::setMainForTesting(Bundle({{"OrvanEnvironment", "production"}, {"OrvanAppGroup", "group.x"}}, "/opt/orvan",
                                     "/opt/orvan/resources"));
    EXPECT_EQ(Bundle::main().infoValue("OrvanEnvironment"), "production");
    EXPECT_EQ(Bundle::main().infoValue("OrvanAppGroup"), "group.x");
    // The test bundle replaces the whole set of keys; those it lacks are not filled in from the
    // build.
    EXPECT_FALSE(Bundle::main().infoValue("OrvanCommit").has_value());
    EXPECT_EQ(Bundle::main().bundlePath(), "/opt/orvan");
    EXPECT_EQ(Bundle::main().resourcesPath(), "/opt/orvan/resources");
    Bundle::setMainForTesting(std::nullopt);
    // This is a newly built bundle, not the original object, so the values are compared and not
    // the addresses.
    EXPECT_EQ(Bundle::main().infoValue("OrvanCommit").value_or(""), commit);
    // A reference taken before the change still reads.
    EXPECT_EQ(original.infoValue("OrvanCommit").value_or(""), commit);
}

}  // namespace
}  // namespace orvan
