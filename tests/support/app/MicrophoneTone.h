#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include "os/audio/SimulatedAudioServer.h"

namespace orvan::testing {

// Feeds the simulated microphone a tone, a tenth of a second at a time, for as long as it lives.
class MicrophoneTone {
public:
    explicit MicrophoneTone(SimulatedAudioServer& audio)
        : thread_([&audio](std::stop_token stop) {
              std::vector<float> piece(4800);
              std::int64_t at = 0;
              while (!stop.stop_requested()) {
                  for (float& sample : piece) sample = 0.3f * float(std::sin(2 * M_PI * 440 * double(at++) / 48000));
                  audio.feed("microphone", piece);
                  std::this_thread::sleep_for(std::chrono::milliseconds(100));
              }
          }) {}

private:
    std::jthread thread_;
};

}  // namespace orvan::testing
