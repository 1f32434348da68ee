#pragma once

// The small reads of the sound server that the capture sources and the recording screens need: the default
// input and output, a device's name, the devices that can record, and listeners. A device is a source of the
// server, named by its server name (a saved choice is that name). Every read is a look at the server's last
// reported picture: it never blocks, and a device that is not there gives an absent result or an empty list.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "os/audio/AudioServer.h"

namespace orvan {

using AudioDeviceID = std::string;

class CoreAudioDevices {
public:
    struct Input {
        AudioDeviceID id;
        std::string name;
        bool operator==(const Input&) const = default;
    };
    // One registered listener; its users call remove() before they drop it.
    using Listener = AudioListener;

    explicit CoreAudioDevices(AudioServer& server) : server_(server) {}

    // The default source, absent when the server names none.
    std::optional<AudioDeviceID> defaultInput() const;
    // The default sink (what the desktop plays on).
    std::optional<AudioDeviceID> defaultOutput() const;
    // What a person reads for the device.
    std::optional<std::string> name(const AudioDeviceID& device) const;
    // The device's stable name, when the device is there.
    std::optional<std::string> uid(const AudioDeviceID& device) const;
    // Every source that records a microphone or line (monitors of sinks left out), in the server's order.
    std::vector<Input> inputs() const;
    // The device's format when it can be recorded (a rate above 0 and at least one channel).
    std::optional<AudioFormat> format(const AudioDeviceID& device) const;
    bool isAlive(const AudioDeviceID& device) const { return server_.source(device).has_value(); }

    // The sound server the app records through: throws CaptureError::coreAudio with the step "process object"
    // when it cannot be reached.
    void ownProcessObject() const;

    // A listener for the property on `queue`; none when the server refuses it (a device that is not there).
    std::shared_ptr<Listener> listen(AudioProperty property, const AudioDeviceID& device, ExecutorRef queue,
                                     std::function<void()> handler) const {
        return server_.listen(property, device, std::move(queue), std::move(handler));
    }

    AudioServer& server() const { return server_; }

private:
    AudioServer& server_;
};

}  // namespace orvan
