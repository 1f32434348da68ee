#pragma once

// Known speech for tests: espeak-ng says a sentence, and the result comes back as 16 kHz mono signed 16-bit
// samples (espeak-ng speaks at its own rate; the samples are converted with linear interpolation).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvan::testing {

// nullopt when espeak-ng is not installed or fails.
std::optional<std::vector<std::int16_t>> spokenSentence(const std::string& sentence, int wordsPerMinute = 140);

// Mono 16-bit PCM of any rate, converted to 16 kHz.
std::vector<std::int16_t> resampledTo16k(const std::vector<std::int16_t>& samples, int rate);

}  // namespace orvan::testing
