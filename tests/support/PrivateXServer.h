#pragma once

// A private X server for one test: Xvfb picks a free display, writes its number to standard output, and is
// stopped with the helper. -noreset keeps the server from resetting when its last client disconnects (a
// reset refuses the connections made meanwhile).

#include <optional>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace orvan::testing {

class PrivateXServer {
public:
    // Whether Xvfb can be started at all (scripts/setup installs it).
    static bool available() { return ChildProcess::onPath("Xvfb"); }

    // `screen`: width x height x depth.
    explicit PrivateXServer(const std::string& screen = "640x480x24") {
        server_.emplace(std::vector<std::string>{"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-noreset", "-screen",
                                                 "0", screen});
        if (auto number = server_->readLine()) display_ = ":" + *number;
    }

    // ":<n>", or empty when the server did not start.
    const std::string& display() const { return display_; }
    // Ends the server now (its clients see the connection break).
    void stop() { server_.reset(); }

private:
    std::optional<ChildProcess> server_;
    std::string display_;
};

}  // namespace orvan::testing
