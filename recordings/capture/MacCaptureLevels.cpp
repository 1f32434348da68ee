// The input level scale, the level table the mix pass fills, and the telemetry window of the storage queue.

#include <cmath>

#include "recordings/capture/MacCaptureLanes.h"

namespace orvan {

namespace {

constexpr double kFloorRMS = 0.00001;

// Squares taken in 32-bit floats and added in 64 bits; samples that are not finite add nothing.
double energyOf(std::span<const float> samples) {
    double sum = 0;
    for (const float x : samples) {
        if (std::isfinite(x)) sum += static_cast<double>(x * x);
    }
    return sum;
}

}  // namespace

double MacCapture::level(double rms) {
    const double r = rms > kFloorRMS ? rms : kFloorRMS;
    const double v = std::min((20 * std::log10(r) + 60) / 60, 1.0);
    return v < 0 ? 0 : v;
}

double MacCapture::level(std::span<const float> samples) {
    if (samples.empty()) return 0;
    return level(std::sqrt(energyOf(samples) / static_cast<double>(samples.size())));
}

void MacCapture::telemetryStep(std::span<const float> block) {
    Storage& s = *storage_;
    const double now = uptime();
    Storage::TelemetryWindow window =
        s.telemetryWindow.value_or(Storage::TelemetryWindow{0, 0, now - telemetrySeconds});
    window.energy += energyOf(block);
    window.frames += static_cast<std::int64_t>(block.size());
    // A nanosecond of slack: uptimes are large, so now − (now − 0.1) can come out a hair under 0.1.
    if (now - window.sent >= telemetrySeconds - 1e-9 && window.frames > 0) {
        Telemetry report{
            .seconds = static_cast<double>(s.capturedSamples) / sampleRate,
            .level = level(std::sqrt(window.energy / static_cast<double>(window.frames))),
            .sources = levels_->copy(),
        };
        s.telemetryWindow = Storage::TelemetryWindow{0, 0, now};
        post([id = *s.recordingID, report = std::move(report)](MacCapture& e) {
            if (e.onTelemetry) e.onTelemetry(id, report);
        });
    } else {
        s.telemetryWindow = window;
    }
}

}  // namespace orvan
