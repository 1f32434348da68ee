/*
 * Builds manifests of stopped offline recordings, edits them and checks the rows that result, from
 * the filter and the measures to state, chip, actions and delete warning. A table drives the state
 * cases: each one edits a fresh ten-range manifest and supplies the sending flag, the connection
 * and the stage. The last test covers another type, UpcomingMeeting, and which meeting it picks
 * for a recording or as the next one, with times relative to a fixed now.
 */
#include "recordings/store/OfflineFile.h"

#include <gtest/gtest.h>

#include "recordings/store/UpcomingMeeting.h"

namespace orvan {
namespace {

// Makes adjoining ranges of 8000 samples, half a second each at 16000 a second. The total is taken
// after the ranges are added, because it comes from their end.
RecordingManifest offline(int ranges) {
    RecordingManifest m = RecordingManifest::make(UUID::random(), Identity{"u", "w"}, "Walk", {}, 16000);
    m.recordedOffline = true;
    m.capture = CaptureState::stopped;
    for (int i = 0; i < ranges; ++i) m.ranges.push_back(AudioRange{UUID::random(), i * 8000, (i + 1) * 8000, "", {}});
    m.totalSamples = m.endSample();
    return m;
}

TEST(OfflineFileTests, OnlyStoppedOfflineRecordingsStillHereAreRows) {
    RecordingManifest m = offline(1);
    EXPECT_TRUE(OfflineFile::of(m, false, true, {}));
    // Each edit breaks one of the four conditions on its own copy, so each must be enough to
    // remove the row.
    for (auto edit : std::vector<std::function<void(RecordingManifest&)>>{
             [](auto& x) { x.capture = CaptureState::recording; }, [](auto& x) { x.recordedOffline.reset(); },
             [](auto& x) { x.localAudioRemoved = true; }, [](auto& x) { x.deletedLocally = true; }}) {
        RecordingManifest changed = m;
        edit(changed);
        EXPECT_FALSE(OfflineFile::of(changed, false, true, {}));
    }
    // Separates length from size: with no ranges, the stated 480000 samples still give 30 seconds,
    // while the size is 0. The sample rate of 8000 does not enter, as the length is always
    // reckoned at 16000.
    RecordingManifest thirty = offline(0);
    thirty.totalSamples = 480000;
    thirty.sampleRate = 8000;
    const auto row = *OfflineFile::of(thirty, false, true, {});
    EXPECT_EQ(row.seconds, 30.0);
    EXPECT_EQ(row.bytes, 0);
    EXPECT_EQ(row.state, OfflineFile::State{OfflineFile::NotTranscribed{}});
    EXPECT_EQ(row.chip(), "Not transcribed");
    // Three ranges hold 24000 samples, and two bytes for each make 48000.
    EXPECT_EQ(OfflineFile::of(offline(3), false, true, {})->bytes, 48000);
}

TEST(OfflineFileTests, StatesChipsAndActions) {
    using A = OfflineFile::Action;
    struct Case {
        const char* name;
        std::function<void(RecordingManifest&)> edit;
        bool sending, online;
        std::optional<std::string> stage;
        OfflineFile::State state;
        std::optional<std::string> chip;
        std::vector<A> actions;
    };
    // The words "could not be verified" in this message are what takes the retry action away.
    const std::string unverified = "Some local audio could not be verified. Completion has not been confirmed.";
    const std::vector<Case> cases = {
        {"confirmed while sending",
         [](auto& m) { m.serverCompletionConfirmed = true; },
         true,
         true,
         {},
         OfflineFile::Transcribed{},
         std::nullopt,
         {A::openMeeting, A::play, A::deleteAudio}},
        {"credit stage",
         [](auto&) {},
         false,
         true,
         "Waiting for credit",
         OfflineFile::NeedsAttention{"Waiting for credit. Add credit, then retry.", true},
         "Needs attention",
         {A::retry, A::play, A::deleteAudio}},
        {"unverified audio",
         [&](auto& m) { m.processing = ProcessingState::needsAttention, m.lastError = unverified; },
         false,
         true,
         {},
         OfflineFile::NeedsAttention{unverified, false},
         "Needs attention",
         {A::play, A::deleteAudio}},
        {"sending",
         [](auto& m) {
             // Four of the ten ranges are durable, which gives the progress 0.4 and the chip
             // "Sending 40 %".
             for (int i = 0; i < 4; ++i) m.durableRangeIDs.insert(m.ranges[i].id);
         },
         true,
         true,
         {},
         OfflineFile::Transcribing{0.4, "Sending"},
         "Sending 40 %",
         {A::play}},
        {"finishing",
         [](auto& m) {
             // Finishing needs both steps: every range durable and a server recording id. The
             // stage then only chooses the label.
             for (auto& r : m.ranges) m.durableRangeIDs.insert(r.id);
             m.serverRecordingID = UUID::random();
         },
         false,
         true,
         "Finishing the transcript",
         OfflineFile::Transcribing{std::nullopt, "Finishing"},
         "Finishing",
         {A::play}},
        {"queued offline",
         [](auto& m) {
             // All ranges are durable here too, but no server recording id is set, so the row goes
             // on to the queue rule. Being offline turns that into waiting for a connection.
             for (auto& r : m.ranges) m.durableRangeIDs.insert(r.id);
             m.queuedForTranscription = true;
         },
         false,
         false,
         {},
         OfflineFile::Queued{true},
         "Waiting for a connection",
         {A::play, A::removeFromQueue}},
    };
    for (const Case& c : cases) {
        RecordingManifest m = offline(10);
        c.edit(m);
        // Reading the result without a check relies on the edits leaving alone the fields that the
        // filter looks at; an edit that removed the row would make this undefined.
        const auto row = *OfflineFile::of(m, c.sending, c.online, c.stage);
        EXPECT_EQ(row.state, c.state) << c.name;
        EXPECT_EQ(row.chip(), c.chip) << c.name;
        EXPECT_EQ(row.actions(), c.actions) << c.name;
        // Every state but Transcribed must carry the danger flag.
        EXPECT_EQ(row.deleteWarning().danger, !std::holds_alternative<OfflineFile::Transcribed>(c.state)) << c.name;
    }
    EXPECT_EQ(parseOfflineFileAction("delete"), A::deleteAudio);
    EXPECT_EQ(parseOfflineFileAction("Delete"), std::nullopt);
}

TEST(OfflineFileTests, UpcomingMeetings) {
    const TimePoint now = fromReferenceSeconds(10000);
    // Start and end are seconds from now, negative for the past; a fraction would be cut off.
    auto meeting = [&](const char* title, double start, double end) {
        return UpcomingMeeting{
            title, now + std::chrono::seconds(long(start)), now + std::chrono::seconds(long(end)), {}, {}};
    };
    // A meeting that ends exactly now no longer counts as running, so the one starting in 300
    // seconds is chosen.
    const auto endsNow = meeting("a", -600, 0);
    const auto soon = meeting("b", 300, 900);
    EXPECT_EQ(UpcomingMeeting::recordingContext({endsNow, soon}, now, {}), soon);
    // Two meetings running at once leave the choice open, and the result is nothing unless the
    // third argument names one of them by title.
    const auto running1 = meeting("x", -60, 600);
    const auto running2 = meeting("y", -60, 600);
    EXPECT_EQ(UpcomingMeeting::recordingContext({running1, running2}, now, {}), std::nullopt);
    EXPECT_EQ(UpcomingMeeting::recordingContext({running1, running2}, now, std::string("y")), running2);
    auto declined = soon;
    declined.declined = true;
    EXPECT_EQ(UpcomingMeeting::recordingContext({declined}, now, {}), std::nullopt);

    // A meeting already running is passed over as the next one, and the start exactly 7200 seconds
    // ahead is still accepted. The list is deliberately not in order of start.
    const auto edge = meeting("c", 7200, 8000);
    const auto later = meeting("d", 7201, 8000);
    EXPECT_EQ(UpcomingMeeting::next({running1, later, edge}, now), edge);
    auto allDay = meeting("e", 10, 20);
    allDay.allDay = true;
    EXPECT_EQ(UpcomingMeeting::next({allDay}, now), std::nullopt);
    // Both start at the same second; the one that ends sooner, also listed first, is expected.
    EXPECT_EQ(UpcomingMeeting::next({meeting("f", 10, 20), meeting("g", 10, 30)}, now)->title, "f");
}

}  // namespace
}  // namespace orvan
