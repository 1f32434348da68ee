#include "recordings/live/CaptureRing.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace orvan {

namespace {

std::size_t capacityFor(double sampleRate, double seconds) {
    const double product = sampleRate * seconds;
    // 2^63 as a double: the first value that does not fit.
    if (!std::isfinite(product) || product >= 9223372036854775808.0 || product <= -9223372036854775808.0)
        throw std::invalid_argument("capture ring size out of range");
    const auto samples = static_cast<std::int64_t>(product);
    return static_cast<std::size_t>(std::max<std::int64_t>(samples, 1));
}

}  // namespace

CaptureRing::CaptureRing(double sampleRate, double seconds)
    : capacity_(capacityFor(sampleRate, seconds)), storage_(capacity_, 0.0F) {
    // The first loss after accepted samples appends one entry; there are never more entries than held
    // samples, so this reserve keeps every later write free of allocation.
    pending_.reserve(std::min<std::size_t>(capacity_, 4096));
}

std::size_t CaptureRing::write(std::span<const float> samples) {
    std::lock_guard lock(lock_);
    const std::size_t accepted = std::min(samples.size(), capacity_ - count_);
    const std::size_t at = (head_ + count_) % capacity_;
    const std::size_t first = std::min(accepted, capacity_ - at);
    std::copy_n(samples.data(), first, storage_.data() + at);
    std::copy_n(samples.data() + first, accepted - first, storage_.data());
    count_ += accepted;
    heldHint_.store(count_, std::memory_order_relaxed);
    const std::size_t dropped = samples.size() - accepted;
    if (dropped == 0) return 0;
    if (!pending_.empty() && pending_.back().offset == count_) {
        pending_.back().frames += static_cast<std::int64_t>(dropped);
    } else {
        pending_.push_back(Loss{count_, static_cast<std::int64_t>(dropped)});
    }
    lostFrames_.fetch_add(static_cast<std::int64_t>(dropped), std::memory_order_relaxed);
    return dropped;
}

std::vector<CaptureRing::Chunk> CaptureRing::drain(std::size_t max) {
    std::vector<float> audio;
    std::vector<Loss> due;
    // Allocated before the lock is taken, for what the ring held a moment ago: writers then rarely wait for the
    // allocator (only for samples that came in meanwhile).
    audio.reserve(std::min(max, heldHint_.load(std::memory_order_relaxed)));
    {
        std::lock_guard lock(lock_);
        const std::size_t take = std::min(max, count_);
        audio.reserve(take);  // nothing to do unless samples came in since the hint was read
        const std::size_t first = std::min(take, capacity_ - head_);
        audio.insert(audio.end(), storage_.data() + head_, storage_.data() + head_ + first);
        audio.insert(audio.end(), storage_.data(), storage_.data() + (take - first));
        head_ = (head_ + take) % capacity_;
        count_ -= take;
        heldHint_.store(count_, std::memory_order_relaxed);
        // Offsets only rise, so the due entries are a prefix (a loss before the first held sample never
        // exists: offsets are at least 1).
        const auto split =
            std::find_if(pending_.begin(), pending_.end(), [take](const Loss& loss) { return loss.offset > take; });
        due.assign(pending_.begin(), split);
        pending_.erase(pending_.begin(), split);
        for (Loss& loss : pending_) loss.offset -= take;
    }
    std::vector<Chunk> chunks;
    if (due.empty()) {
        if (!audio.empty()) chunks.push_back(Chunk::audio(std::move(audio)));
        return chunks;
    }
    std::size_t cursor = 0;
    for (const Loss& loss : due) {
        if (loss.offset > cursor)
            chunks.push_back(
                Chunk::audio(std::vector<float>(audio.begin() + static_cast<std::ptrdiff_t>(cursor),
                                                audio.begin() + static_cast<std::ptrdiff_t>(loss.offset))));
        chunks.push_back(Chunk::lost(loss.frames));
        cursor = loss.offset;
    }
    if (cursor < audio.size())
        chunks.push_back(
            Chunk::audio(std::vector<float>(audio.begin() + static_cast<std::ptrdiff_t>(cursor), audio.end())));
    return chunks;
}

std::size_t CaptureRing::held() const {
    std::lock_guard lock(lock_);
    return count_;
}

}  // namespace orvan
