#pragma once

// The services the app reaches while no module serves them (a socket's default, before the module that serves it
// is made or after it went): each says once in the log what the person could not do at that moment
// ("<service>: asked for before its module was made or after it went").

#include <string>
#include <string_view>
#include <vector>

namespace orvan {

// The services named so far in the log, each once. Main loop only.
class ServiceGaps {
public:
    // Logs "<service>: asked for before its module was made or after it went" the first time `service` is named.
    void name(std::string_view service);
    // The services named so far, in the order they were first named.
    const std::vector<std::string>& named() const { return named_; }

private:
    std::vector<std::string> named_;
};

}  // namespace orvan
