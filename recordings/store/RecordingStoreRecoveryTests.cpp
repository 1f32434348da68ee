/*
 * Checks what recover() makes of recordings left in each state, and the calls that remove audio or
 * a whole recording on request. Most tests build a recording through the fixture's store, alter
 * its manifest or files, and run recover(), often on a second store that has nothing cached. They
 * then compare manifest, revision and files on disk, since a recording may keep its manifest while
 * its audio goes. Held audio lives in a shared object that outlasts any store, so tests release it
 * by hand to stand for a process that ended.
 */
#include <gtest/gtest.h>

#include "recordings/store/HeldAudio.h"
#include "recordings/store/testdata/StoreTestFixture.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;
using testing::StoreTest;
using P = ProcessingState;
using K = RecordingError::Kind;

// These repeat texts that RecordingStoreRecovery.cpp keeps in its unnamed namespace, out of reach
// from here. A change of wording there has to be made here too.
const std::string kInterrupted = "Recording interrupted. Saved audio is preserved.";
const std::string kUnverified = "Some local audio could not be verified. Completion has not been confirmed.";

class RecordingStoreRecoveryTests : public StoreTest {
protected:
    // A recording with `count` range files, left in `capture`.
    RecordingManifest withRanges(CaptureState capture, int count) {
        const RecordingManifest m = created();
        RecordingManifest now = m;
        for (int i = 0; i < count; ++i) now = store->append(samplesBytes(320, std::uint8_t(i)), 320, m.id);
        // Setting the state directly, without transition(), allows any state to be prepared and
        // leaves the revision as the appends made it. The save also folds the journal into the
        // manifest.
        now.capture = capture;
        store->save(now);
        return now;
    }
    RecordingManifest find(const std::vector<RecordingManifest>& list, const UUID& id) {
        for (const auto& m : list)
            if (m.id == id) return m;
        // The empty manifest returned after this failure lets the caller's remaining checks run
        // instead of ending the test.
        ADD_FAILURE() << "not listed";
        return {};
    }
};

TEST_F(RecordingStoreRecoveryTests, EveryStateComesBackConsistent) {
    struct Case {
        const char* name;
        CaptureState before;
        bool breakSecondRange;
        CaptureState after;
        P processing;
        std::optional<std::string> lastError;
        // Only the change from a capturing state to interrupted counts as a revision. Marking a
        // range as unverified does not, so the stopped recording with a broken range keeps its
        // number although its processing state and error change.
        std::int64_t revisionRise;
    };
    const std::vector<Case> cases = {
        {"recording, proven", CaptureState::recording, false, CaptureState::interrupted, P::pending, kInterrupted, 1},
        {"paused, proven", CaptureState::paused, false, CaptureState::interrupted, P::pending, kInterrupted, 1},
        {"importing, proven", CaptureState::importing, false, CaptureState::interrupted, P::pending, kInterrupted, 1},
        {"recording, broken range", CaptureState::recording, true, CaptureState::interrupted, P::needsAttention,
         kUnverified, 1},
        {"interrupted, proven", CaptureState::interrupted, false, CaptureState::interrupted, P::pending, std::nullopt,
         0},
        {"stopped, broken range", CaptureState::stopped, true, CaptureState::stopped, P::needsAttention, kUnverified,
         0},
    };
    std::vector<std::pair<Case, RecordingManifest>> made;
    for (const Case& c : cases) {
        RecordingManifest m = withRanges(c.before, 3);
        // With its file gone, the second of three ranges cannot be read, and the check stops
        // there. For a capture that was still running, the text about unverified audio replaces
        // the interruption text set just before it.
        if (c.breakSecondRange) fs::remove(store->recordingFolder(m.id) / m.ranges[1].filename());
        made.emplace_back(c, m);
    }
    const auto recovered = makeStore()->recover();
    EXPECT_EQ(recovered.size(), cases.size());
    for (const auto& [c, m] : made) {
        const RecordingManifest r = find(recovered, m.id);
        EXPECT_EQ(r.capture, c.after) << c.name;
        EXPECT_EQ(r.processing, c.processing) << c.name;
        EXPECT_EQ(r.lastError, c.lastError) << c.name;
        EXPECT_EQ(r.revision, m.revision + c.revisionRise) << c.name;
        EXPECT_FALSE(fs::exists(journal(m.id))) << c.name;
    }
    // A second pass changes nothing further.
    const auto again = makeStore()->recover();
    for (const auto& [c, m] : made) EXPECT_EQ(find(again, m.id).revision, m.revision + c.revisionRise) << c.name;
}

TEST_F(RecordingStoreRecoveryTests, HeldAudioThatDidNotSurviveBecomesLost) {
    const RecordingManifest m = created();
    store->append(samplesBytes(320), 320, m.id);
    store->append(samplesBytes(320), 320, m.id, true);
    const RecordingManifest last = store->append(samplesBytes(320), 320, m.id, true);
    store->transition(m.id, CaptureState::paused, 0);
    // A second store in the same process would still find the held bytes in the shared object.
    // Releasing them first is what makes the two ranges lost.
    HeldAudio::shared().release(std::vector<UUID>{last.ranges[1].id, last.ranges[2].id});
    const RecordingManifest r = makeStore()->recover()[0];
    EXPECT_EQ(r.ranges.size(), 1u);
    // Each lost range leaves its own gap, and the two are not merged though they meet at 640. The
    // rise of three in the revision spans the pause, the drop of the held ranges and the change to
    // interrupted.
    EXPECT_EQ(r.gaps, (std::vector<TimelineGap>{{320, 640, "lost"}, {640, 960, "lost"}}));
    EXPECT_EQ(r.capture, CaptureState::interrupted);
    EXPECT_EQ(r.revision, last.revision + 1 + 2);
}

TEST_F(RecordingStoreRecoveryTests, AHeldRangeTheServiceHoldsIsNotProvenOnceItLeftMemory) {
    const RecordingManifest m = created();
    store->append(samplesBytes(320), 320, m.id);
    const RecordingManifest held = store->append(samplesBytes(320), 320, m.id, true);
    // The receipt lets the held bytes go: they never reach a file.
    store->applyReceipt(m.id, held.revision, {held.ranges[1].id}, {}, false);
    const RecordingManifest r = makeStore()->recover()[0];
    EXPECT_EQ(r.ranges.size(), 2u);
    EXPECT_TRUE(r.gaps.empty());
    EXPECT_EQ(r.processing, P::pending);
    EXPECT_EQ(r.lastError, kInterrupted);
}

TEST_F(RecordingStoreRecoveryTests, DeliveredAndDeletedAudioLeaves) {
    RecordingManifest delivered = withRanges(CaptureState::stopped, 2);
    delivered.importedSourceName = "source.original";
    writeBytes(store->recordingFolder(delivered.id) / "source.original", {1});
    delivered.totalSamples = delivered.endSample();
    delivered.serverCompletionConfirmed = true;
    for (const auto& r : delivered.ranges)
        delivered.durableRangeIDs.insert(r.id), delivered.committedRangeIDs.insert(r.id);
    store->save(delivered);

    // A store made with true retains delivered audio, so its recovery leaves files and manifest
    // flag alone. The later pass with the default setting removes them from the same recording.
    auto keeping = makeStore(true);
    const auto kept = keeping->recover();
    EXPECT_EQ(kept[0].localAudioRemoved, false);
    EXPECT_TRUE(fs::exists(store->recordingFolder(delivered.id) / delivered.ranges[0].filename()));

    RecordingManifest deleted = withRanges(CaptureState::stopped, 1);
    deleted.deletedLocally = true;
    store->save(deleted);
    const Bytes deletedManifest = fileBytes(store->recordingFolder(deleted.id) / "manifest.sealed");

    makeStore()->recover();
    EXPECT_TRUE(store->load(delivered.id).localAudioRemoved);
    EXPECT_FALSE(fs::exists(store->recordingFolder(delivered.id) / delivered.ranges[0].filename()));
    EXPECT_FALSE(fs::exists(store->recordingFolder(delivered.id) / "source.original"));
    EXPECT_FALSE(fs::exists(store->recordingFolder(deleted.id) / deleted.ranges[0].filename()));
    // Each sealing gives different bytes, so equal files prove that recovery removed the audio of
    // the deleted recording without saving its manifest again.
    EXPECT_EQ(fileBytes(store->recordingFolder(deleted.id) / "manifest.sealed"), deletedManifest);
}

// Range files that no record names (left by a batch cut off by a crash) go when the store opens; files of other
// names, files newer than the recording's last record, and folders that keep a damaged journal stay.
TEST_F(RecordingStoreRecoveryTests, UnnamedRangeFilesOlderThanTheLastRecordAreSwept) {
    const RecordingManifest m = withRanges(CaptureState::recording, 2);
    const fs::path folder = store->recordingFolder(m.id);
    // Writes a file and sets its time back by the given age. The sweep takes only files strictly
    // older than the last record, so a fresh file would stay for that reason alone; the negative
    // age used below puts one an hour ahead.
    const auto file = [&](const std::string& name, std::chrono::hours age) {
        writeFileAtomic(folder / name, toBytes("x"));
        fs::last_write_time(folder / name, fs::file_time_type::clock::now() - age);
        return folder / name;
    };
    const std::string orphan = UUID::random().uppercase() + ".sealed";
    // The sweep parses the name as a UUID and compares its upper-case form with the name itself. A
    // lower-case id parses but does not match, so the file is not taken for one of the store's
    // own.
    const std::string lower = UUID::random().lowercase() + ".sealed";
    const std::string newer = UUID::random().uppercase() + ".sealed";
    file(orphan, std::chrono::hours(1));
    file(lower, std::chrono::hours(1));
    file("notes.sealed", std::chrono::hours(1));
    file(UUID::random().uppercase(), std::chrono::hours(1));
    file(newer, -std::chrono::hours(1));

    // Another recording keeps its damaged journal aside: nothing of its folder is touched.
    const RecordingManifest kept = withRanges(CaptureState::stopped, 1);
    const fs::path keptFolder = store->recordingFolder(kept.id);
    writeFileAtomic(keptFolder / std::string(RecordingStore::damagedJournalFileName), toBytes("damaged"));
    // Name and age make this file one the sweep would remove elsewhere. That it stays is due to
    // the damaged journal beside it alone.
    const std::string keptOrphan = UUID::random().uppercase() + ".sealed";
    writeFileAtomic(keptFolder / keptOrphan, toBytes("x"));
    fs::last_write_time(keptFolder / keptOrphan, fs::file_time_type::clock::now() - std::chrono::hours(1));

    store->recover();
    EXPECT_FALSE(fs::exists(folder / orphan));
    for (const std::string& name : {lower, newer, std::string("notes.sealed")})
        EXPECT_TRUE(fs::exists(folder / name)) << name;
    EXPECT_TRUE(fs::exists(keptFolder / keptOrphan));
    const RecordingManifest recovered = store->load(m.id);
    ASSERT_EQ(recovered.ranges.size(), 2u);
    // The recording's own range files are older than its last record too and are spared because
    // the manifest names them. Reading them back gives 640 bytes each, two for every one of 320
    // samples.
    for (const AudioRange& r : recovered.ranges) EXPECT_EQ(store->audio(r, m.id).size(), 640u);
}

TEST_F(RecordingStoreRecoveryTests, RemovingLocalAudio) {
    RecordingManifest m = withRanges(CaptureState::stopped, 2);
    // Each refusal has one cause: here no server recording id, then a range that is not durable,
    // then a paused capture. Every check runs before the first deletion, so a refused call leaves
    // all files in place, including that of the range already durable.
    EXPECT_EQ(errorOf([&] { store->removeLocalAudio(m.id); }), K::invalidTransition);
    m.serverRecordingID = UUID::random();
    m.durableRangeIDs = {m.ranges[0].id};
    store->save(m);
    EXPECT_EQ(errorOf([&] { store->removeLocalAudio(m.id); }), K::invalidTransition);
    EXPECT_TRUE(fs::exists(store->recordingFolder(m.id) / m.ranges[0].filename()));
    m.durableRangeIDs.insert(m.ranges[1].id);
    m.capture = CaptureState::paused;
    store->save(m);
    // Still capturing: the audio stays.
    EXPECT_EQ(errorOf([&] { store->removeLocalAudio(m.id); }), K::invalidTransition);
    m.capture = CaptureState::interrupted;
    store->save(m);
    EXPECT_TRUE(store->removeLocalAudio(m.id).localAudioRemoved);
    EXPECT_FALSE(fs::exists(store->recordingFolder(m.id) / m.ranges[1].filename()));
}

TEST_F(RecordingStoreRecoveryTests, DeletingPendingAudio) {
    const RecordingManifest m = created();
    // Ranges cover 0 to 8000, 8000 to 16000 and 16000 to 24000, with the third held in memory
    // only. Just the first is marked durable below, so the other two count as pending.
    for (int i = 0; i < 3; ++i) store->append(samplesBytes(8000), 8000, m.id, i == 2);
    RecordingManifest now = store->load(m.id);
    now.durableRangeIDs = {now.ranges[0].id};
    store->save(now);
    store->deletePendingAudio(m.id);
    const RecordingManifest after = store->load(m.id);
    EXPECT_EQ(after.ranges.size(), 1u);
    EXPECT_EQ(after.gaps, (std::vector<TimelineGap>{{8000, 16000, "lost"}, {16000, 24000, "lost"}}));
    // The total is taken after the pending ranges have become gaps, so the timeline keeps its full
    // length of 24000. Taken between the removal and the gaps, it would come out as 8000.
    EXPECT_EQ(after.totalSamples, 24000);
    EXPECT_EQ(after.capture, CaptureState::stopped);
    EXPECT_EQ(after.processing, P::needsAttention);
    EXPECT_EQ(after.lastError, "Local pending audio deleted. Existing server text was not deleted.");
    EXPECT_EQ(after.revision, now.revision + 1);
    EXPECT_TRUE(after.deletedLocally);
    EXPECT_FALSE(HeldAudio::shared().contains(now.ranges[2].id));
    // Audio of the durable range is deleted as well, although the manifest still lists that range.
    // Asking for it afterwards gives localDeleted and not a file error.
    for (const auto& r : now.ranges) EXPECT_FALSE(fs::exists(store->recordingFolder(m.id) / r.filename()));
    EXPECT_EQ(errorOf([&] { store->audio(after.ranges[0], m.id); }), K::localDeleted);
}

TEST_F(RecordingStoreRecoveryTests, DiscardingAnEmptyRecording) {
    const RecordingManifest withAudio = withRanges(CaptureState::stopped, 1);
    const RecordingManifest paused = created(CaptureState::paused);
    const RecordingManifest empty = created();
    // Silence alone does not keep a recording from being discarded: it adds a gap and no range. Of
    // the two refused, one has a range and the other is paused, so each breaks a single condition.
    store->appendSilence(0, 100, empty.id, false);
    store->transition(empty.id, CaptureState::stopped, 0);
    EXPECT_EQ(errorOf([&] { store->discardEmpty(withAudio.id); }), K::invalidTransition);
    EXPECT_EQ(errorOf([&] { store->discardEmpty(paused.id); }), K::invalidTransition);
    store->discardEmpty(empty.id);
    EXPECT_FALSE(fs::exists(store->recordingFolder(empty.id)));
    EXPECT_THROW(store->load(empty.id), FileError);
    EXPECT_EQ(store->list().size(), 2u);
}

TEST_F(RecordingStoreRecoveryTests, ImportedSourceGoesOnlyWhenNamed) {
    RecordingManifest m = created(CaptureState::stopped);
    writeBytes(store->recordingFolder(m.id) / "source.original", {1});
    // The decision rests on the manifest passed in, which is never saved here. While it names no
    // source the file stays, even though one with the usual name is in the folder.
    store->deleteImportedSource(m);
    EXPECT_TRUE(fs::exists(store->recordingFolder(m.id) / "source.original"));
    m.importedSourceName = "source.original";
    store->deleteImportedSource(m);
    EXPECT_FALSE(fs::exists(store->recordingFolder(m.id) / "source.original"));
}

}  // namespace
}  // namespace orvan
