#pragma once

// The microphone: one source of the sound server, recorded in 32-bit float at the source's own rate, channel 0
// handed on. While it runs it follows its input: when the chosen source goes away or the default source
// changes it moves to the right source by itself, and it reports a switch, a lost device or a withdrawn
// permission as source events. Linux gates no program's microphone: access counts as granted unless the
// owner's `authorized` says otherwise.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/async/RunLoop.h"
#include "base/async/Task.h"
#include "os/audio/AudioServer.h"
#include "recordings/capture/AudioSource.h"
#include "recordings/capture/CoreAudioDevices.h"

namespace orvan {

class MicrophoneSource final : public AudioSource {
public:
    struct Options {
        AudioServer& server;
        RunLoop& main;                             // events, follows and rate changes run here
        std::optional<AudioDeviceID> device = {};  // none: follow the default source
        std::function<bool()> authorized = [] { return true; };
    };

    explicit MicrophoneSource(Options options);
    // stop()
    ~MicrophoneSource() override;

    // Asking for access: there is no prompt on Linux, so the answer is whether access is there.
    static Task<bool> request();
    static bool authorized();

    const std::optional<AudioDeviceID>& preferredDevice() const;

    SourceKind kind() const override { return SourceKind::microphone; }
    // The open device's name; else the preferred device's; else the default source's; else "Microphone".
    std::string name() const override;
    // Throws CaptureError: permissionDenied(microphone), noInput, or coreAudio with "create the microphone's IO
    // proc" or "start the microphone" and the server's status.
    void start(SourceDeliver deliver, SourceEventHandler event) override;
    void stop() override;

    // The device whose input was last opened (it keeps its value after the input closes).
    const std::optional<AudioDeviceID>& device() const;
    bool hasInput() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace orvan
