#pragma once

// RecordingsActivity: the recordings controller's local work as the Activity rows read it: the recorder, one
// ActivityRecording per recording kept on this computer, and the running import. Whether a recording's audio
// is all durable on the service is kept per recording between readings and worked out again only for the
// recordings that changed; the delivery facts are read only for a stopped recording with audio to send (the
// only ones whose upload row shows them). Main thread only.

#include "windows/activity/ActivitySources.h"
#include "windows/activity/UnsentAudio.h"

namespace orvan {

class RecordingsModel;

class RecordingsActivity {
public:
    // Fills the recorder, the recordings and the import of `work` from the controller's published state.
    void read(const RecordingsModel& model, ActivityLocalWork& work);

    const UnsentAudio& unsent() const noexcept { return unsent_; }

private:
    UnsentAudio unsent_;
};

}  // namespace orvan
