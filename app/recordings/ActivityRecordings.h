#pragma once

// This computer's recordings as the activity list reads their work: the recorder, each recording kept here and
// the running import as Activity rows read them, the three things a row does to them (take a recording out of
// the transcription queue, stop the import, transcribe again on the service), and a notice at each change of
// the recordings or of the running capture. Main thread only.

#include "base/UUID.h"
#include "base/async/Task.h"

namespace orvan {

class Observable;
struct ActivityLocalWork;

class ActivityRecordings {
public:
    virtual ~ActivityRecordings() = default;

    // Fills the recorder, the recordings and the import of `work`.
    virtual void readWork(ActivityLocalWork& work) const = 0;
    // Takes the recording out of the queue of recordings waiting to be transcribed; the work runs on after the
    // call.
    virtual void removeFromQueue(UUID recording) = 0;
    // Stops the running import of an audio file or of a video's sound.
    virtual void cancelImport() = 0;
    // Whether the account's list of recordings on the service is there to ask for a transcription again.
    virtual bool canRetryTranscription() const = 0;
    virtual Task<void> retryTranscription(UUID recording) = 0;
    // Told after the recordings or the running capture changed.
    virtual const Observable& changes() const = 0;
};

}  // namespace orvan
