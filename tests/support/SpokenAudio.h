#pragma once

// Known speech for tests: espeak-ng says a sentence, and the result comes back as 16 kHz mono signed 16-bit
// samples (espeak-ng speaks at its own rate; the samples are converted with linear interpolation).

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvan::testing {

// A sentence the recognizer is made to hear word for word, and the grammar of just that sentence.
inline constexpr const char* kFoxWords = "the quick brown fox jumps over the lazy dog";
inline constexpr const char* kFoxGrammar =
    "#JSGF V1.0;\ngrammar words;\npublic <words> = the quick brown fox jumps over the lazy dog ;\n";

// The words of a text, split at white space.
std::set<std::string> wordsOf(const std::string& text);

// nullopt when espeak-ng is not installed or fails.
std::optional<std::vector<std::int16_t>> spokenSentence(const std::string& sentence, int wordsPerMinute = 140);

// Mono 16-bit PCM of any rate, converted to 16 kHz.
std::vector<std::int16_t> resampledTo16k(const std::vector<std::int16_t>& samples, int rate);

}  // namespace orvan::testing
