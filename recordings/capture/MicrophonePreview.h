#pragma once

// Whether the chosen microphone hears anything before a recording starts: a smoothed level (0 to 1 on a 60 dB
// scale), the input's rate and whether access is refused, for the new-recording sheet to show. It runs a source
// of its own outside the capture engine and stores nothing. Main loop only.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "base/Observable.h"
#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "base/async/Task.h"
#include "base/async/TaskScope.h"
#include "recordings/capture/AudioSource.h"
#include "recordings/capture/CoreAudioDevices.h"

namespace orvan {

namespace testing {
class MicrophonePreviewStage;
}

// The input level of samples: level = (20 log10(max(rms, 0.00001)) + 60) / 60, within 0 and 1.
double inputLevel(double rms);

// Sums the energy of delivered blocks and gives a level at most every 0.1 s. Thread-safe.
class PreviewMeter {
public:
    // Non-finite samples count as silence. `uptime` is in seconds.
    std::optional<double> add(const float* samples, std::size_t count, double uptime);

private:
    std::mutex lock_;
    double energy_ = 0;
    long frames_ = 0;
    double sent_ = 0;
};

class MicrophonePreview {
public:
    using MakeSource = std::function<std::unique_ptr<AudioSource>(const std::optional<AudioDeviceID>& device)>;

    MicrophonePreview(MakeSource makeSource, std::function<Task<bool>()> request, std::function<bool()> authorized,
                      RunLoop& main = RunLoop::main());
    ~MicrophonePreview();

    // Stops any running preview, then starts one on the device (none: the default input).
    void start(std::optional<AudioDeviceID> device);
    void restart(std::optional<AudioDeviceID> device) { start(std::move(device)); }
    // Stops the source; earlier work and level reports are dropped.
    void stop();
    bool isRunning() const { return source_ != nullptr; }

    const ObservableValue<double>& level() const { return level_; }
    const ObservableValue<std::optional<double>>& sampleRate() const { return sampleRate_; }
    const ObservableValue<bool>& denied() const { return denied_; }

private:
    friend class testing::MicrophonePreviewStage;

    Task<void> begin(std::optional<AudioDeviceID> device, long generation);
    void report(double level, double rate, long generation);

    MakeSource makeSource_;
    std::function<Task<bool>()> request_;
    std::function<bool()> authorized_;
    RunLoop& main_;
    ObservableValue<double> level_{0.0};
    ObservableValue<std::optional<double>> sampleRate_{std::nullopt};
    ObservableValue<bool> denied_{false};
    std::unique_ptr<AudioSource> source_;
    long generation_ = 0;
    std::shared_ptr<MicrophonePreview*> self_;  // reports from the source's thread reach the preview through it
    TaskScope tasks_{main_};                    // last: its tasks end first
};

}  // namespace orvan
