#include "recordings/store/RecordingStoreAccess.h"

#include "base/Error.h"
#include "recordings/store/RecordingStore.h"

namespace orvan {

Bytes RangeRead::take() {
    if (error) std::rethrow_exception(error);
    return std::move(audio);
}

Task<RangeRead> readRange(std::shared_ptr<RecordingStoreAccess> access, AudioRange range, UUID recording) {
    RangeRead read;
    try {
        read.audio = co_await access->perform<Bytes>(
            [range, recording](RecordingStore& store) { return store.audio(range, recording); });
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        read.error = std::current_exception();
    }
    co_return read;
}

}  // namespace orvan
