#include "recordings/store/RecordingStoreAccess.h"

#include "base/Error.h"
#include "base/async/Attempt.h"
#include "recordings/store/RecordingStore.h"

namespace orvan {

Bytes RangeRead::take() {
    if (error) std::rethrow_exception(error);
    return std::move(audio);
}

namespace {

// Reads ranges [first, first + kBatch) in one store step; a step refused as a whole gives each range its error.
Task<RangeReadAhead::Batch> readBatch(std::shared_ptr<RecordingStoreAccess> access, std::vector<AudioRange> batch,
                                      std::size_t first, UUID recording) {
    const std::size_t count = batch.size();
    RangeReadAhead::Batch out;
    out.first = first;
    Attempt<std::vector<RangeRead>> read = co_await attemptUnlessCancelled(
        access->perform<std::vector<RangeRead>>([batch = std::move(batch), recording](RecordingStore& store) {
            std::vector<RangeRead> reads(batch.size());
            for (std::size_t k = 0; k < batch.size(); ++k) {
                try {  // a plain read on the store's queue, not a task: each range keeps its own failure
                    reads[k].audio = store.audio(batch[k], recording);
                } catch (...) {
                    reads[k].error = std::current_exception();
                }
            }
            return reads;
        }));
    // A batch that did not read at all fails each of its ranges with that failure.
    if (read.succeeded()) out.reads = std::move(*read.value);
    else out.reads.assign(count, RangeRead{{}, read.failure});
    co_return out;
}

}  // namespace

RangeReadAhead::~RangeReadAhead() { dropAhead(); }

void RangeReadAhead::dropAhead() {
    if (ahead_) ahead_->cancel();
    ahead_.reset();
}

Task<RangeRead> RangeReadAhead::take(std::size_t i) {
    const auto batchAt = [this](std::size_t first) {
        const std::size_t last = std::min(ranges_.size(), first + kBatch);
        return std::vector<AudioRange>(ranges_.begin() + static_cast<std::ptrdiff_t>(first),
                                       ranges_.begin() + static_cast<std::ptrdiff_t>(last));
    };
    const bool held = taken_ < held_.reads.size() && held_.first + taken_ == i;
    if (!held) {
        const bool readAhead = ahead_ && taken_ == held_.reads.size() && held_.first + held_.reads.size() == i;
        if (readAhead) {
            TaskHandle<Batch> ahead = *ahead_;
            held_ = co_await ahead.value();
            ahead_.reset();
        } else {
            // Out of turn, or nothing read yet: what is ahead is for other ranges.
            dropAhead();
            held_ = co_await readBatch(access_, batchAt(i), i, recording_);
        }
        taken_ = 0;
    }
    // The first range of a batch starts the read of the next one.
    if (taken_ == 0 && !ahead_) {
        const std::size_t next = held_.first + held_.reads.size();
        if (next < ranges_.size()) {
            if (Executor* executor = co_await currentExecutor())
                ahead_ = spawn(*executor, readBatch(access_, batchAt(next), next, recording_));
        }
    }
    co_return std::move(held_.reads[taken_++]);
}

}  // namespace orvan
