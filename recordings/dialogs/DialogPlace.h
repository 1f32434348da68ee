#pragma once

// Where a recording dialog leads in its window: closing its overlay, the recordings home list, a recording's
// page, the delete-from-this-computer confirmation. A way left unset leads nowhere.

#include <functional>

#include "base/UUID.h"

namespace orvan {

struct DialogPlace {
    std::function<void()> closeOverlay;
    std::function<void()> showHome;               // the recordings home list
    std::function<void(UUID)> openRecording;      // the recording's page on the transcript tab
    std::function<void(UUID)> confirmDeleteHere;  // the delete-from-this-computer confirmation
};

}  // namespace orvan
