#pragma once

// The settings as a recording's page reaches them: the settings window on its Actions pane, and the time saved
// by a recording's action. The settings' module is made after the recordings and plugs this in when it is
// made. Main thread only.

namespace orvan {

class RecordingsSettingsLinks {
public:
    virtual ~RecordingsSettingsLinks() = default;

    // Shows the settings window on the meeting actions.
    virtual void openActionsSettings() = 0;
    // Counts one recording's action in the time saved.
    virtual void recordTimeSaved() = 0;
};

}  // namespace orvan
