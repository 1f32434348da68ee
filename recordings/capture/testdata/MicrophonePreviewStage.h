#pragma once

// Sets what a microphone preview publishes directly, for tests and snapshots that need a level or an input
// rate only a running source would report. Observers are told as by the preview's own reports. The app changes
// the preview through its operations only.

#include <optional>

#include "recordings/capture/MicrophonePreview.h"

namespace orvan::testing {

class MicrophonePreviewStage {
public:
    explicit MicrophonePreviewStage(MicrophonePreview& preview) : preview_(preview) {}

    MicrophonePreviewStage& level(double level) {
        preview_.level_.set(level);
        return *this;
    }
    MicrophonePreviewStage& sampleRate(std::optional<double> rate) {
        preview_.sampleRate_.set(rate);
        return *this;
    }

private:
    MicrophonePreview& preview_;
};

}  // namespace orvan::testing
