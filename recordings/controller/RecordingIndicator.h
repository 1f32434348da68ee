#pragma once

// Whether a meeting is being captured on this computer now: one flag that the tray, the account pane, the
// activity list and the sidebar observe instead of the whole recordings controller. The controller keeps it in
// step with its active recording; a paused capture still counts. Main loop only.

#include <functional>
#include <optional>

#include "base/Observable.h"
#include "base/UUID.h"

namespace orvan {

class RecordingIndicator {
public:
    bool isRecording() const { return isRecording_.get(); }
    // Told only when the flag changes.
    [[nodiscard]] Observable::Subscription observe(std::function<void()> callback) {
        return isRecording_.observe(std::move(callback));
    }

    // In step with the controller's active recording: set only when it differs.
    void update(const std::optional<UUID>& activeID) { isRecording_.set(activeID.has_value()); }

private:
    ObservableValue<bool> isRecording_{false};
};

}  // namespace orvan
