/*
 * Checks the installation record through real launches against an in-memory defaults store, then
 * the version ordering rules. Records are seeded as raw JSON under the key that launch() reads,
 * which also fixes the stored format.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "os/defaults/UserDefaults.h"
#include "recordings/home/WhatsNew.h"

namespace orvan {
namespace {

// Must equal the key inside launch(), or the seeded records would never be read.
const char* key = "parvels.whats-new.installation";

TEST(WhatsNew, TheInstallationRecord) {
    auto defaults = UserDefaults::inMemory();
    const WhatsNewInstallation first = WhatsNewInstallation::launch("0.1.0", *defaults);
    EXPECT_EQ(first, (WhatsNewInstallation{"0.1.0", std::nullopt}));
    const Bytes data = *defaults->data(key);
    // The key is left out, not written as null, when no update is due.
    EXPECT_FALSE(nlohmann::json::parse(data.begin(), data.end()).contains("updateVersion"));
    EXPECT_EQ(first.candidate(std::nullopt, false, false, false), std::nullopt);

    // Seeding an older version stands for an update from 0.0.9 to 0.1.0.
    defaults->set(key, toBytes(R"({"observedVersion":"0.0.9"})"));
    const WhatsNewInstallation updated = WhatsNewInstallation::launch("0.1.0", *defaults);
    EXPECT_EQ(updated.updateVersion, "0.1.0");
    EXPECT_EQ(updated.candidate(std::nullopt, false, false, false), "0.1.0");
    EXPECT_EQ(updated.candidate("0.1.0", false, false, false), std::nullopt);
    EXPECT_EQ(updated.candidate("0.0.9", false, false, false), "0.1.0");
    EXPECT_EQ(updated.candidate(std::nullopt, true, false, false), std::nullopt);
    EXPECT_EQ(updated.candidate(std::nullopt, false, true, false), std::nullopt);
    EXPECT_EQ(updated.candidate(std::nullopt, false, false, true), std::nullopt);
    // The previous launch stored 0.1.0 as observed along with the pending update, so observe()
    // returns early and keeps it.
    EXPECT_EQ(WhatsNewInstallation::launch("0.1.0", *defaults).updateVersion, "0.1.0");  // a relaunch keeps it

    struct Case {
        const char* stored;
        const char* launched;
        WhatsNewInstallation expected;
    };
    // In the last two cases the JSON parses, but reading observedVersion throws: once because it
    // is a number, once because the root is an array.
    const Case cases[] = {
        {R"({"observedVersion":"0.2.0","updateVersion":"0.2.0"})", "0.1.0", {"0.1.0", std::nullopt}},  // downgrade
        {R"({"observedVersion":"0.0.9"})", "0.0.10", {"0.0.10", std::nullopt}},                        // no what's-new
        {R"({"observedVersion":9})", "0.1.0", {"0.1.0", std::nullopt}},  // unreadable: fresh
        {R"([])", "0.1.0", {"0.1.0", std::nullopt}},
    };
    // Each pass overwrites the record, so no case sees what the launch before it stored.
    for (const Case& c : cases) {
        defaults->set(key, toBytes(c.stored));
        EXPECT_EQ(WhatsNewInstallation::launch(c.launched, *defaults), c.expected) << c.stored;
    }
}

TEST(WhatsNew, ReleaseOrder) {
    EXPECT_FALSE(WhatsNewRelease::isUnseen("0.1.0", "0.1.0"));
    EXPECT_TRUE(WhatsNewRelease::isUnseen("0.1.0", "0.0.9"));
    EXPECT_TRUE(WhatsNewRelease::isUnseen("0.1.0", std::nullopt));
    EXPECT_FALSE(WhatsNewRelease::isUnseen("0.1.0", "0.10.0"));
    EXPECT_EQ(WhatsNewRelease::newest(std::nullopt, std::nullopt), std::nullopt);
    // Parts compare as numbers: 10 is above 9, although "0.10.0" sorts before "0.9.0" as text.
    EXPECT_EQ(WhatsNewRelease::newest("0.9.0", "0.10.0"), "0.10.0");
    EXPECT_EQ(WhatsNewRelease::newest("1.02", "1.2"), "1.02");  // equal in the order: the first
    // Pins the whole list, so a change to visibleVersions() has to be made here too.
    EXPECT_EQ(WhatsNewRelease::visibleVersions(), std::set<std::string>{"0.1.0"});
}

}  // namespace
}  // namespace orvan
