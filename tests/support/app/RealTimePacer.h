#pragma once

#include <chrono>
#include <thread>

#include "base/async/Clock.h"

namespace orvan::testing {

// Moves a ManualClock on with real time, in steps of 10 ms, for as long as it lives: the local backend fixture
// answers in real time, and the app's own pacing (how often a streaming answer is reported) follows its clock.
class RealTimePacer {
public:
    explicit RealTimePacer(ManualClock& clock)
        : thread_([&clock](std::stop_token stop) {
              auto last = std::chrono::steady_clock::now();
              while (!stop.stop_requested()) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
                  const auto now = std::chrono::steady_clock::now();
                  clock.advance(std::chrono::duration_cast<Duration>(now - last));
                  last = now;
              }
          }) {}

private:
    std::jthread thread_;
};

}  // namespace orvan::testing
