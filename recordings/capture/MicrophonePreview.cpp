/*
 * Shows the live level of a chosen microphone without keeping the audio. start() asks for
 * permission in a task, then opens a source whose callback measures loudness where the source
 * delivers and posts it to the main loop, where report() smooths and publishes it. A generation
 * number, raised by each stop, makes answers from an earlier start fall away.
 */
#include "recordings/capture/MicrophonePreview.h"

#include <algorithm>
#include <cmath>

namespace orvan {

double inputLevel(double rms) {
    // Maps -60 dB to 0 and 0 dB to 1: an rms of 0.1 is -20 dB and gives 0.67. The floor keeps
    // log10 finite for silence.
    const double level = (20 * std::log10(std::max(rms, 0.00001)) + 60) / 60;
    return std::clamp(level, 0.0, 1.0);
}

std::optional<double> PreviewMeter::add(const float* samples, std::size_t count, double uptime) {
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const float square = samples[i] * samples[i];
        // A NaN or overflowing square adds no energy, since one would spoil the whole sum, but its
        // sample still counts as a frame.
        if (std::isfinite(square)) sum += static_cast<double>(square);
    }
    std::lock_guard guard(lock_);
    energy_ += sum;
    frames_ += static_cast<long>(count);
    // Within 0.1 s of the last level the energy is kept, and the next call adds to it.
    if (uptime - sent_ < 0.1 || frames_ < 1) return std::nullopt;
    const double rms = std::sqrt(energy_ / static_cast<double>(frames_));
    energy_ = 0;
    frames_ = 0;
    sent_ = uptime;
    return inputLevel(rms);
}

MicrophonePreview::MicrophonePreview(MakeSource makeSource, std::function<Task<bool>()> request,
                                     std::function<bool()> authorized, RunLoop& main)
    : makeSource_(std::move(makeSource)),
      request_(std::move(request)),
      authorized_(std::move(authorized)),
      main_(main),
      self_(std::make_shared<MicrophonePreview*>(this)) {}

MicrophonePreview::~MicrophonePreview() {
    *self_ = nullptr;
    tasks_.close();
    // The source goes with the preview; a source stops itself when it is released.
    source_.reset();
}

void MicrophonePreview::stop() {
    ++generation_;
    if (source_) {
        source_->stop();
        source_.reset();
    }
}

void MicrophonePreview::start(std::optional<AudioDeviceID> device) {
    stop();
    tasks_.spawn(begin(std::move(device), generation_));
}

Task<void> MicrophonePreview::begin(std::optional<AudioDeviceID> device, long generation) {
    const bool granted = co_await request_();
    // stop() or a newer start may have run during the wait.
    if (generation_ != generation) co_return;
    if (!granted) {
        denied_.set(true);
        co_return;
    }
    std::unique_ptr<AudioSource> source = makeSource_(device);
    auto meter = std::make_shared<PreviewMeter>();
    std::weak_ptr<MicrophonePreview*> weak = self_;
    RunLoop* main = &main_;
    Clock* clock = &main_.clock();
    try {
        source->start(
            [meter, weak, main, clock, generation](const float* samples, std::size_t count, double rate) {
                const double uptime = std::chrono::duration<double>(clock->continuousNow().time_since_epoch()).count();
                auto level = meter->add(samples, count, uptime);
                if (!level) return;
                main->post([weak, level = *level, rate, generation] {
                    auto self = weak.lock();
                    if (self && *self != nullptr) (*self)->report(level, rate, generation);
                });
            },
            [](const SourceEvent&) {});
    } catch (const CaptureError&) {
        denied_.set(!authorized_());
        co_return;
    }
    source_ = std::move(source);
    denied_.set(false);
}

void MicrophonePreview::report(double level, double rate, long generation) {
    if (generation_ != generation) return;
    if (sampleRate_.get() != rate) sampleRate_.set(rate);
    // From 0, a steady input of 1 gives 0.3, then 0.51.
    level_.set(level_.get() * 0.7 + level * 0.3);
}

}  // namespace orvan
