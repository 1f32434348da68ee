#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orvan {

// One framed server-sent event: the id of its last "id" line (when that held a 64-bit decimal integer), the
// value of its last "event" line ("message" when it had none), and its "data" lines joined with line feeds.
struct ServerEvent {
    std::optional<std::int64_t> id;
    std::string kind = "message";
    std::string data;

    bool operator==(const ServerEvent&) const = default;
};

}  // namespace orvan
