/*
 * Answers what the desktop lets the app do by looking at what is present: an X display, its XTEST
 * extension, and the sources the sound server lists. The probe opens a new display connection for
 * each display question and closes it before returning. Audio questions wait briefly for the
 * shared AudioServer and then use the free functions below, which callers can also use directly
 * without waiting. Each method first asserts that blocking is allowed on the current thread.
 */
#include "os/permissions/Permissions.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "os/audio/AudioServer.h"
#include "os/x11/XcbAtoms.h"

namespace orvan {

std::string_view toString(MicrophoneStatus status) {
    switch (status) {
        case MicrophoneStatus::notDetermined: return "notDetermined";
        case MicrophoneStatus::restricted: return "restricted";
        case MicrophoneStatus::denied: return "denied";
        case MicrophoneStatus::authorized: return "authorized";
    }
    // Reached only by a value outside the enumerators. With no default case, compilers can warn
    // when a new enumerator is left out of the switch.
    return "notDetermined";
}

std::string_view toString(SystemAudioPermission permission) {
    switch (permission) {
        case SystemAudioPermission::unknown: return "unknown";
        case SystemAudioPermission::denied: return "denied";
        case SystemAudioPermission::granted: return "granted";
    }
    return "unknown";
}

PermissionsProbe::~PermissionsProbe() = default;

namespace {

// How long a question waits for the sound server's first picture.
constexpr auto kAudioWait = std::chrono::seconds(2);

class LinuxPermissionsProbe : public PermissionsProbe {
public:
    explicit LinuxPermissionsProbe(std::shared_ptr<AudioServer> audio) : audio_(std::move(audio)) {}

    bool accessibilityTrusted() override {
        assertBlockingAllowed("permissions probe: X display connection");
        if (std::getenv("DISPLAY") == nullptr) return false;
        xcb_connection_t* connection = connectDisplay(std::nullopt);
        if (connection == nullptr) return false;
        bool trusted = false;
        static constexpr char kName[] = "XTEST";
        // The protocol takes a length instead of a terminator, so the trailing zero is left out:
        // sizeof is 6, and 5 is sent.
        auto cookie = xcb_query_extension(connection, sizeof kName - 1, kName);
        // The reply is null when the query fails, which leaves the answer false. Otherwise it is
        // allocated by xcb and must be released with free.
        if (auto* reply = xcb_query_extension_reply(connection, cookie, nullptr)) {
            trusted = reply->present != 0;
            std::free(reply);
        }
        xcb_disconnect(connection);
        return trusted;
    }

    MicrophoneStatus microphone() override {
        assertBlockingAllowed("permissions probe: sound server");
        if (audio_ == nullptr) return MicrophoneStatus::notDetermined;
        // The wait is bounded at two seconds, and the status is read afterwards whether or not the
        // server became ready.
        audio_->waitReady(kAudioWait);
        return microphoneStatus(*audio_);
    }

    SystemAudioPermission systemAudio() override {
        assertBlockingAllowed("permissions probe: sound server");
        if (audio_ == nullptr) return SystemAudioPermission::unknown;
        audio_->waitReady(kAudioWait);
        return systemAudioPermission(*audio_);
    }

    bool screenCaptureGranted() override {
        assertBlockingAllowed("permissions probe: X display connection");
        if (std::getenv("DISPLAY") == nullptr) return false;
        xcb_connection_t* connection = connectDisplay(std::nullopt);
        if (connection == nullptr) return false;
        // Being able to connect is the whole test, so the connection is closed unused.
        xcb_disconnect(connection);
        return true;
    }

private:
    std::shared_ptr<AudioServer> audio_;
};

}  // namespace

MicrophoneStatus microphoneStatus(const AudioServer& server) {
    // One source that is not a monitor is enough. A machine listing only the monitor of its
    // speakers gives notDetermined.
    for (const AudioSourceInfo& source : server.sources()) {
        if (!source.monitor) return MicrophoneStatus::authorized;
    }
    return MicrophoneStatus::notDetermined;
}

SystemAudioPermission systemAudioPermission(const AudioServer& server) {
    return server.source(kDefaultMonitor) ? SystemAudioPermission::granted : SystemAudioPermission::unknown;
}

// A null server is accepted: the audio answers are then notDetermined and unknown, while the
// display answers work as usual.
std::unique_ptr<PermissionsProbe> makeSystemPermissionsProbe(std::shared_ptr<AudioServer> audio) {
    return std::make_unique<LinuxPermissionsProbe>(std::move(audio));
}

}  // namespace orvan
