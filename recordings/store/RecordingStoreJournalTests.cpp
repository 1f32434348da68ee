/*
 * Pins down how a RecordingStore keeps a manifest as a sealed file plus a journal of appended
 * frames. The tests write through one store object, then read through the same one to check its
 * cache or through a second one that starts cold and must rebuild the state from the files. Damage
 * is made by writing raw bytes behind the store's back, and the result is judged by end sample,
 * revision, processing state and file size. Two tests work on a manifest in memory alone, where
 * replay rules and lost held audio can be checked without a journal.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "base/Json.h"
#include "os/paths/AppPaths.h"
#include "recordings/store/HeldAudio.h"
#include "recordings/store/testdata/StoreTestFixture.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;
using testing::StoreTest;
using Record = RecordingStore::JournalRecord;

class RecordingStoreJournalTests : public StoreTest {};

// Runs f and gives back the kind of the CryptoError it throws. If nothing is thrown, the failure
// is already recorded before the return, so the value returned then is only a filler and cannot
// make a test pass. An exception of another type is not caught here and fails the calling test.
crypto::CryptoError::Kind cryptoErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const crypto::CryptoError& e) {
        return e.kind();
    }
    ADD_FAILURE() << "no CryptoError";
    return crypto::CryptoError::Kind::library;
}

TEST_F(RecordingStoreJournalTests, SealedFilesAreWholeFreshlySealedAndPrivate) {
    const fs::path target = store->root() / "empty.sealed";
    store->writeSealed({}, target);
    // An empty payload still takes 28 bytes once sealed. That makes 28 the shortest input
    // sealedBox accepts, which is why the 28 and 27 byte spans below sit on either side of the
    // limit.
    EXPECT_EQ(fs::file_size(target), 28u);
    EXPECT_TRUE(store->readSealed(target).empty());
    EXPECT_EQ(permissions(target), 0600u);
    EXPECT_EQ(permissions(store->root()), 0700u);

    const Bytes data = toBytes("same");
    store->writeSealed(data, store->root() / "a");
    store->writeSealed(data, store->root() / "b");
    // Sealing the same bytes twice gives different files. Sealed files can therefore not be
    // compared to learn whether their contents match; tests that need this compare encodeManifest
    // output instead.
    EXPECT_NE(fileBytes(store->root() / "a"), fileBytes(store->root() / "b"));
    EXPECT_EQ(store->readSealed(store->root() / "b"), data);

    const Bytes box = fileBytes(store->root() / "a");
    EXPECT_NO_THROW(RecordingStore::sealedBox(std::span(box.data(), 28)));
    EXPECT_EQ(cryptoErrorOf([&] { RecordingStore::sealedBox(std::span(box.data(), 27)); }),
              crypto::CryptoError::Kind::invalidInput);
    // One flipped bit must fail at open, not at parsing: the box still has a valid length, so only
    // authentication can notice the change. A wrong key ends in the same kind of error.
    Bytes altered = box;
    altered[13] ^= 1;
    EXPECT_EQ(cryptoErrorOf([&] { RecordingStore::sealedBox(altered).open(key); }),
              crypto::CryptoError::Kind::authenticationFailed);
    EXPECT_EQ(cryptoErrorOf([&] { RecordingStore::sealedBox(box).open(crypto::SymmetricKey::generate()); }),
              crypto::CryptoError::Kind::authenticationFailed);

    // Over an existing file: the new one whole, no temporary left.
    store->writeSealed(toBytes("newer"), store->root() / "a");
    EXPECT_EQ(store->readSealed(store->root() / "a"), toBytes("newer"));
    for (const auto& entry : fs::directory_iterator(store->root()))
        EXPECT_EQ(entry.path().extension() == ".tmp", false) << entry.path();
    // writeSealed does not create missing parent folders. It fails with FileError and leaves
    // nothing behind, so a caller has to make the recording's folder first.
    EXPECT_THROW(store->writeSealed(data, store->root() / "missing" / "x"), FileError);
    EXPECT_FALSE(fs::exists(store->root() / "missing"));
}

TEST_F(RecordingStoreJournalTests, FoldersPerIdentityAndAmbiguousIdsRefused) {
    auto again = makeStore();
    EXPECT_EQ(again->root(), store->root());
    EXPECT_EQ(store->root(), folder.path() / identity.storageID());
    // The root depends on the identity's storageID: another user in the same workspace gets a
    // separate folder under the same parent. An id holding a slash is refused at construction,
    // before it can become part of a path.
    RecordingStore other(folder.path(), Identity{"user-2", "workspace-1"}, key, false);
    EXPECT_NE(other.root(), store->root());
    EXPECT_THROW(RecordingStore(folder.path(), Identity{"a/b", "w"}, key, false), RecordingError);
    AppPaths paths(folder.path());
    EXPECT_EQ(RecordingStore::defaultRoot(paths), paths.applicationSupport() / "Orvan/Recordings");
}

TEST_F(RecordingStoreJournalTests, LoadReplaysTheJournalAndAWarmLoadOpensNoFrame) {
    const RecordingManifest m = created();
    // A new recording has a manifest and no journal file; the first appendJournal creates it. Each
    // of the two records below raises the revision by one, from 0 to 2, and moves the end from 0
    // to 100 and then to 400.
    EXPECT_FALSE(fs::exists(journal(m.id)));
    EXPECT_EQ(store->load(m.id).revision, 0);
    store->appendJournal(Record{Record::Gap{TimelineGap{0, 100, "lost"}}}, m.id);
    store->appendJournal(Record{Record::Silence{100, 400}}, m.id);
    const std::int64_t before = store->recordsReplayed();
    RecordingManifest loaded = store->load(m.id);
    EXPECT_EQ(store->recordsReplayed(), before + 2);
    EXPECT_EQ(loaded.revision, 2);
    EXPECT_EQ(loaded.endSample(), 400);
    // The second load gives the same end while the replay counter stands still, so it was answered
    // from the cache without opening the two frames again.
    EXPECT_EQ(store->load(m.id).endSample(), 400);
    EXPECT_EQ(store->recordsReplayed(), before + 2);
    // A new store (a cold cache) replays the same records to the same manifest.
    auto cold = makeStore();
    EXPECT_EQ(encodeManifest(cold->load(m.id)), encodeManifest(loaded));

    // A save folds the journal in; a journal made anew (new inode) is read from its start.
    store->save(loaded);
    EXPECT_FALSE(fs::exists(journal(m.id)));
    // The cold store last read a journal of two frames, and that file is now gone. Had it kept its
    // old read position for the new file, it would miss this first frame and still report 400
    // instead of 500.
    store->appendJournal(Record{Record::Silence{400, 500}}, m.id);
    EXPECT_EQ(cold->load(m.id).endSample(), 500);
}

// A piece appended at the end is taken into the cache, yet the cache never hides a change made from outside (another
// store object, as another process would): each load still looks at the manifest's and the journal's files.
TEST_F(RecordingStoreJournalTests, APieceAppendedAtTheEndIsTakenInAndAChangeFromOutsideIsStillRead) {
    const RecordingManifest m = created();
    const Bytes audio = samplesBytes(320);
    // A piece is a start sample, a sample count and the audio bytes, two bytes a sample. Empty
    // bytes stand for silence, so the second piece makes no range but a gap from 320 to 320 + 400
    // = 720.
    const auto first = store->appendAtEnd({0, 320, audio}, m.id);
    const auto silence = store->appendAtEnd({320, 400, {}}, m.id);
    EXPECT_EQ(first->ranges.size(), 1u);
    EXPECT_EQ(silence->gaps, (std::vector<TimelineGap>{{320, 720, "silence"}}));
    EXPECT_EQ(silence->revision, 2);
    const std::int64_t replayed = store->recordsReplayed();
    EXPECT_EQ(store->lastStored(m.id), silence);
    EXPECT_EQ(store->loadShared(m.id), silence);
    // Neither lastStored nor loadShared replayed a frame: the store's own appends were already in
    // its cache. The cold load further down checks that the cached manifest is also what the files
    // hold.
    EXPECT_EQ(store->recordsReplayed(), replayed);
    EXPECT_EQ(store->audio(silence->ranges[0], m.id), audio);
    EXPECT_EQ(encodeManifest(makeStore()->load(m.id)), encodeManifest(*silence));

    // The journal grows from outside: the next load replays that frame.
    auto other = makeStore();
    // The other store adds 160 samples at 720, which moves the end to 880. The first store has
    // cached the two earlier frames, so it must replay exactly one more.
    other->append(samplesBytes(160, 3), 160, m.id);
    EXPECT_EQ(store->loadShared(m.id)->endSample(), 880);
    EXPECT_EQ(store->recordsReplayed(), replayed + 1);
    // The manifest is saved anew from outside (the journal folded in), then a new journal begins.
    RecordingManifest renamed = other->load(m.id);
    renamed.title = "Renamed";
    other->save(renamed);
    other->appendJournal(Record{Record::Gap{TimelineGap{880, 900, "lost"}}}, m.id);
    const auto seen = store->loadShared(m.id);
    EXPECT_EQ(seen->title, "Renamed");
    EXPECT_EQ(seen->endSample(), 900);
    // The next piece goes where the outside change left the end; taken in again.
    const auto after = store->appendAtEnd({900, 320, audio}, m.id);
    EXPECT_EQ(after->endSample(), 1220);
    EXPECT_EQ(store->loadShared(m.id), after);
    EXPECT_EQ(encodeManifest(*other->loadShared(m.id)), encodeManifest(*after));
}

// Refused as single appends are, and a refused piece writes nothing.
TEST_F(RecordingStoreJournalTests, APieceThatDoesNotFitTheEndIsRefusedAndWritesNothing) {
    using K = RecordingError::Kind;
    // The deleted and stopped recordings are empty, so a piece at 0 fits their end and their state
    // alone is the cause of the refusal. The recording m ends at 320, where the cases for a wrong
    // position, a zero count and a wrong byte count are tried.
    RecordingManifest deleted = created();
    deleted.deletedLocally = true;
    store->save(deleted);
    const RecordingManifest m = created();
    const RecordingManifest stopped = created(CaptureState::stopped);
    store->appendAtEnd({0, 320, samplesBytes(320)}, m.id);
    const std::uintmax_t size = fs::file_size(journal(m.id));
    struct Case {
        const char* name;
        UUID id;
        RecordingStore::BatchEntry piece;
        K kind;
    };
    const Bytes audio = samplesBytes(320);
    const Case cases[] = {
        {"not at the end", m.id, {0, 320, audio}, K::invalidRange},
        {"past the end", m.id, {640, 320, audio}, K::invalidRange},
        {"silence not at the end", m.id, {100, 320, {}}, K::invalidRange},
        {"no samples", m.id, {320, 0, {}}, K::invalidRange},
        {"bytes not two a sample", m.id, {320, 100, audio}, K::invalidRange},
        {"stopped", stopped.id, {0, 320, audio}, K::invalidRange},
        {"deleted here, audio", deleted.id, {0, 320, audio}, K::localDeleted},
        {"deleted here, silence", deleted.id, {0, 320, {}}, K::invalidRange},
    };
    for (const Case& c : cases) {
        // Counting folder entries before and after shows that a refused piece leaves neither a
        // range file nor a new journal. Growth of the journal that m already has would not change
        // the count, so its size is compared after the loop.
        const std::size_t files = std::distance(fs::directory_iterator(store->recordingFolder(c.id)), {});
        EXPECT_EQ(errorOf([&] { store->appendAtEnd(c.piece, c.id); }), c.kind) << c.name;
        EXPECT_EQ(std::size_t(std::distance(fs::directory_iterator(store->recordingFolder(c.id)), {})), files)
            << c.name;
    }
    EXPECT_EQ(fs::file_size(journal(m.id)), size);
    EXPECT_EQ(store->load(m.id).endSample(), 320);
}

// Damage that reaches the end of the journal is treated as an append that was cut off: load drops
// it, shortens the file to the last whole frame and does not ask for attention. The frames used as
// damage would move the end to 2000 if they were accepted, so an end of 1000 shows they were not
// applied.
TEST_F(RecordingStoreJournalTests, TornTailsAreCutAndLaterAppendsFollowTheLastWholeFrame) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> tear;
    };
    const std::vector<Case> cases = {
        {"one stray byte", [](const fs::path& p) { appendBytes(p, {7}); }},
        {"three stray bytes",
         [](const fs::path& p) {
             appendBytes(p, {7, 7, 7});
         }},
        {"zero length field",
         [](const fs::path& p) {
             appendBytes(p, {0, 0, 0, 0});
         }},
        {"zero-filled tail", [](const fs::path& p) { appendBytes(p, Bytes(100, 0)); }},
        {"frame shorter than its length",
         [&](const fs::path& p) {
             Bytes f = frame(key, R"({"silence":{"start":1000,"end":2000}})");
             f.resize(f.size() - 5);
             appendBytes(p, f);
         }},
        {"last frame altered",
         [&](const fs::path& p) {
             Bytes f = frame(key, R"({"silence":{"start":1000,"end":2000}})");
             f[20] ^= 0xFF;
             appendBytes(p, f);
         }},
        {"last frame of another key",
         [&](const fs::path& p) {
             appendBytes(p, frame(crypto::SymmetricKey::generate(), R"({"silence":{"start":1000,"end":2000}})"));
         }},
    };
    for (const Case& c : cases) {
        const RecordingManifest m = created();
        store->appendJournal(Record{Record::Silence{0, 1000}}, m.id);
        const auto whole = fs::file_size(journal(m.id));
        c.tear(journal(m.id));
        RecordingManifest loaded = store->load(m.id);
        EXPECT_EQ(loaded.endSample(), 1000) << c.name;
        EXPECT_EQ(loaded.processing, ProcessingState::pending) << c.name;
        EXPECT_EQ(fs::file_size(journal(m.id)), whole) << c.name;
        // This append relies on the cut made by the load before it. With the stray bytes still in
        // place, the new frame would stand behind damage and a fresh store would stop at 1000
        // instead of reaching 3000.
        store->appendJournal(Record{Record::Silence{1000, 3000}}, m.id);
        EXPECT_EQ(makeStore()->load(m.id).endSample(), 3000) << c.name;
    }
}

TEST_F(RecordingStoreJournalTests, DamageInTheMiddleStopsKeepsTheFileAndNeedsAttention) {
    // Whatever follows the damage may be whole records: the file is kept rather than cut there.
    struct Case {
        const char* name;
        Bytes damage;
    };
    // Some of these frames are sealed with the right key and hold well-formed JSON that is not a
    // valid record. Opening a frame is therefore not enough; a record that cannot be decoded stops
    // the replay as well.
    const std::vector<Case> cases = {
        {"altered frame", frame(crypto::SymmetricKey::generate(), R"({"silence":{"start":1000,"end":2000}})")},
        {"two case keys",
         frame(key,
               R"({"silence":{"start":1000,"end":2000},"gap":{"_0":{"startSample":1000,"endSample":2000,"kind":"lost"}}})")},
        {"no case key", frame(key, R"({"nothing":{}})")},
        {"inner key missing", frame(key, R"({"silence":{"start":1000}})")},
        {"four zero bytes", Bytes(4, 0)},
    };
    for (const Case& c : cases) {
        const RecordingManifest m = created();
        store->appendJournal(Record{Record::Silence{0, 1000}}, m.id);
        appendBytes(journal(m.id), c.damage);
        // No load may come between the damage and this append. A load would see the damage as a
        // torn tail and cut it, and the case would no longer have damage in the middle.
        store->appendJournal(Record{Record::Silence{1000, 5000}}, m.id);
        const auto size = fs::file_size(journal(m.id));
        RecordingManifest loaded = store->load(m.id);
        EXPECT_EQ(loaded.endSample(), 1000) << c.name;
        EXPECT_EQ(loaded.processing, ProcessingState::needsAttention) << c.name;
        EXPECT_TRUE(loaded.lastError.has_value()) << c.name;
        EXPECT_EQ(fs::file_size(journal(m.id)), size) << c.name;
        // Saving over it keeps the unread records beside the manifest.
        store->save(loaded);
        // The size matches the whole old journal, so the frame up to 5000 that was never applied
        // is still in the file set aside. Recovery also leaves a folder with such a file unswept.
        EXPECT_EQ(fs::file_size(store->recordingFolder(m.id) / "journal.damaged"), size) << c.name;
        EXPECT_FALSE(fs::exists(journal(m.id))) << c.name;
    }
}

TEST_F(RecordingStoreJournalTests, EachRecordAppliesOnceAndOnlyAtTheEnd) {
    RecordingManifest m = RecordingManifest::make(UUID::random(), identity, "t", {}, 16000);
    const AudioRange r{UUID::random(), 0, 8000, "ab", {}};
    RecordingStore::apply(Record{Record::Range{r}}, m);
    RecordingStore::apply(Record{Record::Range{r}}, m);
    EXPECT_EQ(m.ranges.size(), 1u);
    EXPECT_EQ(m.revision, 1);
    // With the end at 8000, none of these three counts: the range starts before the end, the gap
    // at 9000 would leave a hole, and the gap from 8000 to 8000 is empty. An ignored record does
    // not raise the revision either.
    RecordingStore::apply(Record{Record::Range{AudioRange{UUID::random(), 100, 200, "", {}}}}, m);
    RecordingStore::apply(Record{Record::Gap{TimelineGap{9000, 9100, "lost"}}}, m);
    RecordingStore::apply(Record{Record::Gap{TimelineGap{8000, 8000, "lost"}}}, m);
    EXPECT_EQ(m.revision, 1);
    // Silence that starts before the end adds a gap from the end on; the next one extends it.
    RecordingStore::apply(Record{Record::Silence{7000, 9000}}, m);
    RecordingStore::apply(Record{Record::Silence{9000, 9500}}, m);
    RecordingStore::apply(Record{Record::Silence{9000, 9500}}, m);
    ASSERT_EQ(m.gaps.size(), 1u);
    EXPECT_EQ(m.gaps[0], (TimelineGap{8000, 9500, "silence"}));
    EXPECT_EQ(m.revision, 3);
    const Record complete{Record::Receipt{3, {r.id}, {}, true}};
    RecordingStore::apply(complete, m);
    // Receipts only add. This later one says false and names no durable range, yet the
    // confirmation and the durable id from the first one stay. Neither receipts nor checkpoints
    // raise the revision, which is still 3 at the end.
    RecordingStore::apply(Record{Record::Receipt{3, {}, {r.id}, false}}, m);
    EXPECT_EQ(m.serverCompletionConfirmed, true);
    EXPECT_EQ(m.durableRangeIDs, std::set<UUID>{r.id});
    EXPECT_EQ(m.committedRangeIDs, std::set<UUID>{r.id});
    // A checkpoint numbered 0 is ignored, and a second one numbered 2 does not replace the first,
    // so the mark keeps its value of 10.
    RecordingStore::apply(Record{Record::Checkpoint{0, 10}}, m);
    EXPECT_FALSE(m.liveCheckpoint);
    RecordingStore::apply(Record{Record::Checkpoint{2, 10}}, m);
    RecordingStore::apply(Record{Record::Checkpoint{2, 99}}, m);
    EXPECT_EQ(m.liveCheckpoint, (LiveCheckpointMark{2, 10}));
    EXPECT_EQ(m.revision, 3);

    // An absent held flag, true and false are three different values, and each must survive
    // encoding. The silence record below does the same for a negative start and the largest 64-bit
    // integer, which a detour through floating point would round.
    AudioRange heldRange = r;
    heldRange.held = true;
    AudioRange notHeld = r;
    notHeld.held = false;
    for (const Record& rec :
         {Record{Record::Range{r}}, Record{Record::Range{heldRange}}, Record{Record::Range{notHeld}},
          Record{Record::Silence{-5, 9223372036854775807}}, Record{Record::Silence{1, 2}}, complete,
          Record{Record::Checkpoint{4, 5}}, Record{Record::Gap{TimelineGap{1, 2, "x"}}}})
        EXPECT_EQ(Record::decode(rec.encode()), rec);
    EXPECT_EQ((Record{Record::Silence{1, 2}}.encode()), R"({"silence":{"start":1,"end":2}})");
    // The same records in another key order, spacing or case read the same.
    const std::string id = r.id.lowercase();
    EXPECT_EQ(
        Record::decode(R"({ "range": {"_0": {"sha256":"ab","endSample":8000,"startSample":0,"id":")" + id + R"("}}})"),
        Record{Record::Range{r}});
    EXPECT_EQ(Record::decode(R"({"silence":{"end":2,"start":1}})"), (Record{Record::Silence{1, 2}}));
    // What the full reader refuses is refused in the layout it is written in too.
    EXPECT_THROW(Record::decode(R"({"silence":{"start":01,"end":2}})"), JsonError);
    EXPECT_THROW(Record::decode(R"({"silence":{"start":1,"end":99999999999999999999}})"), JsonError);
}

TEST_F(RecordingStoreJournalTests, AReplayedRangeWhoseIdIsTakenIsIgnored) {
    // The second record starts where the first ends: only its id tells it apart.
    struct Case {
        const char* name;
        bool firstSaved;  // folded into the manifest before the second is appended
    };
    for (const Case& c : {Case{"both in the journal", false}, Case{"the first in the saved manifest", true}}) {
        const RecordingManifest m = created();
        const AudioRange first{UUID::random(), 0, 8000, "ab", {}};
        store->appendJournal(Record{Record::Range{first}}, m.id);
        // Loading and saving moves the first range into the manifest and removes the journal, so
        // the second record begins a new one. The taken id must then be found among the manifest's
        // ranges, not among the frames replayed before it.
        if (c.firstSaved) store->save(store->load(m.id));
        store->appendJournal(Record{Record::Range{AudioRange{first.id, 8000, 16000, "cd", {}}}}, m.id);
        const RecordingManifest loaded = makeStore()->load(m.id);
        EXPECT_EQ(loaded.ranges, std::vector<AudioRange>{first}) << c.name;
        EXPECT_EQ(loaded.endSample(), 8000) << c.name;
    }
}

TEST_F(RecordingStoreJournalTests, ForeignManifestsAreRefused) {
    const RecordingManifest a = created();
    const RecordingManifest b = created();
    fs::copy_file(store->recordingFolder(a.id) / "manifest.sealed", store->recordingFolder(b.id) / "manifest.sealed",
                  fs::copy_options::overwrite_existing);
    // The copied manifest opens without error because both recordings share the store's key. Only
    // the id inside it, compared with the one asked for, shows that it belongs to another folder.
    EXPECT_EQ(errorOf([&] { makeStore()->load(b.id); }), RecordingError::Kind::corruptAudio);

    RecordingManifest foreign =
        RecordingManifest::make(UUID::random(), Identity{"other", "workspace-1"}, "", {}, 16000);
    EXPECT_EQ(errorOf([&] { store->save(foreign); }), RecordingError::Kind::unauthorized);
    createPrivateDirectory(store->recordingFolder(foreign.id));
    const std::string json = encodeManifest(foreign);
    // Since save refuses this manifest, it is sealed straight into place with the store's own key.
    // The identity must therefore be checked on load too, and a valid seal does not stand in for
    // that check.
    store->writeSealed(toBytes(json), store->recordingFolder(foreign.id) / "manifest.sealed");
    EXPECT_EQ(errorOf([&] { store->load(foreign.id); }), RecordingError::Kind::unauthorized);
    EXPECT_THROW(store->load(UUID::random()), FileError);
}

TEST_F(RecordingStoreJournalTests, LostHeldRangesBecomeGapsInStartOrder) {
    RecordingManifest m = RecordingManifest::make(UUID::random(), identity, "", {}, 16000);
    const AudioRange kept{UUID::random(), 0, 100, "", {}};
    const AudioRange held{UUID::random(), 100, 200, "", true};
    const AudioRange durableHeld{UUID::random(), 200, 300, "", true};
    m.ranges = {kept, held, durableHeld};
    m.durableRangeIDs = {durableHeld.id};
    m.gaps = {TimelineGap{300, 400, "silence"}};
    // 200 bytes are the 100 samples of the held range. Audio for durableHeld is never put into
    // memory, yet that range survives both calls because its id is among the durable ones.
    HeldAudio::shared().put(Bytes(200), held.id, m.id);
    EXPECT_FALSE(RecordingStore::dropLostHeldRanges(m));
    HeldAudio::shared().release(std::vector<UUID>{held.id});
    EXPECT_TRUE(RecordingStore::dropLostHeldRanges(m));
    EXPECT_EQ(m.ranges, (std::vector<AudioRange>{kept, durableHeld}));
    // The lost range turns into a gap placed before the silence at 300, though that gap was in the
    // list first. A call that drops nothing returns false, and the one that drops a range raises
    // the revision by one.
    EXPECT_EQ(m.gaps, (std::vector<TimelineGap>{{100, 200, "lost"}, {300, 400, "silence"}}));
    EXPECT_EQ(m.revision, 1);
}

}  // namespace
}  // namespace orvan
