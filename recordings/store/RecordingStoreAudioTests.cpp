/*
 * Writes ranges, silence and gaps into recordings of a test store, then compares the returned
 * manifest with what load, audio and the files on disk show. Refused writes are told apart by
 * error kind, since the order of the store's checks decides which kind a caller sees. Other tests
 * damage, remove or release stored audio to tell the read failures apart, and the last one covers
 * listing with folders and keys that do not load.
 */
#include <gtest/gtest.h>

#include "recordings/store/HeldAudio.h"
#include "recordings/store/testdata/StoreTestFixture.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;
using testing::StoreTest;
using K = RecordingError::Kind;

class RecordingStoreAudioTests : public StoreTest {};

TEST_F(RecordingStoreAudioTests, AppendWritesARangeAtTheEndAndReadsItBackProven) {
    const RecordingManifest m = created();
    // The gap moves the end to 24000, so the 8000 samples that follow cover 24000 to 32000. Gap
    // and range each raise the revision by one, which makes it 2.
    store->appendGap("lost", 24000, m.id);
    const Bytes bytes = samplesBytes(8000);
    RecordingManifest after = store->append(bytes, 8000, m.id);
    ASSERT_EQ(after.ranges.size(), 1u);
    const AudioRange r = after.ranges[0];
    EXPECT_EQ(r.startSample, 24000);
    EXPECT_EQ(r.endSample, 32000);
    EXPECT_EQ(r.sha256, hexDigest(crypto::sha256(bytes)));
    // Without hold the field stays unset instead of becoming false; the comparison of whole ranges
    // depends on that.
    EXPECT_EQ(r.held, std::nullopt);
    EXPECT_EQ(after.revision, 2);
    // 8000 samples are 16000 bytes; sealing adds the other 28.
    EXPECT_EQ(fs::file_size(store->recordingFolder(m.id) / r.filename()), 16028u);
    EXPECT_EQ(store->audio(r, m.id), bytes);
    EXPECT_EQ(store->load(m.id).ranges, after.ranges);

    // Equal audio is not merged: the second append gets its own id and starts where the first
    // ended.
    const RecordingManifest twice = store->append(bytes, 8000, m.id);
    EXPECT_NE(twice.ranges[1].id, r.id);
    EXPECT_EQ(twice.ranges[1].sha256, r.sha256);
    EXPECT_EQ(twice.ranges[1].startSample, 32000);
}

TEST_F(RecordingStoreAudioTests, WritesThatDoNotFitAreRefused) {
    const RecordingManifest rec = created();
    const RecordingManifest paused = created(CaptureState::paused);
    const RecordingManifest interrupted = created(CaptureState::interrupted);
    RecordingManifest deleted = created();
    deleted.deletedLocally = true;
    store->save(deleted);
    const Bytes b = samplesBytes(8000);
    struct Case {
        const char* name;
        std::function<void()> write;
        K error;
    };
    // append tests for deletion first and reports localDeleted, while appendSilence folds deletion
    // into invalidRange. The negative start is passed as a replay to show that it is refused
    // before the replay rules apply.
    const std::vector<Case> cases = {
        {"odd byte count", [&] { store->append(std::span(b.data(), 15999), 8000, rec.id); }, K::invalidRange},
        {"no samples", [&] { store->append({}, 0, rec.id); }, K::invalidRange},
        {"paused", [&] { store->append(b, 8000, paused.id); }, K::invalidRange},
        {"deleted", [&] { store->append(b, 8000, deleted.id); }, K::localDeleted},
        {"silence when deleted", [&] { store->appendSilence(0, 10, deleted.id, false); }, K::invalidRange},
        {"silence off the end", [&] { store->appendSilence(5, 10, rec.id, false); }, K::invalidRange},
        {"negative silence start", [&] { store->appendSilence(-1, 10, rec.id, true); }, K::invalidRange},
        {"pause gap", [&] { store->appendGap("pause", 10, interrupted.id); }, K::invalidRange},
        {"silence gap", [&] { store->appendGap("silence", 10, rec.id); }, K::invalidRange},
        {"gap on paused", [&] { store->appendGap("lost", 10, paused.id); }, K::invalidRange},
    };
    for (const Case& c : cases) EXPECT_EQ(errorOf(c.write), c.error) << c.name;
    // An interrupted recording takes no audio but does take a gap, so the refusal of "pause" above
    // was due to its kind.
    EXPECT_EQ(store->appendGap("suspended", 10, interrupted.id).gaps.back(), (TimelineGap{0, 10, "suspended"}));
    EXPECT_EQ(store->load(rec.id).revision, 0);
}

TEST_F(RecordingStoreAudioTests, SilenceExtendsAndReplayedSilenceIsCheckedAgainstWhatIsStored) {
    const RecordingManifest m = created();
    store->appendSilence(0, 1000, m.id, false);
    store->appendSilence(1000, 1000, m.id, false);
    EXPECT_EQ(store->load(m.id).gaps, (std::vector<TimelineGap>{{0, 2000, "silence"}}));
    const std::int64_t records = [&] { return std::int64_t(fs::file_size(journal(m.id))); }();
    // Samples 500 to 1500 lie inside the stored 0 to 2000, so nothing is written and the revision
    // stays at 2 from the first two calls.
    EXPECT_EQ(store->appendSilence(500, 1000, m.id, true).revision, 2);
    EXPECT_EQ(std::int64_t(fs::file_size(journal(m.id))), records);
    // The part from 1500 to 2000 is already stored as silence; just 2000 to 2500 is added, and it
    // joins the same gap.
    EXPECT_EQ(store->appendSilence(1500, 1000, m.id, true).gaps, (std::vector<TimelineGap>{{0, 2500, "silence"}}));
    store->append(samplesBytes(100), 100, m.id);
    // Audio now fills 2500 to 2600, while the silence ends at 2500. Replayed silence from 2500
    // would contradict that audio.
    EXPECT_EQ(errorOf([&] { store->appendSilence(2500, 200, m.id, true); }), K::conflictingReceipt);
}

TEST_F(RecordingStoreAudioTests, HeldRangesLiveInMemoryOnly) {
    const RecordingManifest m = created();
    const Bytes bytes = samplesBytes(320);
    const AudioRange r = store->append(bytes, 320, m.id, true).ranges[0];
    EXPECT_EQ(r.held, true);
    EXPECT_FALSE(fs::exists(store->recordingFolder(m.id) / r.filename()));
    EXPECT_EQ(HeldAudio::shared().bytes(m.id), 640);
    EXPECT_EQ(store->audio(r, m.id), bytes);
    // A range must equal the manifest's entry in full. Without its held flag this copy matches
    // none, and the lookup fails before any file is tried.
    AudioRange notHeld = r;
    notHeld.held.reset();
    EXPECT_EQ(errorOf([&] { store->audio(notHeld, m.id); }), K::localDeleted);
    HeldAudio::shared().release(std::vector<UUID>{r.id});
    // The manifest still lists the range after the release, so the error says that the audio was
    // not kept, not that it was deleted.
    EXPECT_EQ(errorOf([&] { store->audio(r, m.id); }), K::audioNotKept);
}

TEST_F(RecordingStoreAudioTests, ReadingProvesTheRangeFile) {
    const RecordingManifest m = created();
    const AudioRange r = store->append(samplesBytes(320), 320, m.id).ranges[0];
    const fs::path file = store->recordingFolder(m.id) / r.filename();
    // Sealed with the right key, the file opens; the digest in the manifest is what shows that
    // these are other samples.
    store->writeSealed(samplesBytes(320, 9), file);
    EXPECT_EQ(errorOf([&] { store->audio(r, m.id); }), K::corruptAudio);
    Bytes altered = fileBytes(file);
    // One flipped bit makes the file fail to open, so the error comes before the digest is
    // compared.
    altered[40] ^= 1;
    writeBytes(file, altered);
    EXPECT_THROW(store->audio(r, m.id), crypto::CryptoError);
    fs::remove(file);
    EXPECT_THROW(store->audio(r, m.id), FileError);
}

TEST_F(RecordingStoreAudioTests, AFailedJournalAppendLeavesNoRangeFile) {
    const RecordingManifest m = created();
    // A folder where the journal goes makes the append fail after the range file was written.
    fs::create_directory(journal(m.id));
    EXPECT_THROW(store->append(samplesBytes(320), 320, m.id), Error);
    std::size_t files = 0;
    // The manifest shares the extension of range files and has to be left out of the count.
    for (const auto& entry : fs::directory_iterator(store->recordingFolder(m.id)))
        files += entry.path().extension() == ".sealed" && entry.path().filename() != "manifest.sealed";
    EXPECT_EQ(files, 0u);
}

TEST_F(RecordingStoreAudioTests, ListIsNewestFirstAndSkipsWhatDoesNotLoad) {
    EXPECT_TRUE(store->list().empty());
    const RecordingManifest older = created(CaptureState::recording, 100);
    const RecordingManifest newer = created(CaptureState::recording, 200);
    store->saveTranslationState(toBytes("t"), older.id);
    store->appendSendReceipt(MeetingSendReceipt{UUID::random(), older.id, {}, {}, {}, "x", 1, {}});
    // A name that does not parse as a UUID is passed over by list without an attempt to load it.
    fs::create_directory(store->root() / "assistant");
    auto ids = [](const std::vector<RecordingManifest>& list) {
        std::vector<UUID> out;
        for (const auto& m : list) out.push_back(m.id);
        return out;
    };
    EXPECT_EQ(ids(store->list()), (std::vector<UUID>{newer.id, older.id}));
    // A recording folder without a manifest is left out and left alone.
    const fs::path broken = store->recordingFolder(UUID::random());
    fs::create_directory(broken);
    EXPECT_EQ(ids(store->list()), (std::vector<UUID>{newer.id, older.id}));
    EXPECT_TRUE(fs::exists(broken));
    // With the wrong key nothing opens: one error.
    RecordingStore wrongKey(folder.path(), identity, crypto::SymmetricKey::generate(), false);
    // The folder without a manifest fails here too, but list prefers a key failure over the first
    // failure when no recording loads.
    EXPECT_THROW(wrongKey.list(), crypto::CryptoError);
}

}  // namespace
}  // namespace orvan
