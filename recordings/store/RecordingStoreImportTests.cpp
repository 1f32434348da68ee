/*
 * Exercises the import path on real files, from staging a copy through appending decoded audio to
 * closing the recording, and then the sealed side records kept next to the recordings. Sources are
 * written to a separate temporary folder, so the store's own folder shows exactly what staging
 * created. Refused stagings are checked twice: for the error and for the absence of the
 * recording's folder. The replay test depends on its order, as each call needs the state the
 * previous one left.
 */
#include <gtest/gtest.h>

#include "recordings/store/testdata/StoreTestFixture.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;
using testing::StoreTest;
using K = RecordingError::Kind;

class RecordingStoreImportTests : public StoreTest {
protected:
    // Names the file after its size, so sources of different sizes can exist side by side in one
    // test.
    fs::path source(std::size_t bytes) {
        const fs::path p = outside.path() / ("in-" + std::to_string(bytes));
        writeBytes(p, Bytes(bytes, 0x5A));
        return p;
    }
    // Only builds the manifest in memory; nothing is stored until stageImport, which requires that
    // the folder does not exist yet.
    RecordingManifest fresh() { return RecordingManifest::make(UUID::random(), identity, "Import", {}, 16000); }
    TemporaryDirectory outside;
};

TEST_F(RecordingStoreImportTests, StagingCopiesTheFileAndSavesAnImportingManifest) {
    const RecordingManifest m = fresh();
    const fs::path in = source(300000);
    // The limit equals the file size, showing that it is inclusive, and 300000 bytes need more
    // than one chunk of 262144.
    const RecordingManifest staged = store->stageImport(in, m, 300000, [] { return false; });
    EXPECT_EQ(staged.capture, CaptureState::importing);
    EXPECT_EQ(staged.importedSourceName, "source.original");
    // A new manifest starts at revision 0 and staging raises it once.
    EXPECT_EQ(staged.revision, 1);
    EXPECT_EQ(fileBytes(store->importedSource(m.id)), fileBytes(in));
    EXPECT_EQ(permissions(store->importedSource(m.id)), 0600u);
    EXPECT_FALSE(fs::exists(store->recordingFolder(m.id) / "source.copying"));
    EXPECT_EQ(errorOf([&] { store->stageImport(in, m, 300000, {}); }), K::invalidTransition);
    // The refused second import must not clean up the folder of the first.
    EXPECT_TRUE(fs::exists(store->importedSource(m.id)));
    EXPECT_NO_THROW(store->stageImport(source(1), fresh(), 1, {}));
}

TEST_F(RecordingStoreImportTests, RefusedStagingLeavesNothingBehind) {
    struct Case {
        const char* name;
        std::function<void(const RecordingManifest&)> stage;
        std::optional<K> error;
    };
    // Cases with no kind fail with an error other than RecordingError, such as a file error or a
    // cancellation, so only the common base Error is expected of them.
    const std::vector<Case> cases = {
        {"empty file", [&](const auto& m) { store->stageImport(source(0), m, 10, {}); }, K::invalidRange},
        {"one byte over", [&](const auto& m) { store->stageImport(source(11), m, 10, {}); }, K::invalidRange},
        {"no byte allowed", [&](const auto& m) { store->stageImport(source(1), m, 0, {}); }, K::invalidRange},
        {"a folder", [&](const auto& m) { store->stageImport(outside.path(), m, 10, {}); }, std::nullopt},
        {"missing file", [&](const auto& m) { store->stageImport(outside.path() / "nope", m, 10, {}); }, std::nullopt},
        {"cancelled after the first chunk",
         [&](const auto& m) {
             int calls = 0;
             // The first call returns false and the second true, so one chunk has already been
             // written when the import stops and there is a partial copy to remove.
             store->stageImport(source(600000), m, 1 << 30, [&] { return ++calls > 1; });
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        const RecordingManifest m = fresh();
        if (c.error) {
            EXPECT_EQ(errorOf([&] { c.stage(m); }), *c.error) << c.name;
        } else {
            EXPECT_THROW(c.stage(m), Error) << c.name;
        }
        // The id is new in each case, so a folder found here could only come from the refused
        // staging.
        EXPECT_FALSE(fs::exists(store->recordingFolder(m.id))) << c.name;
    }
    int calls = 0;
    EXPECT_THROW(store->stageImport(source(600000), fresh(), 1 << 30, [&] { return ++calls > 1; }), CancellationError);
    RecordingManifest foreign = fresh();
    foreign.identity.workspaceID = "another";
    EXPECT_EQ(errorOf([&] { store->stageImport(source(5), foreign, 10, {}); }), K::unauthorized);
    EXPECT_FALSE(fs::exists(store->recordingFolder(foreign.id)));
}

TEST_F(RecordingStoreImportTests, ReplayFinishAndAppendImport) {
    const RecordingManifest m = fresh();
    store->stageImport(source(10), m, 10, {});
    const Bytes first = samplesBytes(320);
    store->appendImport(first, 0, 320, m.id);
    // The same chunk again is recognised by its bounds and digest, so the range count stays at 1.
    EXPECT_EQ(store->appendImport(first, 0, 320, m.id).ranges.size(), 1u);
    Bytes changed = first;
    // One flipped bit changes the digest, while the bounds still match.
    changed[3] ^= 1;
    EXPECT_EQ(errorOf([&] { store->appendImport(changed, 0, 320, m.id); }), K::conflictingReceipt);
    // The timeline ends at 320, so a start at 400 would leave 80 samples missing.
    EXPECT_EQ(errorOf([&] { store->appendImport(first, 400, 320, m.id); }), K::invalidRange);

    // Interrupted by a crash, then resumed from the staged copy.
    store->transition(m.id, CaptureState::interrupted, 0);
    const RecordingManifest resumed = store->beginImportReplay(m.id);
    EXPECT_EQ(resumed.capture, CaptureState::importing);
    EXPECT_EQ(resumed.lastError, std::nullopt);
    EXPECT_EQ(errorOf([&] { store->finishImport(m.id, 321); }), K::invalidTransition);
    // The refused finish must leave no trace: an unchanged revision shows that nothing was saved.
    EXPECT_EQ(store->load(m.id).revision, resumed.revision);
    const RecordingManifest done = store->finishImport(m.id, 320);
    EXPECT_EQ(done.capture, CaptureState::stopped);
    EXPECT_EQ(done.totalSamples, 320);
    EXPECT_EQ(done.importDecodeComplete, true);
    EXPECT_EQ(errorOf([&] { store->beginImportReplay(m.id); }), K::invalidTransition);
    // The state alone would allow a replay, but this recording has no imported source to decode.
    EXPECT_EQ(errorOf([&] { store->beginImportReplay(created(CaptureState::interrupted).id); }), K::invalidTransition);
    store->deletePendingAudio(m.id);
    EXPECT_EQ(errorOf([&] { store->importedSource(m.id); }), K::localDeleted);
}

TEST_F(RecordingStoreImportTests, SideRecordsAndSendHistory) {
    const UUID id = UUID::random();
    EXPECT_EQ(store->translationState(id), std::nullopt);
    // Reading a record that does not exist must not create its folder.
    EXPECT_FALSE(fs::exists(store->root() / "translations"));
    store->saveTranslationState(toBytes("{}"), id);
    EXPECT_EQ(store->translationState(id), toBytes("{}"));
    EXPECT_TRUE(fs::exists(store->root() / "translations" / (id.uppercase() + ".sealed")));
    store->saveAssistantState({}, id);
    // An empty record still takes 28 bytes once sealed, so it can be told from a missing one and
    // reads back as empty bytes, not as no value.
    EXPECT_EQ(fs::file_size(store->root() / "assistant" / (id.uppercase() + ".sealed")), 28u);
    EXPECT_EQ(store->assistantState(id), Bytes{});
    // Same folder and identity but another key: the record must fail to open instead of being
    // reported as absent.
    RecordingStore otherKey(folder.path(), identity, crypto::SymmetricKey::generate(), false);
    EXPECT_THROW(otherKey.translationState(id), crypto::CryptoError);

    const MeetingSendReceipt first{UUID::random(),
                                   id,
                                   {},
                                   MeetingSendReceipt::Destination::mail,
                                   MeetingSendReceipt::Outcome::opened,
                                   "a@b.c",
                                   1,
                                   fromReferenceSeconds(5)};
    MeetingSendReceipt second = first;
    second.id = UUID::random();
    second.outputID = UUID::random();
    store->appendSendReceipt(first);
    store->appendSendReceipt(second);
    MeetingSendReceipt again = first;
    // Keeps the id of the first receipt but changes the count. The history below still holds the
    // original, so an id already present is not added or overwritten, and the newest receipt comes
    // first.
    again.count = 9;
    store->appendSendReceipt(again);
    EXPECT_EQ(store->sendHistory(id), (std::vector<MeetingSendReceipt>{second, first}));

    const UUID other = UUID::random();
    const std::string json = R"([{"id":")" + UUID::random().uppercase() + R"(","recordingID":")" + id.uppercase() +
                             R"(","destination":"share","outcome":"shared","target":"t","count":1,"createdAt":0}])";
    // Plants a history filed under one recording whose entry names another, which
    // appendSendReceipt itself is not used to produce.
    store->writeSideRecord(toBytes(json), "send-history", other);
    EXPECT_EQ(errorOf([&] { store->sendHistory(other); }), RecordingError::Kind::unauthorized);
    MeetingSendReceipt forOther = first;
    forOther.recordingID = other;
    // The new receipt names the right recording, yet it is refused because of the entry already in
    // that history.
    EXPECT_EQ(errorOf([&] { store->appendSendReceipt(forOther); }), RecordingError::Kind::unauthorized);
}

}  // namespace
}  // namespace orvan
