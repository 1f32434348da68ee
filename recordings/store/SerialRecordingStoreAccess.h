#pragma once

// RecordingStoreAccess over a queue of its own: bodies run one at a time, in the order they were handed over,
// off the caller's thread (not always the same thread: it ends when the store rests).

#include <memory>

#include "base/async/SerialQueue.h"
#include "recordings/store/RecordingStoreAccess.h"

namespace orvan {

class SerialRecordingStoreAccess final : public RecordingStoreAccess {
public:
    explicit SerialRecordingStoreAccess(std::shared_ptr<RecordingStore> store);

    const std::shared_ptr<RecordingStore>& store() const { return store_; }
    std::shared_ptr<const RecordingManifest> settledManifest(const UUID& recording) const override;

protected:
    Task<void> run(std::function<void(RecordingStore&)> body) override;

private:
    std::shared_ptr<RecordingStore> store_;
    std::shared_ptr<SerialQueue> queue_;
    PendingWork pending_;
};

}  // namespace orvan
