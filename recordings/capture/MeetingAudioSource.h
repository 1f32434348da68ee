#pragma once

// Meeting audio: what the desktop plays, recorded from the monitor of the default sink ("@DEFAULT_MONITOR@") in
// 32-bit float at the monitor's own rate, every channel averaged into one. It is rebuilt when the default sink
// changes or its monitor goes away, corrects the rate when audio arrives at another than the one reported,
// and watches the system-audio permission while it runs. Linux has no tap that leaves a program out: the app's
// own sound is recorded too, so the app plays nothing while it records.

#include <functional>
#include <memory>
#include <string>

#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "os/audio/AudioServer.h"
#include "os/permissions/Permissions.h"
#include "recordings/capture/AudioSource.h"

namespace orvan {

class MeetingAudioSource final : public AudioSource {
public:
    struct Options {
        AudioServer& server;
        RunLoop& main;  // events, rebuilds and the permission watch run here (on its clock)
        // The system-audio permission; absent: the answer the sound server gives.
        std::function<SystemAudioPermission()> permission = {};
        // Seconds on a steady clock when a callback arrives, for the rate meter; absent: the monotonic clock.
        std::function<double()> arrival = {};
    };

    explicit MeetingAudioSource(Options options);
    // stop()
    ~MeetingAudioSource() override;

    SourceKind kind() const override { return SourceKind::meetingAudio; }
    std::string name() const override { return "Meeting audio"; }
    // Throws CaptureError: permissionDenied(meetingAudio); coreAudio "process object" (no server), "create the
    // IO proc", "start the aggregate device"; noInput (no default sink or monitor, an unusable format).
    void start(SourceDeliver deliver, SourceEventHandler event) override;
    void stop() override;

    // The monitor being recorded, empty when none.
    std::string monitor() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace orvan
