/*
 * Pins down the texts, equality and stop keys of the capture types, then the start and stop
 * behaviour of the hand-fed ManualSource. The first three tests work on plain values. The last one
 * follows a single source through a failed start, a good start and a stop, so the order of its
 * steps matters.
 */
#include "recordings/capture/AudioSource.h"

#include <gtest/gtest.h>

#include "recordings/capture/ManualSource.h"

namespace orvan {
namespace {

TEST(AudioSourceContractTest, KindsAndEndsParseOnlyTheirExactTexts) {
    EXPECT_EQ(parseSourceKind("meeting_audio"), SourceKind::meetingAudio);
    EXPECT_EQ(parseSourceKind("microphone"), SourceKind::microphone);
    // A hyphen for the underscore, a capital letter and an empty text are each enough to be
    // refused.
    for (const char* text : {"meeting-audio", "Microphone", ""}) EXPECT_FALSE(parseSourceKind(text)) << text;
    EXPECT_EQ(parseSourceEnd("permission_revoked"), SourceEnd::permissionRevoked);
    // This is the enumerator's name, not its text.
    EXPECT_FALSE(parseSourceEnd("deviceGone"));
}

TEST(AudioSourceContractTest, ErrorsAndEventsCompareByCaseAndPayload) {
    EXPECT_EQ(CaptureError::coreAudio("create the IO proc", -50), CaptureError::coreAudio("create the IO proc", -50));
    EXPECT_NE(CaptureError::coreAudio("create the IO proc", -50), CaptureError::coreAudio("create the IO proc", -51));
    EXPECT_NE(CaptureError::coreAudio("create the IO proc", -50),
              CaptureError::coreAudio("start the aggregate device", -50));
    EXPECT_NE(CaptureError::permissionDenied(SourceKind::microphone),
              CaptureError::permissionDenied(SourceKind::meetingAudio));
    EXPECT_EQ(CaptureError::noInput(), CaptureError::noInput());
    EXPECT_NE(SourceEvent::ended(SourceEnd::failed), SourceEvent::ended(SourceEnd::noInput));
    EXPECT_NE(SourceEvent::switched("USB"), SourceEvent::switched("Built-in"));
    // Both events hold SourceEnd::failed, one of them as a filler, so the kind has to be compared
    // first.
    EXPECT_NE(SourceEvent::switched("USB"), SourceEvent::ended(SourceEnd::failed));
}

TEST(AudioSourceContractTest, OnlyARevokedPermissionHasAKeyOfItsKind) {
    EXPECT_EQ(recorderStop(SourceEnd::permissionRevoked, SourceKind::microphone), "source.microphone_lost");
    EXPECT_EQ(recorderStop(SourceEnd::permissionRevoked, SourceKind::meetingAudio), "source.meeting_audio_lost");
    for (SourceKind kind : kAllSourceKinds) {
        // Leaves out permissionRevoked, whose key depends on the kind.
        for (SourceEnd end : {SourceEnd::deviceGone, SourceEnd::noInput, SourceEnd::failed}) {
            EXPECT_EQ(recorderStop(end, kind), "recorder.stop.input_ended");
        }
    }
}

TEST(ManualSourceTest, APlantedFailureIsThrownOnceAndFeedingNeedsAStart) {
    ManualSource source(SourceKind::microphone, "Hand-fed");
    std::vector<float> got;
    // Copies the samples, since the pointer is valid only during the call.
    const auto deliver = [&](const float* s, std::size_t n, double) { got.insert(got.end(), s, s + n); };
    // Not started yet, so 1 and 2 are dropped and must be absent from got at the end.
    source.feed({1, 2}, 16000);
    source.failNextStart = CaptureError::noInput();
    // The planted error is used up by this throw: the start is not counted, and the same call
    // succeeds below.
    EXPECT_THROW(source.start(deliver, {}), CaptureError);
    EXPECT_EQ(source.starts(), 0);
    EXPECT_FALSE(source.isRunning());
    source.start(deliver, {});
    EXPECT_EQ(source.starts(), 1);
    source.feed({3, 4}, 16000);
    source.stop();
    // Dropped as well, because the source is stopped; only 3 and 4 arrived while it ran.
    source.feed({5}, 16000);
    EXPECT_EQ(got, (std::vector<float>{3, 4}));
    EXPECT_EQ(source.starts(), 1);
}

}  // namespace
}  // namespace orvan
