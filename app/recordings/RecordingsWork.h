#pragma once

// This computer's recordings as the activity list reads their work: the controller whose imports, uploads and
// transcriptions it lists (and cancels, retries or removes), and a notice at each change of the recordings or
// of the running capture. Main thread only.

namespace orvan {

class Observable;
class RecordingsModel;

class RecordingsWork {
public:
    virtual ~RecordingsWork() = default;

    virtual RecordingsModel& controller() = 0;
    virtual Observable& changes() = 0;
};

}  // namespace orvan
