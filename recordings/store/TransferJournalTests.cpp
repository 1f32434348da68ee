/*
 * Exercises transfer intents in three steps: the phase changes in memory, the sealed files of the
 * journal, and the staged bodies. The two tests that touch the disk each work in a temporary
 * directory of their own. Within a test the steps build on each other, so a file planted or a
 * phase reached early decides what later calls must return.
 */
#include "recordings/store/TransferJournal.h"

#include <gtest/gtest.h>

#include "base/Files.h"
#include "base/Json.h"
#include "recordings/store/RecordingError.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;
const Identity kWho{"u", "w"};
TimePoint journalAt(double s) { return fromReferenceSeconds(s); }

TEST(TransferJournalTests, IntentPhases) {
    TransferIntent t = TransferIntent::make(kWho, UUID::random(), UUID::random(), journalAt(100));
    EXPECT_TRUE(t.maySchedule(kWho, journalAt(99.999)));
    // The deadline itself is already too late: 99.999 is accepted against 100, and 100 is refused.
    EXPECT_FALSE(t.maySchedule(kWho, journalAt(100)));
    EXPECT_FALSE(t.maySchedule(Identity{"u", "other"}, journalAt(0)));
    EXPECT_THROW(t.scheduled(7, kWho, journalAt(100)), RecordingError);
    EXPECT_EQ(t.phase, TransferPhase::prepared);
    t.scheduled(7, kWho, journalAt(1));
    // Task 7 is in the inventory, so the intent stays scheduled. The empty inventory below has
    // lost it, and the intent may not be scheduled again until an outcome is reported.
    t.reconcileTaskInventory({7});
    EXPECT_EQ(t.phase, TransferPhase::scheduled);
    t.reconcileTaskInventory({});
    EXPECT_EQ(t.phase, TransferPhase::needsReconciliation);
    EXPECT_FALSE(t.maySchedule(kWho, journalAt(1)));
    // A failed completion opens the way for a retry, which replaces task 7 with task 8.
    t.receivedHTTPCompletion(false);
    t.scheduled(8, kWho, journalAt(2));
    EXPECT_EQ(t.taskID, 8);
    t.cancel();
    // Cancelling is final: a success that arrives late must not bring the intent back.
    t.receivedHTTPCompletion(true);
    EXPECT_EQ(t.phase, TransferPhase::canceled);
    TransferIntent prepared = TransferIntent::make(kWho, UUID::random(), UUID::random(), journalAt(1));
    // An intent that was never scheduled has no task to miss, so an empty inventory leaves it
    // prepared.
    prepared.reconcileTaskInventory({});
    EXPECT_EQ(prepared.phase, TransferPhase::prepared);
    nlohmann::ordered_json j = prepared;
    EXPECT_FALSE(j.contains("taskID"));
}

TEST(TransferJournalTests, SealedIntentsAndTheirListing) {
    TemporaryDirectory folder;
    const auto key = crypto::SymmetricKey::generate();
    TransferJournal journal(folder.path() / "intents", key);
    EXPECT_EQ(permissions(folder.path() / "intents"), 0700u);
    TransferIntent a = TransferIntent::make(kWho, UUID::random(), UUID::random(), journalAt(5));
    a.scheduled(3, kWho, journalAt(1));
    const TransferIntent b = TransferIntent::make(kWho, UUID::random(), UUID::random(), journalAt(5));
    journal.save(a);
    journal.save(b);
    EXPECT_EQ(journal.load(a.id), a);
    writeFileAtomic(folder.path() / "intents" / "notes.txt", std::string_view("x"));
    writeFileAtomic(folder.path() / "intents" / "junk.intent", std::string_view("x"));
    // Neither planted file counts or fails the listing: one has another extension, the other a
    // stem that is no id.
    EXPECT_EQ(journal.all().size(), 2u);
    EXPECT_THROW(journal.removeReconciled(a.id), RecordingError);
    journal.removeReconciled(b.id);
    EXPECT_FALSE(fs::exists(journal.file(b.id)));

    // A file named after another intent.
    const UUID other = UUID::random();
    // The copy still holds the id of a under another name. load() refuses it, and from then on
    // all() fails as well, so the listing had to be checked before.
    fs::copy_file(journal.file(a.id), journal.file(other));
    try {
        journal.load(other);
        ADD_FAILURE();
    } catch (const RecordingError& e) {
        EXPECT_EQ(e.kind(), RecordingError::Kind::corruptAudio);
    }
    EXPECT_THROW(journal.all(), RecordingError);
    EXPECT_THROW(TransferJournal(folder.path() / "intents", crypto::SymmetricKey::generate()).load(a.id),
                 crypto::CryptoError);
}

TEST(TransferJournalTests, StagingAndSweeping) {
    TemporaryDirectory folder;
    const TransferStaging staging{folder.path() / "bodies"};
    // The bodies folder does not exist yet; sweeping it counts as nothing to delete.
    EXPECT_EQ(staging.sweep({}), 0);
    const UUID kept = UUID::random();
    const UUID dropped = UUID::random();
    EXPECT_EQ(readFile(staging.stage(toBytes("body"), kept), 100), toBytes("body"));
    staging.stage(toBytes("other"), dropped);
    EXPECT_EQ(permissions(staging.url(kept)), 0600u);
    writeFileAtomic(staging.root / "junk.upload", std::string_view("x"));
    writeFileAtomic(staging.root / "readme", std::string_view("x"));
    // The two are the dropped body and junk.upload; readme lacks the suffix and stays.
    EXPECT_EQ(staging.sweep({kept}), 2);
    EXPECT_TRUE(fs::exists(staging.url(kept)));
    EXPECT_TRUE(fs::exists(staging.root / "readme"));
    EXPECT_FALSE(fs::exists(staging.url(dropped)));
    // The sweep has already deleted this body, so removing an absent file must not throw.
    staging.remove(dropped);
    staging.remove(kept);
    EXPECT_FALSE(fs::exists(staging.url(kept)));
}

}  // namespace
}  // namespace orvan
