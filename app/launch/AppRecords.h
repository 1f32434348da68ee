#pragma once

// Small records that the app's interfaces (app/launch/LaunchServices.h) and their users pass between
// subsystems.

#include <optional>
#include <string>

namespace orvan {

// A recording as quitting, updates and sign-out read it.
struct RecordingFacts {
    std::string id;
    std::string title;
    bool captureStopped = true;
    double elapsedSeconds = 0;
    bool waitsToUpload = false;
    // Whether its delivery job finished; none without a delivery job.
    std::optional<bool> deliveryFinished;
};

// An action of the launcher as the app's links name it: its id and its alias.
struct LinkAction {
    std::string id;
    std::optional<std::string> alias;
};

}  // namespace orvan
