/*
 * Exercises the manifest's JSON form, its rules for updates and audio removal, and also the import
 * limit, the progress figures and the count of pending recordings. The manifests start from
 * sampleManifest, which gives each a random id but the same owner, and a test then sets the fields
 * its case turns on.
 */
#include "recordings/store/RecordingManifest.h"

#include <gtest/gtest.h>

#include "base/Json.h"
#include "base/Text.h"
#include "recordings/store/RecordingError.h"
#include "recordings/store/RecordingProgress.h"

namespace orvan {
namespace {

RecordingManifest sampleManifest() {
    return RecordingManifest::make(UUID::random(), Identity{"u", "w"}, "Standup", fromReferenceSeconds(100), 16000);
}

// Each call draws a new id, so two ranges over the same span still compare unequal and are told
// apart in the id sets.
AudioRange sampleRange(std::int64_t start, std::int64_t end) {
    return AudioRange{UUID::random(), start, end, "00", {}};
}

TEST(RecordingManifestTests, NewManifestEncodesItsDefaultsAndLeavesOutAbsentFields) {
    const RecordingManifest m = sampleManifest();
    const nlohmann::json j = parseJson(encodeManifest(m));
    // The nine keys from id to processing, then ranges, gaps, the two id sets and the two plain
    // flags make 15. A new required field raises this number; an unset optional one does not.
    EXPECT_EQ(j.size(), 15u);
    EXPECT_EQ(j["revision"], 0);
    EXPECT_EQ(j["writerEpoch"], 1);
    EXPECT_EQ(j["capture"], "recording");
    EXPECT_EQ(j["processing"], "pending");
    // Dates are stored as a number of reference seconds, which is why the text date in the strict
    // decoding cases is refused.
    EXPECT_EQ(j["createdAt"], 100.0);
    EXPECT_EQ(j["id"], m.id.uppercase());
    EXPECT_TRUE(j["ranges"].empty() && j["gaps"].empty() && j["durableRangeIDs"].empty());
    EXPECT_EQ(j["deletedLocally"], false);
    EXPECT_EQ(j["localAudioRemoved"], false);
}

TEST(RecordingManifestTests, RoundTripsEveryFieldAndDecodesStrictly) {
    RecordingManifest m = sampleManifest();
    m.ranges = {sampleRange(0, 8000)};
    m.ranges[0].held = true;
    // A kind outside the four named ones must survive the round trip unchanged.
    m.gaps = {TimelineGap{8000, 9000, "whatever"}};
    m.totalSamples = 9000;
    m.durableRangeIDs = {m.ranges[0].id};
    m.lastError = "a/b";
    m.serverRecordingID = UUID::random();
    m.liveEndsAt = fromReferenceSeconds(5.25);
    m.calendarAttendees = std::vector<std::string>{"Ann"};
    m.liveCheckpoint = LiveCheckpointMark{3, 8000};
    m.queuedForTranscription = true;
    const std::string text = encodeManifest(m);
    EXPECT_NE(text.find(R"("lastError":"a\/b")"), std::string::npos);
    const RecordingManifest back = decodeManifest(text);
    EXPECT_EQ(back.ranges, m.ranges);
    EXPECT_EQ(back.gaps, m.gaps);
    EXPECT_EQ(back.durableRangeIDs, m.durableRangeIDs);
    EXPECT_EQ(back.serverRecordingID, m.serverRecordingID);
    EXPECT_EQ(back.liveEndsAt, m.liveEndsAt);
    EXPECT_EQ(back.liveCheckpoint, m.liveCheckpoint);
    EXPECT_EQ(back.lastError, "a/b");
    // Comparing the whole text again covers the fields not compared one by one above, such as the
    // title, the held flag and queuedForTranscription.
    EXPECT_EQ(encodeManifest(back), text);

    const nlohmann::json good = parseJson(encodeManifest(sampleManifest()));
    struct Case {
        const char* name;
        std::function<void(nlohmann::json&)> edit;
        bool decodes;
    };
    // Each case edits its own copy of one valid document, so a refusal comes from that edit alone.
    // Null in an optional field reads as absent, and a UUID may be in either letter case while a
    // state name may not.
    const std::vector<Case> cases = {
        {"no writerEpoch", [](nlohmann::json& j) { j.erase("writerEpoch"); }, false},
        {"liveCapture null", [](nlohmann::json& j) { j["liveCapture"] = nullptr; }, true},
        {"capture in another case", [](nlohmann::json& j) { j["capture"] = "Recording"; }, false},
        {"date as text", [](nlohmann::json& j) { j["createdAt"] = "2001-01-01T00:00:00Z"; }, false},
        {"bad uuid", [](nlohmann::json& j) { j["id"] = "nope"; }, false},
        {"lower-case uuid", [](nlohmann::json& j) { j["id"] = text::asciiLowercased(j["id"].get<std::string>()); },
         true},
        {"checkpoint without totalSamples",
         [](nlohmann::json& j) {
             // An optional object may be left out, but once present it needs all its required
             // keys.
             j["liveCheckpoint"] = {{"revision", 1}};
         },
         false},
        {"unknown key", [](nlohmann::json& j) { j["extra"] = 1; }, true},
    };
    for (const Case& c : cases) {
        nlohmann::json j = good;
        c.edit(j);
        if (c.decodes) {
            EXPECT_NO_THROW(decodeManifest(j.dump())) << c.name;
        } else {
            EXPECT_THROW(decodeManifest(j.dump()), JsonError) << c.name;
        }
    }
}

TEST(RecordingManifestTests, EndSampleReadsOnlyTheLastOfEachList) {
    RecordingManifest m = sampleManifest();
    EXPECT_EQ(m.endSample(), 0);
    m.ranges = {sampleRange(0, 8000), sampleRange(8000, 16000)};
    m.gaps = {TimelineGap{16000, 24000, "silence"}};
    EXPECT_EQ(m.endSample(), 24000);
    m.gaps.clear();
    // The first range ends later than the last one, so 100 shows that no maximum is taken over the
    // list.
    m.ranges = {sampleRange(0, 200), sampleRange(0, 100)};
    EXPECT_EQ(m.endSample(), 100);
    const UUID lower = *UUID::parse("0a1b2c3d-0000-4000-8000-00000000abcd");
    EXPECT_EQ((AudioRange{lower, 0, 1, "", {}}.filename()), "0A1B2C3D-0000-4000-8000-00000000ABCD.sealed");
    // An absent held and a false one are different values, though neither marks the range as held.
    EXPECT_NE((AudioRange{lower, 0, 1, "", {}}), (AudioRange{lower, 0, 1, "", false}));
}

TEST(RecordingManifestTests, AcceptsUpdate) {
    struct Case {
        const char* name;
        std::int64_t heldRevision, candidateRevision;
        CaptureState held, candidate;
        ProcessingState heldProcessing;
        bool accepted;
    };
    using C = CaptureState;
    using P = ProcessingState;
    const std::vector<Case> cases = {
        {"newer recording", 4, 5, C::stopped, C::recording, P::pending, true},
        {"older stopped", 5, 4, C::recording, C::stopped, P::pending, false},
        {"equal, stopped over recording", 4, 4, C::recording, C::stopped, P::pending, true},
        {"equal, recording over paused", 4, 4, C::paused, C::recording, P::pending, false},
        {"equal, recording over recording", 4, 4, C::recording, C::recording, P::pending, true},
        {"equal, over needsAttention", 4, 4, C::recording, C::recording, P::needsAttention, false},
    };
    for (const Case& c : cases) {
        RecordingManifest held = sampleManifest();
        held.revision = c.heldRevision;
        held.capture = c.held;
        held.processing = c.heldProcessing;
        // Copying the held manifest keeps id, owner and processing the same, so the result rests
        // on the revisions, the capture states and the held processing state.
        RecordingManifest candidate = held;
        candidate.revision = c.candidateRevision;
        candidate.capture = c.candidate;
        EXPECT_EQ(held.acceptsUpdate(candidate), c.accepted) << c.name;
    }
    RecordingManifest held = sampleManifest();
    RecordingManifest other = held;
    // Revision 99 would win by number alone, so the refusal must come from the owner here and from
    // the id below.
    other.revision = 99;
    other.identity.workspaceID = "other";
    EXPECT_FALSE(held.acceptsUpdate(other));
    other = held;
    other.revision = 99;
    other.id = UUID::random();
    EXPECT_FALSE(held.acceptsUpdate(other));
}

TEST(RecordingManifestTests, CanRemoveAudioNeedsEverythingConfirmed) {
    RecordingManifest m = sampleManifest();
    m.capture = CaptureState::stopped;
    // A length of 0 counts as known. With no ranges to check, the server's confirmation is all
    // that is still missing.
    m.totalSamples = 0;
    EXPECT_FALSE(m.canRemoveAudio());
    m.serverCompletionConfirmed = true;
    EXPECT_TRUE(m.canRemoveAudio());
    m.ranges = {sampleRange(0, 10)};
    m.durableRangeIDs = {m.ranges[0].id};
    // The range is durable but not yet committed, and both are needed.
    EXPECT_FALSE(m.canRemoveAudio());
    // The additional random id matches no range and must not stand in the way.
    m.committedRangeIDs = {m.ranges[0].id, UUID::random()};
    EXPECT_TRUE(m.canRemoveAudio());
    m.recordedOffline = true;
    EXPECT_FALSE(m.canRemoveAudio());
}

TEST(RecordingManifestTests, ImportLimitProgressAndPendingCount) {
    using R = RecordingImportLimit::Refusal;
    // The limit of 14400 is itself accepted. A second argument that is zero, NaN or infinite is
    // unreadable, and that takes precedence over noSound when the first argument is 0 too; the
    // smallest positive double still passes.
    EXPECT_EQ(RecordingImportLimit::check(1, 14400.0), std::nullopt);
    EXPECT_EQ(RecordingImportLimit::check(1, 14400.5), R::tooLong);
    EXPECT_EQ(RecordingImportLimit::check(1, 0), R::unreadable);
    EXPECT_EQ(RecordingImportLimit::check(1, -0.0), R::unreadable);
    EXPECT_EQ(RecordingImportLimit::check(0, 60), R::noSound);
    EXPECT_EQ(RecordingImportLimit::check(0, 0), R::unreadable);
    EXPECT_EQ(RecordingImportLimit::check(1, std::numeric_limits<double>::quiet_NaN()), R::unreadable);
    EXPECT_EQ(RecordingImportLimit::check(1, std::numeric_limits<double>::infinity()), R::unreadable);
    EXPECT_EQ(RecordingImportLimit::check(1, std::numeric_limits<double>::denorm_min()), std::nullopt);

    RecordingManifest m = sampleManifest();
    // A gap is no saved audio: 16000 samples of silence without a range give 0 seconds, and having
    // no ranges does not count as finished.
    m.gaps = {TimelineGap{0, 16000, "silence"}};
    EXPECT_EQ(RecordingProgress::of(m), (RecordingProgress{0, 0, false}));
    m.ranges = {sampleRange(0, 8000), sampleRange(8000, 16000)};
    m.durableRangeIDs = {m.ranges[0].id, UUID::random()};
    // 16000 samples at a rate of 16000 make 1 second, and 8000 of them are durable, giving 0.5.
    // The random id in the set belongs to no range and changes nothing.
    EXPECT_EQ(RecordingProgress::of(m), (RecordingProgress{1.0, 0.5, false}));
    m.sampleRate = 0;
    // A rate of 0 must not lead to a division by zero; the seconds come out as the sample count,
    // as with a rate of 1.
    EXPECT_EQ(RecordingProgress::of(m).savedSeconds, 16000.0);
    m.durableRangeIDs.insert(m.ranges[1].id);
    EXPECT_EQ(RecordingProgress::of(m), (RecordingProgress{16000.0, 1.0, true}));

    RecordingManifest waiting = sampleManifest();
    waiting.ranges = {sampleRange(0, 10)};
    RecordingManifest active = waiting;
    // The active recording is left out by id, so it needs one of its own; sharing the id of
    // waiting would leave that one out as well.
    active.id = UUID::random();
    RecordingManifest deleted = waiting;
    deleted.deletedLocally = true;
    RecordingManifest removed = waiting;
    removed.localAudioRemoved = true;
    RecordingManifest gapsOnly = sampleManifest();
    gapsOnly.gaps = {TimelineGap{0, 10, "lost"}};
    RecordingManifest sent = waiting;
    sent.durableRangeIDs = {sent.ranges[0].id};
    // Only waiting counts: active is excluded by id, deleted and removed by their flags, gapsOnly
    // has no ranges, and the one range of sent is already durable.
    EXPECT_EQ(SignOutImpact::pendingRecordings({waiting, active, deleted, removed, gapsOnly, sent}, active.id), 1);
    EXPECT_EQ(RecordingError(RecordingError::Kind::lowStorage), RecordingError(RecordingError::Kind::lowStorage));
}

}  // namespace
}  // namespace orvan
