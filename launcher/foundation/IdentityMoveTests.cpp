/*
 * Exercises the move from the former identity as a sequence over a settings store, and its path
 * rules on real folders. The settings tests use an in-memory UserDefaults: they run the move, look
 * at the keys it left, then finish the owed steps one after another. The path tests share a
 * fixture with a temporary folder, because resolving symbolic links needs entries on disk. The
 * login item decision is checked as a full table over the switch, the four statuses and the
 * earlier check.
 */
#include "launcher/foundation/IdentityMove.h"

#include <gtest/gtest.h>

#include <chrono>

#include "base/Files.h"
#include "os/defaults/UserDefaults.h"

namespace orvan {
namespace {

using Step = IdentityMove::Step;
using Settings = IdentityMove::Settings;

// Passed in as the time of the move, so the date in the marker can be compared exactly.
const DefaultsValue::Date kNow = DefaultsValue::Date(std::chrono::seconds(1'700'000'000));
const OrvanEnvironment kProduction = OrvanEnvironment::production;

// Ten entries, of which three may be carried over: the theme, the bytes and the nested dictionary.
// They differ in type, which shows that values pass through unchanged. The "-2" key is not in the
// excluded set itself, so only the prefix rule can catch it.
Settings formerSettings() {
    return Settings{{"orvan.appearance.theme", DefaultsValue("dark")},
                    {"bexil.config.v1", DefaultsValue(Bytes{1, 2, 3})},
                    {"orvan.keys", DefaultsValue(Settings{{"launcher", DefaultsValue(49)}})},
                    {std::string(IdentityMove::updateFeedKey), DefaultsValue("https://feed.example/appcast.xml")},
                    {std::string(IdentityMove::updateSignatureFailureKey), DefaultsValue(kNow)},
                    {std::string(IdentityMove::updateSignatureFailureKey) + "-2", DefaultsValue(1)},
                    {"orvan.recordings.meetingAudioAllowed", DefaultsValue(true)},
                    {std::string(IdentityMove::markerKey), DefaultsValue("old marker")},
                    {std::string(IdentityMove::pendingKey), DefaultsValue("old")},
                    {std::string(IdentityMove::permissionsAnsweredKey), DefaultsValue(true)}};
}

TEST(IdentityMoveTest, ShouldMoveOnlyForAnInstalledProductionBuildNotMovedBefore) {
    auto defaults = UserDefaults::inMemory();
    const std::optional<Settings> former = formerSettings();
    const std::optional<std::string> bundle = "ai.tallwick.orvan";
    struct Case {
        const char* name;
        OrvanEnvironment environment;
        std::optional<std::string> bundleID;
        bool installed;
        std::optional<Settings> previous;
        bool expected;
    };
    // The rows that refuse a move differ from the first one in a single input, so each condition
    // is shown to be enough by itself.
    const std::vector<Case> cases = {
        {"due", kProduction, bundle, true, former, true},
        {"staging", OrvanEnvironment::staging, bundle, true, former, false},
        {"local", OrvanEnvironment::local, bundle, true, former, false},
        {"not installed", kProduction, bundle, false, former, false},
        {"no identifier", kProduction, std::nullopt, true, former, false},
        {"former identifier itself", kProduction, std::string(IdentityMove::previousBundleID), true, former, false},
        {"no former settings", kProduction, bundle, true, std::nullopt, false},
        {"empty former settings", kProduction, bundle, true, Settings{}, false},
        // Counted before filtering: only excluded keys still make a move due.
        {"only excluded keys", kProduction, bundle, true,
         Settings{{std::string(IdentityMove::updateFeedKey), DefaultsValue("x")}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // shouldMove has to be asked first, because copySettings writes the marker that would turn
        // its answer to false.
        EXPECT_EQ(IdentityMove::shouldMove(c.environment, c.bundleID, c.installed, *defaults, c.previous), c.expected);
        EXPECT_EQ(
            IdentityMove::copySettings(c.environment, c.bundleID, c.installed, *defaults, c.previous, kNow).has_value(),
            c.expected);
        // A row that moves leaves the marker behind; without this clearing the last row, which is
        // due as well, would be refused.
        for (const auto& key : defaults->keys()) defaults->remove(key);
    }

    // The store is empty at this point, so the marker alone causes the refusal that follows.
    defaults->set(IdentityMove::markerKey, 0);  // a record of any type stops the move
    EXPECT_FALSE(IdentityMove::shouldMove(kProduction, bundle, true, *defaults, former));
    EXPECT_TRUE(IdentityMove::moved(*defaults));
}

TEST(IdentityMoveTest, CopySettingsCarriesFilteredSettingsAndRecordsTheMoveOnce) {
    auto defaults = UserDefaults::inMemory();
    defaults->set("orvan.appearance.theme", "light");  // overwritten by the former value
    // Not among the former settings, so it has to survive the move: copying overwrites key by key
    // and does not replace the store.
    defaults->set("orvan.only.new", 5);

    const auto count =
        IdentityMove::copySettings(kProduction, "ai.tallwick.orvan", true, *defaults, formerSettings(), kNow);
    // Three of the ten former entries; the owed list and the marker are not counted.
    ASSERT_EQ(count, 3);
    EXPECT_EQ(defaults->string("orvan.appearance.theme"), "dark");
    EXPECT_EQ(defaults->data("bexil.config.v1"), (Bytes{1, 2, 3}));
    EXPECT_EQ(defaults->value("orvan.keys"), DefaultsValue(Settings{{"launcher", DefaultsValue(49)}}));
    EXPECT_EQ(defaults->integer("orvan.only.new"), 5);
    // The marker and the owed list are not checked for absence, since the move writes its own
    // values under those two keys, as tested below.
    for (const char* key :
         {"SUFeedURL", "orvan.recordings.meetingAudioAllowed", "orvan.identityMove.permissionsAnswered"}) {
        EXPECT_FALSE(defaults->contains(key)) << key;
    }
    EXPECT_FALSE(defaults->contains(std::string(IdentityMove::updateSignatureFailureKey)));
    EXPECT_FALSE(defaults->contains(std::string(IdentityMove::updateSignatureFailureKey) + "-2"));

    // The former value "old" under this key must not come through; the list is the one written by
    // the move.
    EXPECT_EQ(defaults->stringArray("orvan.identityMove.pending"),
              (std::vector<std::string>{"login", "copies", "permissions"}));
    EXPECT_EQ(defaults->value("orvan.identityMove.v1"),
              DefaultsValue(Settings{
                  {"from", DefaultsValue("com.bexil.app")}, {"at", DefaultsValue(kNow)}, {"keys", DefaultsValue(3)}}));

    // A second call after the move returns nothing and writes nothing.
    const auto before = defaults->dictionaryRepresentation();
    // Holds a changed value and a new key, so either an overwrite or an addition by the second
    // call would show in the comparison.
    Settings again{{"orvan.appearance.theme", DefaultsValue("system")}, {"orvan.new.key", DefaultsValue(1)}};
    EXPECT_EQ(IdentityMove::copySettings(kProduction, "ai.tallwick.orvan", true, *defaults, again, kNow), std::nullopt);
    EXPECT_EQ(defaults->dictionaryRepresentation(), before);
}

TEST(IdentityMoveTest, OnlyExcludedSettingsStillRecordTheMove) {
    auto defaults = UserDefaults::inMemory();
    const Settings former{{"SUFeedURL", DefaultsValue("https://feed.example")},
                          {std::string(IdentityMove::updateSignatureFailureKey), DefaultsValue(kNow)},
                          {std::string(IdentityMove::updateSignatureFailureKey) + ".v2", DefaultsValue(kNow)}};
    // Zero is a move that took place with nothing to carry; nullopt would mean that no move was
    // due.
    EXPECT_EQ(IdentityMove::copySettings(kProduction, "ai.tallwick.orvan", true, *defaults, former, kNow), 0);
    EXPECT_EQ(defaults->dictionary(IdentityMove::markerKey)->at("keys"), DefaultsValue(0));
    EXPECT_EQ(IdentityMove::pending(*defaults), (std::vector<Step>{Step::login, Step::copies, Step::permissions}));
    // Just the owed list and the marker, so none of the excluded entries slipped in.
    EXPECT_EQ(defaults->keys().size(), 2u);

    // The filter is exact and case-sensitive.
    const Settings near{
        {"sufeedurl", DefaultsValue(1)}, {"SUFeedURL ", DefaultsValue(2)}, {"XSUFeedURL", DefaultsValue(3)}};
    // A difference in case, a trailing space and a leading letter each make another key, so all
    // three are carried.
    EXPECT_EQ(IdentityMove::carried(near), near);
}

TEST(IdentityMoveTest, OwedStepsAndThePermissionsWindow) {
    auto defaults = UserDefaults::inMemory();
    EXPECT_TRUE(IdentityMove::pending(*defaults).empty());
    // Stored out of order and with a text that names no step, to separate what pending reports
    // from what finish keeps.
    defaults->set(IdentityMove::pendingKey,
                  DefaultsValue::Array{DefaultsValue("permissions"), DefaultsValue("login"), DefaultsValue("reboot")});
    EXPECT_EQ(IdentityMove::pending(*defaults), (std::vector<Step>{Step::login, Step::permissions}));

    IdentityMove::finish(Step::copies, *defaults);  // not owed: unchanged
    EXPECT_EQ(defaults->stringArray(IdentityMove::pendingKey),
              (std::vector<std::string>{"permissions", "login", "reboot"}));
    // The unknown "reboot" stays in the stored list, although pending leaves it out.
    IdentityMove::finish(Step::login, *defaults);
    EXPECT_EQ(defaults->stringArray(IdentityMove::pendingKey), (std::vector<std::string>{"permissions", "reboot"}));

    // Both calls only read: recordAnswered is advice to the caller, and the answer is not stored
    // until answerPermissions runs.
    EXPECT_EQ(IdentityMove::permissionsWindow(*defaults, false), IdentityMove::PermissionsWindow::show);
    EXPECT_EQ(IdentityMove::permissionsWindow(*defaults, true), IdentityMove::PermissionsWindow::recordAnswered);
    IdentityMove::answerPermissions(*defaults);
    EXPECT_EQ(defaults->boolValue(IdentityMove::permissionsAnsweredKey), true);
    // Once answered, the window stays away even though not all permissions are granted.
    EXPECT_EQ(IdentityMove::permissionsWindow(*defaults, false), IdentityMove::PermissionsWindow::none);
    // One call to answerPermissions both set the flag and took its step off the list.
    EXPECT_EQ(defaults->stringArray(IdentityMove::pendingKey), (std::vector<std::string>{"reboot"}));

    // Replaces the list, because the leftover "reboot" would keep finish from emptying it.
    defaults->set(IdentityMove::pendingKey, DefaultsValue::Array{DefaultsValue("copies")});
    IdentityMove::finish(Step::copies, *defaults);
    EXPECT_FALSE(defaults->contains(IdentityMove::pendingKey));  // the last owed step removes the key

    // A value of another shape counts as an empty list.
    defaults->set(IdentityMove::pendingKey, DefaultsValue::Array{DefaultsValue("login"), DefaultsValue(2)});
    // One number among the texts voids the whole list: "login" is not reported either.
    EXPECT_TRUE(IdentityMove::pending(*defaults).empty());
    defaults->set(IdentityMove::pendingKey, "login");
    EXPECT_TRUE(IdentityMove::pending(*defaults).empty());
    // The plain text reads as an empty list, so nothing remains and finish removes the key, even
    // though no step was found in it.
    IdentityMove::finish(Step::login, *defaults);
    EXPECT_FALSE(defaults->contains(IdentityMove::pendingKey));

    EXPECT_EQ(IdentityMove::stepFromRawValue("copies"), Step::copies);
    // Raw values are compared exactly, so a capital letter names no step.
    EXPECT_EQ(IdentityMove::stepFromRawValue("Copies"), std::nullopt);
}

// GoogleTest builds a new fixture object for each test, so the tests do not see each other's
// folders.
class IdentityMoveFilesTest : public ::testing::Test {
protected:
    // Takes a path relative to the temporary folder and returns the full one. The callers pass
    // nested paths whose parents do not exist yet.
    std::filesystem::path make(const std::string& relative) {
        const auto path = temp_.path() / relative;
        createDirectory(path);
        return path;
    }
    TemporaryDirectory temp_;
};

TEST_F(IdentityMoveFilesTest, IsInstalledComparesResolvedFolderPrefixes) {
    const auto apps = make("home/Applications");
    make("home/Applications/Tools/Orvan.app");
    make("home/ApplicationsOld/Orvan.app");
    std::filesystem::create_directory_symlink(apps, temp_.path() / "linked");
    // The first folder is never created in this test; a missing folder simply matches nothing and
    // the search goes on to the next.
    const std::vector<std::filesystem::path> folders{temp_.path() / "opt", apps};

    struct Case {
        std::filesystem::path bundle;
        bool expected;
    };
    // Paths are judged after resolving: Tools/../Orvan.app ends directly in Applications and
    // counts, while Tools/../../Downloads/Orvan.app ends in home/Downloads and does not. Joining
    // with "" adds a trailing slash, which is stripped, so that entry is the folder itself.
    // ApplicationsOld shares the letters of the folder's name but not the slash after them.
    const std::vector<Case> cases = {
        {apps / "Orvan.app", true},  // need not exist
        {apps / "Tools" / "Orvan.app", true},
        {apps / "Tools" / ".." / "Orvan.app", true},
        {temp_.path() / "linked" / "Orvan.app", true},
        {temp_.path() / "home" / "ApplicationsOld" / "Orvan.app", false},
        {apps, false},
        {apps / "", false},
        {apps / "Tools" / ".." / ".." / "Downloads" / "Orvan.app", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bundle.string());
        EXPECT_EQ(IdentityMove::isInstalled(c.bundle, folders), c.expected);
    }
    // With no folders to lie in, no bundle counts as installed.
    EXPECT_FALSE(IdentityMove::isInstalled(apps / "Orvan.app", {}));
    // The folder itself may be reached through a link.
    EXPECT_TRUE(IdentityMove::isInstalled(apps / "Orvan.app", {temp_.path() / "linked" / ""}));
}

TEST_F(IdentityMoveFilesTest, RemovableSkipsTheRunningCopyOthersAndDuplicates) {
    const auto first = make("Applications/Bexil.app");
    std::filesystem::create_directory_symlink(first, temp_.path() / "alias.app");
    const auto running = make("Applications/Orvan.app");
    const auto second = make("opt/Bexil.app");
    // Compared only with the owner given in each entry; the real owner of the folders on disk
    // plays no part.
    const std::uint32_t me = 501;
    using Copy = IdentityMove::Copy;
    // The two flags are the read-only volume and then the trash. The Trash, Volume, Other and
    // Unknown paths do not exist, so these entries are refused on their fields alone.
    const std::vector<Copy> copies = {
        {first, me, false, false},
        {temp_.path() / "alias.app", me, false, false},                         // same copy through a link
        {temp_.path() / "Applications" / "." / "Orvan.app", me, false, false},  // the running bundle
        {temp_.path() / "Trash" / "Bexil.app", me, false, true},
        {temp_.path() / "Volume" / "Bexil.app", me, true, false},
        {temp_.path() / "Other" / "Bexil.app", 502, false, false},
        {temp_.path() / "Unknown" / "Bexil.app", std::nullopt, false, false},
        {second / "..", me, false, false},
    };
    // The last entry comes back with its ".." still in place: resolved paths serve for comparing,
    // and the caller gets the form it passed in. The alias is dropped because the first entry
    // already claimed the same resolved path.
    EXPECT_EQ(IdentityMove::removable(copies, running, me), (std::vector<std::filesystem::path>{first, second / ".."}));
}

TEST_F(IdentityMoveFilesTest, PreviousSettingsReadTheFormerSuite) {
    // An empty folder has no file for the former suite, which is nullopt and not an empty
    // dictionary.
    EXPECT_EQ(IdentityMove::previousSettings(temp_.path()), std::nullopt);
    {
        UserDefaults former("com.bexil.app", temp_.path() / "com.bexil.app.json");
        former.set("orvan.appearance.theme", "dark");
        former.set("count", 3);
        // Has to succeed before the read below, which goes through the file and a separate
        // UserDefaults object.
        ASSERT_TRUE(former.synchronize());
    }
    EXPECT_EQ(IdentityMove::previousSettings(temp_.path()),
              (Settings{{"count", DefaultsValue(3)}, {"orvan.appearance.theme", DefaultsValue("dark")}}));
}

TEST(LoginItemAtLaunchTest, DecisionTable) {
    using Status = LoginItemAtLaunch::Status;
    using Decision = LoginItemAtLaunch::Decision;
    // Four statuses with and without an earlier check give eight combinations, each tried with the
    // switch off and on.
    for (Status status : {Status::enabled, Status::requiresApproval, Status::notRegistered, Status::notFound}) {
        for (bool checked : {false, true}) {
            SCOPED_TRACE(std::string(toString(status)) + (checked ? " checked" : ""));
            EXPECT_EQ(LoginItemAtLaunch::decide(false, status, checked), Decision::nothing);
            // Not registered and not found are treated alike: either way there is no login item to
            // keep.
            const bool missing = status == Status::notRegistered || status == Status::notFound;
            const Decision expected =
                !missing ? Decision::nothing : (checked ? Decision::turnSwitchOff : Decision::registerItem);
            EXPECT_EQ(LoginItemAtLaunch::decide(true, status, checked), expected);
        }
    }
    // The key is a stored name: under another one, an earlier check would no longer be found.
    EXPECT_EQ(LoginItemAtLaunch::checkedKey, "orvan.launchAtLogin.checked");
}

}  // namespace
}  // namespace orvan
