/*
 * Each answer comes from a fresh query to the server and nothing is kept between calls, so two
 * calls in a row can disagree when a device goes away. Callers therefore handle an absent result
 * every time.
 */
#include "recordings/capture/CoreAudioDevices.h"

#include "recordings/capture/AudioSource.h"

namespace orvan {

std::optional<AudioDeviceID> CoreAudioDevices::defaultInput() const { return server_.defaultSource(); }

std::optional<AudioDeviceID> CoreAudioDevices::defaultOutput() const { return server_.defaultSink(); }

std::optional<std::string> CoreAudioDevices::name(const AudioDeviceID& device) const {
    auto source = server_.source(device);
    // An empty description counts as no name, so a device that is present can give nullopt here
    // while uid() still answers for it.
    if (!source || source->description.empty()) return std::nullopt;
    return source->description;
}

std::optional<std::string> CoreAudioDevices::uid(const AudioDeviceID& device) const {
    auto source = server_.source(device);
    if (!source) return std::nullopt;
    return source->name;
}

std::vector<CoreAudioDevices::Input> CoreAudioDevices::inputs() const {
    std::vector<Input> inputs;
    for (const AudioSourceInfo& source : server_.sources()) {
        // Skipping empty descriptions matches name(), so every listed input has a label to show. A
        // skipped source can still be looked up through uid() and format().
        if (source.monitor || source.description.empty()) continue;
        inputs.push_back({source.name, source.description});
    }
    return inputs;
}

std::optional<AudioFormat> CoreAudioDevices::format(const AudioDeviceID& device) const {
    auto source = server_.source(device);
    // Written as a negation, the rate check would turn away a NaN as well as zero and negative
    // rates.
    if (!source || !(source->rate > 0) || source->channels < 1) return std::nullopt;
    return AudioFormat{source->rate, source->channels};
}

void CoreAudioDevices::ownProcessObject() const {
    if (!server_.connected()) throw CaptureError::coreAudio("process object", audioerror::connectionRefused);
}

}  // namespace orvan
