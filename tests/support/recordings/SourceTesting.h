#pragma once

// A simulated sound server on a manual clock, and what a started source delivered and sent.

#include <vector>

#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "os/audio/SimulatedAudioServer.h"
#include "recordings/capture/AudioSource.h"

namespace orvan::testing {

struct SourceWorld {
    ManualClock clock;
    RunLoop loop{clock};
    SimulatedAudioServer server;
    std::vector<SourceEvent> events;
    std::vector<float> samples;
    std::vector<double> rates;

    void start(AudioSource& source) {
        source.start(
            [this](const float* s, std::size_t n, double rate) {
                samples.insert(samples.end(), s, s + n);
                rates.push_back(rate);
            },
            [this](const SourceEvent& e) { events.push_back(e); });
    }
};

}  // namespace orvan::testing
