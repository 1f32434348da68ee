#pragma once

// This computer's recordings as the activity list reads their work, read off the recordings controller: its
// published state through RecordingsActivity, its queue and its import, and the server library it holds for
// transcribing again. Main thread only.

#include <memory>

#include "app/recordings/ActivityRecordings.h"
#include "app/recordings/RecordingsActivity.h"
#include "base/async/TaskScope.h"

namespace orvan {

class RecordingsModel;
class RunLoop;

class ActivityRecordingsOfController final : public ActivityRecordings {
public:
    // `changes` (told at each change of the recordings or of the capture) outlives this; a removal from the
    // queue runs on `loop`, until this goes.
    ActivityRecordingsOfController(std::shared_ptr<RecordingsModel> controller, const Observable& changes,
                                   RunLoop& loop);
    ~ActivityRecordingsOfController() override;
    // Its work ends (the app winds down); what is asked of it later starts cancelled.
    void windDown();

    void readWork(ActivityLocalWork& work) const override;
    void removeFromQueue(UUID recording) override;
    void cancelImport() override;
    bool canRetryTranscription() const override;
    Task<void> retryTranscription(UUID recording) override;
    const Observable& changes() const override { return changes_; }

private:
    std::shared_ptr<RecordingsModel> controller_;
    const Observable& changes_;
    // What costs a walk over a recording's audio is kept per recording between readings.
    mutable RecordingsActivity reading_;
    TaskScope tasks_;  // last
};

}  // namespace orvan
