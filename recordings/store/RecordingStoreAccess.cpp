#include "recordings/store/RecordingStoreAccess.h"

#include "base/Error.h"
#include "recordings/store/RecordingStore.h"

namespace orvan {

Bytes RangeRead::take() {
    if (error) std::rethrow_exception(error);
    return std::move(audio);
}

Task<RangeRead> RangeReadAhead::take(std::size_t i) {
    if (taken_ >= held_.size() || first_ + taken_ != i) co_await read(i);
    RangeRead read = std::move(held_[taken_++]);
    if (taken_ == held_.size()) {
        held_.clear();
        taken_ = 0;
    }
    co_return read;
}

Task<void> RangeReadAhead::readAfter(std::size_t i) {
    if (i + 1 < ranges_.size()) co_await read(i + 1);
}

Task<void> RangeReadAhead::read(std::size_t first) {
    const std::size_t last = std::min(ranges_.size(), first + kBatch);
    std::vector<AudioRange> batch(ranges_.begin() + static_cast<std::ptrdiff_t>(first),
                                  ranges_.begin() + static_cast<std::ptrdiff_t>(last));
    std::vector<RangeRead> reads;
    try {
        reads =
            co_await access_->perform<std::vector<RangeRead>>([batch, recording = recording_](RecordingStore& store) {
                std::vector<RangeRead> out(batch.size());
                for (std::size_t k = 0; k < batch.size(); ++k) {
                    try {
                        out[k].audio = store.audio(batch[k], recording);
                    } catch (...) {
                        out[k].error = std::current_exception();
                    }
                }
                return out;
            });
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        reads.assign(batch.size(), RangeRead{{}, std::current_exception()});
    }
    first_ = first;
    held_ = std::move(reads);
    taken_ = 0;
}

}  // namespace orvan
