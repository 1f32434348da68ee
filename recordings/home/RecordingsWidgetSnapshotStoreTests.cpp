/*
 * Exercises the snapshot store against a temporary directory and a manual clock: which identity
 * may save, what a change of identity does to the file, and which files can be read back. The
 * fixture builds snapshots from the clock's current time, so a test controls validity by advancing
 * the clock or by altering a field before saving. The decoder is tested through read, by writing
 * altered JSON straight to the store's file.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "base/Files.h"
#include "base/Json.h"
#include "recordings/home/RecordingsWidgetSnapshotStore.h"
#include "tests/support/TempTree.h"

namespace orvan {
namespace {

using Snapshot = RecordingsWidgetSnapshot;
using std::chrono::hours;

// The directory lies two levels below the temporary root and is not created here, so the tests can
// see whether save creates it.
struct SnapshotFile : ::testing::Test {
    testing::TempTree tree;
    std::filesystem::path dir = tree.root() / "shared" / "widgets";
    std::filesystem::path file = dir / RecordingsWidgetSnapshotStore::fileName;
    ManualClock clock;
    Identity identity{"u", "W"};

    double uptime() const { return std::chrono::duration<double>(clock.continuousNow().time_since_epoch()).count(); }
    Snapshot snapshot(Identity who) const {
        const TimePoint now = clock.wallNow();
        Snapshot s = Snapshot::make(
            std::move(who), now, now + hours(48), std::nullopt, Snapshot::NextMeeting{"Standup", now + hours(1)},
            std::nullopt,
            Snapshot::OpenItems::make(
                4, {Snapshot::OpenItem{UUID::random(), UUID::random(), "Do", "M", std::nullopt, false, 3, true}}),
            true, Snapshot::ActiveRecording::make("Rec", 12.5, now, CaptureState::recording), uptime());
        // Replaces the end that make worked out with one seven days ahead, so a decoder that
        // recalculated or clamped it would fail the equality check after reading.
        s.activeRecording->validUntil = now + hours(24 * 7);  // written and read as it stands
        return s;
    }
};

TEST_F(SnapshotFile, SavesOnlyForTheActiveIdentity) {
    RecordingsWidgetSnapshotStore store(dir);
    // Nothing has been activated yet, so save returns false before it reaches the directory.
    EXPECT_FALSE(store.save(snapshot(identity)));
    EXPECT_FALSE(std::filesystem::exists(dir));
    store.activate(identity);
    EXPECT_FALSE(store.save(snapshot(Identity{"u", "w"})));  // the workspace in another case
    const Snapshot s = snapshot(identity);
    EXPECT_TRUE(store.save(s));
    EXPECT_EQ(permissions(dir), 0700u);
    EXPECT_EQ(permissions(file), 0600u);
    // Compares the whole snapshot, so a field lost or altered between encoding and decoding shows
    // up here.
    EXPECT_EQ(RecordingsWidgetSnapshotStore::read(dir, identity, clock), s);
    EXPECT_EQ(RecordingsWidgetSnapshotStore::read(dir, Identity{"v", "W"}, clock), std::nullopt);

    const nlohmann::json json = parseJson(readFile(file, 1 << 20));
    EXPECT_FALSE(json.contains("lastMeeting"));
    EXPECT_FALSE(json["openItems"]["rows"][0].contains("dueDate"));
    EXPECT_EQ(json["updatedAt"], toReferenceSeconds(s.updatedAt));
    EXPECT_EQ(json["openItems"]["rows"][0]["id"], s.openItems->rows[0].id.uppercase());

    store.activate(identity);  // the same: kept
    EXPECT_TRUE(std::filesystem::exists(file));
    store.activate(Identity{"v", "W"});
    EXPECT_FALSE(std::filesystem::exists(file));
    store.activate(std::nullopt);  // no file: fine
    // The last activation named no identity, so even the one before it is refused.
    EXPECT_FALSE(store.save(snapshot(Identity{"v", "W"})));

    Snapshot bad = snapshot(identity);
    // The identity must be active again, or save would return false before it looked at the
    // number.
    store.activate(identity);
    bad.updatedUptime = std::nan("");
    EXPECT_THROW(store.save(bad), JsonError);
}

TEST_F(SnapshotFile, AFailedRemovalKeepsTheChangePending) {
    RecordingsWidgetSnapshotStore store(dir);
    store.activate(identity);
    // Something that cannot be removed as a file stands at the file's name.
    std::filesystem::create_directories(file / "held");
    const Identity other{"v", "W"};
    EXPECT_THROW(store.activate(other), FileError);
    // The failed activation has already made the other identity the active one, so save passes the
    // identity check and throws from the retried removal.
    EXPECT_THROW(store.save(snapshot(other)), FileError);  // the removal is tried again first
    EXPECT_FALSE(std::filesystem::is_regular_file(file));
    std::filesystem::remove_all(file);
    // With the obstacle gone, the same call completes the pending removal and then writes, without
    // another activation.
    EXPECT_TRUE(store.save(snapshot(other)));
    EXPECT_TRUE(RecordingsWidgetSnapshotStore::read(dir, other, clock));
}

TEST_F(SnapshotFile, ReadsOnlyValidWholeFiles) {
    RecordingsWidgetSnapshotStore store(dir);
    store.activate(identity);
    store.save(snapshot(identity));
    // Access was given for 48 hours, but make limits the lifetime to 24, so 25 hours is past the
    // end.
    clock.advance(hours(25));
    EXPECT_EQ(RecordingsWidgetSnapshotStore::read(dir, identity, clock), std::nullopt);
    EXPECT_TRUE(std::filesystem::exists(file));  // expired files stay

    // Written before a restart: the uptime now is below the stored one.
    Snapshot early = snapshot(identity);
    // The snapshot is made after the clock moved, so its wall-clock dates are valid and only the
    // uptime, 100 seconds ahead of the present one, can reject it.
    early.updatedUptime = uptime() + 100;
    store.save(early);
    EXPECT_EQ(RecordingsWidgetSnapshotStore::read(dir, identity, clock), std::nullopt);

    const nlohmann::ordered_json good = widgetSnapshotJSON(snapshot(identity));
    struct Case {
        const char* name;
        std::function<void(nlohmann::ordered_json&)> change;
        bool readable;
    };
    // Each case alters a fresh copy of a readable document. The unaltered first case shows that
    // the failures below come from the change and not from the base.
    const Case cases[] = {
        {"as written", [](nlohmann::ordered_json&) {}, true},
        {"an extra key", [](nlohmann::ordered_json& j) { j["future"] = 1; }, true},
        {"no lockScreenTitles", [](nlohmann::ordered_json& j) { j.erase("lockScreenTitles"); }, false},
        {"a fractional count", [](nlohmann::ordered_json& j) { j["openItems"]["count"] = 1.5; }, false},
        {"a bad state", [](nlohmann::ordered_json& j) { j["activeRecording"]["state"] = "Recording"; }, false},
        {"a bad UUID", [](nlohmann::ordered_json& j) { j["openItems"]["rows"][0]["id"] = "x"; }, false},
    };
    for (const Case& c : cases) {
        nlohmann::ordered_json j = good;
        c.change(j);
        writeFileAtomic(file, j.dump());
        EXPECT_EQ(RecordingsWidgetSnapshotStore::read(dir, identity, clock).has_value(), c.readable) << c.name;
    }
    // Forty characters end just after the colon of "workspaceID", so the text stops inside an open
    // object and cannot be parsed.
    writeFileAtomic(file, good.dump().substr(0, 40));  // truncated
    EXPECT_EQ(RecordingsWidgetSnapshotStore::read(dir, identity, clock), std::nullopt);
}

}  // namespace
}  // namespace orvan
