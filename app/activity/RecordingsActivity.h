#pragma once

// RecordingsActivity: the recordings controller's local work as the Activity rows read it: the recorder, one
// ActivityRecording per recording kept on this computer, and the running import. Main thread only.

#include "windows/activity/ActivitySources.h"

namespace orvan {

class RecordingsModel;

class RecordingsActivity {
public:
    // Fills the recorder, the recordings and the import of `work` from the controller's published state.
    void read(const RecordingsModel& model, ActivityLocalWork& work);
};

}  // namespace orvan
