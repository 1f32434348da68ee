#pragma once

// The words and buttons of the sheet that confirms stopping a job on the service or a chat turn, chosen by
// the stop's kind, title and whether the service still lets it be cancelled. No Qt.

#include <string>

#include "windows/activity/ActivityRecords.h"

namespace orvan {

struct StopConfirmationModel {
    std::string symbol;  // "stop", or "info.circle" for a job that can no longer be cancelled
    std::string title;   // Stop the research “Market scan”?
    std::string explanation;
    std::string keepLabel;     // "Keep running" / "Keep waiting"
    std::string actionLabel;   // "Stop research", "Stop" or "Hide"
    bool actionIsStop = true;  // a danger button on Return; false: the quiet Hide, no key

    static StopConfirmationModel of(const ActivityRecords::ServerStop& request);
    bool operator==(const StopConfirmationModel&) const = default;
};

}  // namespace orvan
