#pragma once

#include <memory>
#include <string_view>

namespace orvan {

// Whether the app may use the microphone, in the order the system reports it.
enum class MicrophoneStatus { notDetermined, restricted, denied, authorized };

// Whether the app may record other programs' sound.
enum class SystemAudioPermission { unknown, denied, granted };

std::string_view toString(MicrophoneStatus status);
std::string_view toString(SystemAudioPermission permission);

// What the desktop really lets the app do, checked each time it is asked; nothing is assumed. Linux gates
// little per program: the answers come from what is there.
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

// A probe whose answers tests set.
class SimulatedPermissionsProbe : public PermissionsProbe {
public:
    bool trusted = false;
    MicrophoneStatus mic = MicrophoneStatus::notDetermined;
    SystemAudioPermission audio = SystemAudioPermission::unknown;
    bool screen = false;

    bool accessibilityTrusted() override { return trusted; }
    MicrophoneStatus microphone() override { return mic; }
    SystemAudioPermission systemAudio() override { return audio; }
    bool screenCaptureGranted() override { return screen; }
};

}  // namespace orvan
