#pragma once

#include <atomic>
#include <memory>
#include <string_view>

#include "base/async/BlockingGuard.h"

namespace orvan {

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
    // A capture source exists: authorized; none: restricted (there is nothing to allow).
    virtual MicrophoneStatus microphone() = 0;
    // A monitor source of the sound server exists: granted; none: denied; the server cannot be asked: unknown.
    virtual SystemAudioPermission systemAudio() = 0;
    // Reading other programs' windows for previews: any X display allows it; elsewhere false.
    virtual bool screenCaptureGranted() = 0;
};

// The probe of this session.
std::unique_ptr<PermissionsProbe> makeSystemPermissionsProbe();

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
