#pragma once

// The sealed journal of each recording's translation request: "translations/<ID>.sealed" in the identity
// folder of a recording store, holding one TranslationSaved or "null". Every read and write of every journal
// runs on one process-wide serial queue ("orvan.recordings.translation-persistence"), one at a time and in
// the order submitted, so a read after a write sees it. Each queued item holds the store until it has run.

#include <memory>
#include <optional>

#include "base/UUID.h"
#include "base/async/Task.h"
#include "recordings/library/TranslationRecords.h"

namespace orvan {

class RecordingStore;

class TranslationJournal {
public:
    explicit TranslationJournal(std::shared_ptr<RecordingStore> store);

    const std::shared_ptr<RecordingStore>& store() const { return store_; }

    // The recording's record; none without a file or for "null". The file's read, sealing or decoding error
    // as it is; RecordingError::unauthorized for a record of another identity or recording.
    Task<std::optional<TranslationSaved>> load(UUID recording) const;
    // Writes the record; RecordingError::unauthorized (nothing written) for another identity.
    Task<void> save(TranslationSaved saved) const;
    // Writes "null" for the recording.
    Task<void> clear(UUID recording) const;

private:
    std::shared_ptr<RecordingStore> store_;
};

}  // namespace orvan
