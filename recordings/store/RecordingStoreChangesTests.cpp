/*
 * Drives the methods that change a stored recording and checks three things: the manifest each
 * call returns, the manifest a later load gives, and whether the journal file grew, stayed or
 * vanished. Tests start from a manifest made by created() and change it through the fixture's
 * store. Several then open a second store with makeStore(), so that the answer comes from disk and
 * not from the first store's memory. Small changes add records to the journal, while state
 * transitions and completing receipts leave the manifest file alone with no journal beside it.
 * Receipts name the revision they were made against, so tests load or keep the current one before
 * applying them.
 */
#include <gtest/gtest.h>

#include "recordings/store/HeldAudio.h"
#include "recordings/store/testdata/StoreTestFixture.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;
using testing::StoreTest;
using K = RecordingError::Kind;

class RecordingStoreChangesTests : public StoreTest {};

// Manifests alike in every stored field.
std::string fields(const RecordingManifest& m) { return encodeManifest(m); }

TEST_F(RecordingStoreChangesTests, TransitionsFollowTheTable) {
    struct Case {
        CaptureState from, to;
        bool allowed;
    };
    // A state never moves to itself, stopped is final, and interrupted leads back to recording but
    // not to paused. Importing to stopped is not in the table because it also depends on the
    // import's decode flag, which the next test covers.
    const std::vector<Case> cases = {
        {CaptureState::recording, CaptureState::paused, true},
        {CaptureState::recording, CaptureState::stopped, true},
        {CaptureState::recording, CaptureState::interrupted, true},
        {CaptureState::recording, CaptureState::recording, false},
        {CaptureState::importing, CaptureState::paused, true},
        {CaptureState::paused, CaptureState::recording, true},
        {CaptureState::paused, CaptureState::interrupted, false},
        {CaptureState::interrupted, CaptureState::recording, true},
        {CaptureState::interrupted, CaptureState::paused, false},
        {CaptureState::stopped, CaptureState::recording, false},
        {CaptureState::stopped, CaptureState::interrupted, false},
    };
    for (const Case& c : cases) {
        // Each case gets its own recording, so an allowed transition cannot change the starting
        // state of the next case.
        const RecordingManifest m = created(c.from);
        if (c.allowed) {
            EXPECT_EQ(store->transition(m.id, c.to, 0).capture, c.to) << toString(c.from) << "->" << toString(c.to);
        } else {
            EXPECT_EQ(errorOf([&] { store->transition(m.id, c.to, 0); }), K::invalidTransition)
                << toString(c.from) << "->" << toString(c.to);
        }
    }
}

TEST_F(RecordingStoreChangesTests, PausesBecomeGapsAndStoppingSetsTheLength) {
    const RecordingManifest m = created();
    // The gap fills samples 0 to 160000, which puts the end of the timeline at 160000 before the
    // pause.
    store->appendGap("lost", 160000, m.id);
    EXPECT_EQ(store->transition(m.id, CaptureState::paused, 0).revision, 2);
    // The last argument is the length, in samples, of the time since the previous state. Here it
    // is the pause itself: 160000 + 48000 = 208000, so the new gap runs from 160000 to 208000.
    RecordingManifest resumed = store->transition(m.id, CaptureState::recording, 48000);
    EXPECT_EQ(resumed.gaps.back(), (TimelineGap{160000, 208000, "pause"}));
    EXPECT_EQ(resumed.revision, 3);
    // With the journal gone, the manifest file alone has to carry both gaps.
    EXPECT_FALSE(fs::exists(journal(m.id)));
    // The 100 samples given on stopping extend the timeline as well: 208000 + 100 = 208100.
    EXPECT_EQ(store->transition(m.id, CaptureState::stopped, 100).totalSamples, 208100);
    EXPECT_EQ(errorOf([&] { store->transition(m.id, CaptureState::recording, 0); }), K::invalidTransition);

    RecordingManifest imported = created(CaptureState::importing);
    imported.importedSourceName = "source.original";
    store->save(imported);
    // An import may stop only once importDecodeComplete is set. Without this rule a partly decoded
    // source would pass for a whole recording.
    EXPECT_EQ(errorOf([&] { store->transition(imported.id, CaptureState::stopped, 0); }), K::invalidTransition);
    imported.importDecodeComplete = true;
    store->save(imported);
    EXPECT_EQ(store->transition(imported.id, CaptureState::stopped, 0).capture, CaptureState::stopped);
}

TEST_F(RecordingStoreChangesTests, SingleFieldChanges) {
    const RecordingManifest m = created();
    store->appendSilence(0, 10, m.id, false);
    EXPECT_EQ(store->markProcessing(m.id, ProcessingState::waitingForCredit, "x").lastError, "x");
    // Passing no error clears the one stored before; it does not mean "leave as it is".
    EXPECT_EQ(store->markProcessing(m.id, ProcessingState::pending, std::nullopt).lastError, std::nullopt);
    // One append and two processing changes end at revision 1, so marking the processing state
    // does not make a receipt for that revision stale.
    EXPECT_EQ(store->load(m.id).revision, 1);

    // The last argument is the title the caller believes is stored, and the new title is trimmed
    // of spaces and line breaks before it is kept.
    EXPECT_EQ(store->renameTitle(m.id, "  Weekly sync \n", "Meeting").title, "Weekly sync");
    // A wrong expected title is forgiven when the wanted title is already in place, so a repeated
    // rename succeeds. The next line asks for a different title with the same wrong expectation
    // and is refused.
    EXPECT_EQ(store->renameTitle(m.id, "Weekly sync", "stale").title, "Weekly sync");
    EXPECT_EQ(errorOf([&] { store->renameTitle(m.id, "Other", "stale"); }), K::invalidTransition);
    // 240 characters are still accepted. The expected title is the trimmed form stored above.
    EXPECT_EQ(store->renameTitle(m.id, std::string(240, 'a'), "Weekly sync").title.size(), 240u);
    EXPECT_EQ(errorOf([&] { store->renameTitle(m.id, std::string(241, 'a'), ""); }), K::invalidTransition);
    EXPECT_EQ(errorOf([&] { store->renameTitle(m.id, "a\tb", ""); }), K::invalidTransition);
    EXPECT_EQ(errorOf([&] { store->renameTitle(m.id, " \n ", ""); }), K::invalidTransition);

    const UUID server = UUID::random();
    store->bindRemote(m.id, server);
    // Binding the same server id again is accepted, so a repeated reply does no harm. A different
    // id is refused, which keeps a recording from being moved to another remote one.
    EXPECT_EQ(store->bindRemote(m.id, server).serverRecordingID, server);
    EXPECT_EQ(errorOf([&] { store->bindRemote(m.id, UUID::random()); }), K::conflictingReceipt);

    // A recording that is still capturing cannot be queued; the same call succeeds after the stop
    // below.
    EXPECT_EQ(errorOf([&] { store->setQueued(m.id, true); }), K::invalidTransition);
    store->transition(m.id, CaptureState::stopped, 0);
    EXPECT_EQ(store->setQueued(m.id, true).queuedForTranscription, true);
    RecordingManifest unqueued = store->setQueued(m.id, false);
    // Leaving the queue clears the field instead of storing false, so readers must treat an absent
    // value as not queued.
    EXPECT_EQ(unqueued.queuedForTranscription, std::nullopt);
    // This is three more than the revision 1 loaded above, although titles and the remote binding
    // changed in between too: not every change raises the revision.
    EXPECT_EQ(unqueued.revision, 4);

    EXPECT_EQ(store->updateLive(m.id, [](RecordingManifest& x) { x.liveError = "slow"; }).liveError, "slow");
    EXPECT_EQ(store->load(m.id).liveError, "slow");
}

TEST_F(RecordingStoreChangesTests, SaveRefusesAnotherWorkspaceAndKeepsFiles) {
    RecordingManifest m = created();
    store->appendSilence(0, 10, m.id, false);
    // Taken after the append, so the later comparison shows whether the refused save rewrote the
    // file at all.
    const Bytes manifestBefore = fileBytes(store->recordingFolder(m.id) / "manifest.sealed");
    m.identity.workspaceID = "another";
    EXPECT_EQ(errorOf([&] { store->save(m); }), K::unauthorized);
    EXPECT_EQ(fileBytes(store->recordingFolder(m.id) / "manifest.sealed"), manifestBefore);
    // The journal still holds the appended silence; a save that dropped it before checking the
    // identity would lose that audio's record.
    EXPECT_TRUE(fs::exists(journal(m.id)));
}

TEST_F(RecordingStoreChangesTests, CheckpointsOnlyGrow) {
    const RecordingManifest m = created();
    // A mark with revision 0 is not newer than having none, so nothing is stored and no journal is
    // started.
    EXPECT_FALSE(store->acknowledgeCheckpoint(m.id, {0, 5}).liveCheckpoint);
    EXPECT_FALSE(fs::exists(journal(m.id)));
    EXPECT_EQ(store->acknowledgeCheckpoint(m.id, {3, 5}).liveCheckpoint, (LiveCheckpointMark{3, 5}));
    const auto size = fs::file_size(journal(m.id));
    // Marks are ordered by their first number, the revision. {3, 9} has the same revision as the
    // stored {3, 5}, so it is ignored even though its second number is larger.
    EXPECT_EQ(store->acknowledgeCheckpoint(m.id, {3, 9}).liveCheckpoint, (LiveCheckpointMark{3, 5}));
    // An ignored mark must not add a record either, or repeated acknowledgements would grow the
    // journal without end.
    EXPECT_EQ(fs::file_size(journal(m.id)), size);
    EXPECT_EQ(makeStore()->load(m.id).liveCheckpoint, (LiveCheckpointMark{3, 5}));
}

TEST_F(RecordingStoreChangesTests, ReceiptsJournalUntilCompleteThenTheAudioGoes) {
    const RecordingManifest m = created();
    const AudioRange a = store->append(samplesBytes(320), 320, m.id).ranges[0];
    const AudioRange b = store->append(samplesBytes(320), 320, m.id, true).ranges[1];
    const std::int64_t revision = store->load(m.id).revision;
    // A receipt made against an older revision is refused even when it names no ranges.
    EXPECT_EQ(errorOf([&] { store->applyReceipt(m.id, revision - 1, {}, {}, false); }), K::conflictingReceipt);
    EXPECT_EQ(errorOf([&] { store->applyReceipt(m.id, revision, {UUID::random()}, {}, false); }),
              K::conflictingReceipt);
    // The first set holds the ranges that are durable, the second those that are committed. Here
    // both are durable but only a is committed, so the recording is not finished and its audio
    // stays.
    RecordingManifest partial = store->applyReceipt(m.id, revision, {a.id, b.id}, {a.id}, false);
    EXPECT_EQ(partial.durableRangeIDs, (std::set<UUID>{a.id, b.id}));
    EXPECT_FALSE(HeldAudio::shared().contains(b.id));
    EXPECT_TRUE(fs::exists(journal(m.id)));
    EXPECT_EQ(makeStore()->load(m.id).committedRangeIDs, std::set<UUID>{a.id});

    RecordingManifest stopped = store->transition(m.id, CaptureState::stopped, 0);
    // The earlier receipt already committed a, so this one names only b. With the recording
    // stopped, both ranges committed and the last argument true, the recording becomes complete.
    RecordingManifest done = store->applyReceipt(m.id, stopped.revision, {}, {b.id}, true);
    EXPECT_EQ(done.processing, ProcessingState::complete);
    EXPECT_TRUE(done.localAudioRemoved);
    EXPECT_FALSE(fs::exists(journal(m.id)));
    EXPECT_FALSE(fs::exists(store->recordingFolder(m.id) / a.filename()));
    EXPECT_TRUE(makeStore()->load(m.id).localAudioRemoved);

    // A store that keeps delivered audio marks it complete and keeps the files.
    auto keeping = makeStore(true);
    // Made through the first store and then changed through the keeping one: the two share the
    // folder, so the manifest is found on disk.
    const RecordingManifest k = created();
    const AudioRange kr = keeping->append(samplesBytes(320), 320, k.id).ranges[0];
    const auto ks = keeping->transition(k.id, CaptureState::stopped, 0);
    const auto kept = keeping->applyReceipt(k.id, ks.revision, {kr.id}, {kr.id}, true);
    EXPECT_EQ(kept.processing, ProcessingState::complete);
    EXPECT_FALSE(kept.localAudioRemoved);
    EXPECT_TRUE(fs::exists(keeping->recordingFolder(k.id) / kr.filename()));
}

// A delivery's receipts and the checkpoint acknowledged with them: the records applyReceipt and
// acknowledgeCheckpoint write, in one write, and the manifest they give.
TEST_F(RecordingStoreChangesTests, DeliveryReceiptsWriteTheRecordsOfTheReceiptAndTheCheckpointInOneStep) {
    // The reference path: two calls that write separately. The one-step method is compared with
    // what these leave behind.
    const auto twoSteps = [&](const UUID& id, std::int64_t revision, const std::set<UUID>& durable,
                              LiveCheckpointMark mark) {
        store->applyReceipt(id, revision, durable, {}, false);
        return store->acknowledgeCheckpoint(id, mark);
    };
    struct Case {
        const char* name;
        std::optional<LiveCheckpointMark> stored;  // before the receipt
        std::optional<LiveCheckpointMark> mark;
    };
    // In the second case the offered revision 4 is below the stored 5, so the receipt must be
    // applied while the mark is dropped.
    for (const Case& c : std::vector<Case>{{"newer mark", std::nullopt, LiveCheckpointMark{2, 640}},
                                           {"mark not newer", LiveCheckpointMark{5, 960}, LiveCheckpointMark{4, 640}},
                                           {"no mark", std::nullopt, std::nullopt}}) {
        std::vector<RecordingManifest> made;
        std::vector<std::uintmax_t> journals;
        for (const bool oneStep : {true, false}) {
            const RecordingManifest m = created();
            // Three ranges are stored but only the first two are reported durable, so marking all
            // of them would be noticed.
            for (int i = 0; i < 3; ++i) store->append(samplesBytes(320, std::uint8_t(i)), 320, m.id);
            if (c.stored) store->acknowledgeCheckpoint(m.id, *c.stored);
            const RecordingManifest before = store->load(m.id);
            const std::set<UUID> durable{before.ranges[0].id, before.ranges[1].id};
            // Measured after the appends and the earlier checkpoint, so that the difference counts
            // the receipt's own records alone.
            const auto size = fs::file_size(journal(m.id));
            const RecordingManifest after = oneStep
                                                ? store->applyDeliveryReceipt(m.id, before.revision, durable, c.mark)
                                            : c.mark ? twoSteps(m.id, before.revision, durable, *c.mark)
                                                     : store->applyReceipt(m.id, before.revision, durable, {}, false);
            EXPECT_EQ(after.durableRangeIDs, durable) << c.name;
            // The offered mark wins only over no mark or over a lower revision. {2, 640} is taken
            // over none, whereas {4, 640} loses to {5, 960}.
            EXPECT_EQ(after.liveCheckpoint,
                      c.mark && (!c.stored || c.mark->revision > c.stored->revision) ? c.mark : c.stored)
                << c.name;
            const RecordingManifest reloaded = makeStore()->load(m.id);
            EXPECT_EQ(reloaded.durableRangeIDs, after.durableRangeIDs) << c.name;
            EXPECT_EQ(reloaded.liveCheckpoint, after.liveCheckpoint) << c.name;
            EXPECT_EQ(reloaded.revision, after.revision) << c.name;
            if (oneStep) {
                // What the next load gives, taken in without replaying what was just written.
                ASSERT_TRUE(store->lastStored(m.id)) << c.name;
                EXPECT_EQ(fields(*store->lastStored(m.id)), fields(after)) << c.name;
            }
            // Growth is compared instead of total size, because the two paths run on different
            // recordings.
            journals.push_back(fs::file_size(journal(m.id)) - size);
        }
        EXPECT_EQ(journals[0], journals[1]) << c.name;  // the same records
    }

    // A revision that moved on, or a range that is not the recording's: nothing is written.
    const RecordingManifest m = created();
    const AudioRange a = store->append(samplesBytes(320), 320, m.id).ranges[0];
    const auto size = fs::file_size(journal(m.id));
    const std::int64_t revision = store->load(m.id).revision;
    EXPECT_EQ(errorOf([&] {
                  // The range and the mark are both acceptable here, so the old revision alone
                  // causes the refusal, and the mark must not be stored on its own.
                  store->applyDeliveryReceipt(m.id, revision - 1, {a.id}, LiveCheckpointMark{1, 320});
              }),
              K::conflictingReceipt);
    EXPECT_EQ(errorOf([&] { store->applyDeliveryReceipt(m.id, revision, {UUID::random()}, std::nullopt); }),
              K::conflictingReceipt);
    EXPECT_EQ(fs::file_size(journal(m.id)), size);

    // Receipts that complete the recording save it whole (its audio goes); the checkpoint follows.
    store->transition(m.id, CaptureState::stopped, 0);
    const RecordingManifest stopped = store->applyReceipt(m.id, store->load(m.id).revision, {}, {a.id}, true);
    // The manifest named stopped was returned by the completing receipt, so its revision is the
    // current one and a delivery that arrives after completion is still accepted.
    const RecordingManifest done =
        store->applyDeliveryReceipt(m.id, stopped.revision, {a.id}, LiveCheckpointMark{1, 320});
    EXPECT_EQ(done.processing, ProcessingState::complete);
    EXPECT_TRUE(done.localAudioRemoved);
    EXPECT_EQ(makeStore()->load(m.id).liveCheckpoint, (LiveCheckpointMark{1, 320}));
}

// The manifest a store last wrote or read, for readers that must not touch files: none while a journal write has
// not been taken in.
TEST_F(RecordingStoreChangesTests, TheLastStoredManifestIsTheOneALoadGivesOrNone) {
    const RecordingManifest m = created();
    EXPECT_EQ(fields(*store->lastStored(m.id)), fields(store->load(m.id)));  // saved
    const RecordingManifest appended = store->append(samplesBytes(320), 320, m.id);
    // Returning the older manifest here would hide the appended range from a reader, so the answer
    // is null until a load takes the journal in.
    EXPECT_EQ(store->lastStored(m.id), nullptr);  // the journal is ahead of it
    EXPECT_EQ(fields(*store->loadShared(m.id)), fields(appended));
    EXPECT_EQ(fields(*store->lastStored(m.id)), fields(appended));
    const RecordingManifest paused = store->transition(m.id, CaptureState::paused, 0);
    // A transition saves the manifest whole, so the stored copy is current at once, with no load
    // in between.
    EXPECT_EQ(fields(*store->lastStored(m.id)), fields(paused));
    EXPECT_EQ(makeStore()->lastStored(m.id), nullptr);  // a store that has not read it
}

}  // namespace
}  // namespace orvan
