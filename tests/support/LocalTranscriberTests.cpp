// The local backend's recognizer over known speech: where its passages lie on the timeline.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/support/LocalTranscriber.h"
#include "tests/support/SpokenAudio.h"

namespace orvan::testing {
namespace {

// The same sentence three times, after silences of 1 s, 4 s and 9 s: the later an utterance, the further a
// time counted twice would run ahead of the audio.
TEST(LocalTranscriber, TimesPassagesWhereTheirSpeechLies) {
    const std::optional<std::vector<std::int16_t>> sentence = spokenSentence(kFoxWords);
    ASSERT_TRUE(sentence) << "espeak-ng is needed (scripts/setup installs it)";
    std::vector<std::int16_t> audio;
    std::vector<double> starts;
    for (int silence : {1, 4, 9}) {
        audio.insert(audio.end(), static_cast<std::size_t>(silence * LocalTranscriber::kSampleRate), 0);
        starts.push_back(static_cast<double>(audio.size()) / LocalTranscriber::kSampleRate);
        audio.insert(audio.end(), sentence->begin(), sentence->end());
    }
    audio.insert(audio.end(), LocalTranscriber::kSampleRate, 0);
    const double duration = static_cast<double>(audio.size()) / LocalTranscriber::kSampleRate;
    const double spoken = static_cast<double>(sentence->size()) / LocalTranscriber::kSampleRate;

    LocalTranscriber transcriber;
    transcriber.setGrammar(std::string(kFoxGrammar));
    // Fed in ranges of one second, as a recording's audio reaches the fixture.
    for (std::size_t at = 0; at < audio.size(); at += LocalTranscriber::kSampleRate) {
        const std::size_t end = std::min(audio.size(), at + LocalTranscriber::kSampleRate);
        transcriber.feed("r", std::vector<std::int16_t>(audio.begin() + static_cast<long>(at),
                                                        audio.begin() + static_cast<long>(end)));
    }
    transcriber.finish("r");
    ASSERT_TRUE(transcriber.waitUntilIdle(120));

    const LocalTranscriber::Heard heard = transcriber.heard("r");
    ASSERT_FALSE(heard.failure) << *heard.failure;
    ASSERT_EQ(heard.segments.size(), starts.size());
    EXPECT_LT(heard.segments.back().startSeconds, duration);
    EXPECT_LE(heard.segments.back().endSeconds, duration);
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const LocalTranscriber::Segment& segment = heard.segments[i];
        EXPECT_EQ(segment.text, kFoxWords) << i;
        EXPECT_NEAR(segment.startSeconds, starts[i], 0.5) << i;
        EXPECT_NEAR(segment.endSeconds, starts[i] + spoken, 0.5) << i;
    }
}

}  // namespace
}  // namespace orvan::testing
