#include "recordings/store/SerialRecordingStoreAccess.h"

#include "base/async/Continuation.h"
#include "recordings/store/RecordingStore.h"

namespace orvan {

namespace {

Task<void> runOn(std::shared_ptr<SerialQueue> queue, std::shared_ptr<RecordingStore> store,
                 std::function<void(RecordingStore&)> body, PendingWork::Ticket ticket) {
    co_await withContinuation<void>([&](Continuation<void> done) {
        queue->post([done, store, body = std::move(body), ticket = std::move(ticket)]() mutable {
            // Given back before the caller resumes, so that it finds the store settled.
            try {
                body(*store);
                ticket.done();
                done.resume();
            } catch (...) {
                ticket.done();
                done.resumeThrowing(std::current_exception());
            }
        });
    });
}

}  // namespace

// The store is busy in bursts (the start's reads, a recording's ranges) and then rests for hours: its thread ends 2 s
// after the last body and comes back with the next, so that it is not one of the threads the app keeps at rest.
SerialRecordingStoreAccess::SerialRecordingStoreAccess(std::shared_ptr<RecordingStore> store)
    : store_(std::move(store)), queue_(std::make_shared<SerialQueue>(std::chrono::seconds(2), systemClock())) {}

Task<void> SerialRecordingStoreAccess::run(std::function<void(RecordingStore&)> body) {
    return runOn(queue_, store_, std::move(body), pending_.take());
}

std::shared_ptr<const RecordingManifest> SerialRecordingStoreAccess::settledManifest(const UUID& recording) const {
    if (!pending_.none()) return nullptr;
    return store_->lastStored(recording);
}

}  // namespace orvan
