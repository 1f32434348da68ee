#include "os/permissions/Permissions.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "os/process/CommandOutput.h"

namespace orvan {

std::string_view toString(MicrophoneStatus status) {
    switch (status) {
        case MicrophoneStatus::notDetermined: return "notDetermined";
        case MicrophoneStatus::restricted: return "restricted";
        case MicrophoneStatus::denied: return "denied";
        case MicrophoneStatus::authorized: return "authorized";
    }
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

// The sound server's sources, one name per line ("alsa_input.usb-…", "alsa_output.pci-….monitor").
std::optional<std::string> soundSources() { return commandOutput({"pactl", "list", "short", "sources"}); }

class LinuxPermissionsProbe : public PermissionsProbe {
public:
    bool accessibilityTrusted() override {
        assertBlockingAllowed("permissions probe: X display connection");
        if (std::getenv("DISPLAY") == nullptr) return false;
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        bool trusted = false;
        if (!xcb_connection_has_error(connection)) {
            static constexpr char kName[] = "XTEST";
            auto cookie = xcb_query_extension(connection, sizeof kName - 1, kName);
            if (auto* reply = xcb_query_extension_reply(connection, cookie, nullptr)) {
                trusted = reply->present != 0;
                std::free(reply);
            }
        }
        xcb_disconnect(connection);
        return trusted;
    }

    MicrophoneStatus microphone() override {
        assertBlockingAllowed("permissions probe: sound sources");
        if (auto sources = soundSources()) {
            std::istringstream lines(*sources);
            for (std::string line; std::getline(lines, line);) {
                if (!line.empty() && line.find(".monitor") == std::string::npos) return MicrophoneStatus::authorized;
            }
            return MicrophoneStatus::restricted;
        }
        // No sound server to ask: the kernel's list of capture devices.
        std::ifstream pcm("/proc/asound/pcm");
        for (std::string line; std::getline(pcm, line);) {
            if (line.find("capture") != std::string::npos) return MicrophoneStatus::authorized;
        }
        return MicrophoneStatus::restricted;
    }

    SystemAudioPermission systemAudio() override {
        auto sources = soundSources();
        if (!sources) return SystemAudioPermission::unknown;
        return sources->find(".monitor") != std::string::npos ? SystemAudioPermission::granted
                                                              : SystemAudioPermission::denied;
    }

    bool screenCaptureGranted() override {
        assertBlockingAllowed("permissions probe: X display connection");
        if (std::getenv("DISPLAY") == nullptr) return false;
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        const bool ok = !xcb_connection_has_error(connection);
        xcb_disconnect(connection);
        return ok;
    }
};

}  // namespace

std::unique_ptr<PermissionsProbe> makeSystemPermissionsProbe() { return std::make_unique<LinuxPermissionsProbe>(); }

}  // namespace orvan
