#pragma once

#include <atomic>
#include <memory>
#include <string_view>

#include "base/async/BlockingGuard.h"

namespace orvan {

class AudioServer;

// Whether the app may use the microphone, in the order the system reports it.
enum class MicrophoneStatus { notDetermined, restricted, denied, authorized };

// Whether the app may record other programs' sound.
enum class SystemAudioPermission { unknown, denied, granted };

std::string_view toString(MicrophoneStatus status);
std::string_view toString(SystemAudioPermission permission);

// What the desktop really lets the app do, checked each time it is asked; nothing is assumed. Linux gates
// little per program: the answers come from what is there. Each answer connects to the display or runs a
// program: callers offload them (they refuse to run on a loop's thread).
class PermissionsProbe {
public:
    virtual ~PermissionsProbe();

    // Reading the selection and typing into other programs: an X display that accepts synthetic input
    // (XTEST). A Wayland session without it answers false.
    virtual bool accessibilityTrusted() = 0;
    // The sound server has an input: authorized; otherwise not determined (Linux has no gate to deny it).
    virtual MicrophoneStatus microphone() = 0;
    // The default sink has a monitor to record: granted; otherwise unknown (never denied).
    virtual SystemAudioPermission systemAudio() = 0;
    // Reading other programs' windows for previews: any X display allows it; elsewhere false.
    virtual bool screenCaptureGranted() = 0;
};

// The answers from what the sound server reports now (never blocks): an input (not a sink's monitor) makes the
// microphone authorized, else not determined; a monitor of the default sink makes system audio granted, else
// unknown. Neither is ever denied: Linux gates neither.
MicrophoneStatus microphoneStatus(const AudioServer& server);
SystemAudioPermission systemAudioPermission(const AudioServer& server);

// The probe of this session; the audio answers come from `audio`, once it has connected (it waits a moment).
std::unique_ptr<PermissionsProbe> makeSystemPermissionsProbe(std::shared_ptr<AudioServer> audio);

// A probe whose answers tests set (read from any thread). It refuses a loop's thread as the real one does.
class SimulatedPermissionsProbe : public PermissionsProbe {
public:
    std::atomic<bool> trusted = false;
    std::atomic<MicrophoneStatus> mic = MicrophoneStatus::notDetermined;
    std::atomic<SystemAudioPermission> audio = SystemAudioPermission::unknown;
    std::atomic<bool> screen = false;

    bool accessibilityTrusted() override { return answer(trusted); }
    MicrophoneStatus microphone() override { return answer(mic); }
    SystemAudioPermission systemAudio() override { return answer(audio); }
    bool screenCaptureGranted() override { return answer(screen); }

private:
    template <class T>
    static T answer(const std::atomic<T>& value) {
        assertBlockingAllowed("permissions probe");
        return value;
    }
};

}  // namespace orvan
