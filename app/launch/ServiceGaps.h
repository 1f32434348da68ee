#pragma once

// The services the app reaches before the module that serves them is plugged in (a socket's default): each says
// once in the log what the person cannot do at that moment ("<service>: not available yet").

#include <string>
#include <string_view>
#include <vector>

namespace orvan {

// The services named so far in the log, each once. Main loop only.
class ServiceGaps {
public:
    // Logs "<service>: not available yet" the first time `service` is named.
    void name(std::string_view service);
    // The services named so far, in the order they were first named.
    const std::vector<std::string>& named() const { return named_; }

private:
    std::vector<std::string> named_;
};

}  // namespace orvan
