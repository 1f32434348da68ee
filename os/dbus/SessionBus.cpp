/*
 * Finds the session bus address from two environment variables, with the explicit address taking
 * precedence over the socket in the runtime folder.
 */
#include "os/dbus/SessionBus.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "base/Encoding.h"
#include "base/Text.h"

namespace orvan {

std::optional<std::string> sessionBusAddress() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address != nullptr && *address != '\0') {
        // The whole text is searched because an address may list several alternatives. A match
        // ends the lookup without trying the runtime folder.
        if (std::string_view(address).find("autolaunch:") != std::string_view::npos) return std::nullopt;
        return std::string(address);
    }
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0') {
        std::error_code error;
        const auto socket = std::filesystem::path(runtime) / "bus";
        // With the error code, a path that cannot be examined counts as absent and does not throw.
        if (std::filesystem::exists(socket, error)) {
            // Address values escape everything but a few safe characters.
            std::string escaped;
            for (const char c : socket.string()) {
                const bool safe = text::isASCIIAlphanumeric(c) || std::strchr("_-/.\\*", c);
                if (safe) {
                    escaped += c;
                } else {
                    // A space, for example, becomes %20; multi-byte characters are escaped byte by
                    // byte.
                    escaped += '%';
                    appendHexByte(escaped, static_cast<std::uint8_t>(c));
                }
            }
            return "unix:path=" + escaped;
        }
    }
    return std::nullopt;
}

}  // namespace orvan
