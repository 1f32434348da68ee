#include "recordings/live/CaptureRing.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <thread>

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

void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

CaptureRing::CaptureRing(double sampleRate, double seconds)
    : capacity_(capacityFor(sampleRate, seconds)), storage_(std::make_unique_for_overwrite<float[]>(capacity_)) {
    // A dropping write appends at most one entry and there are never more entries than held samples, so this
    // reserve keeps every later write free of allocation.
    pending_.reserve(std::min<std::size_t>(capacity_, 4096));
}

std::uint64_t CaptureRing::reserve(std::size_t wanted, std::size_t& accepted) {
    for (;;) {
        // `consumed_` first: everything it counts was reserved before, so the reservation read after it is
        // never behind it (it may be ahead by more than the capacity, if the drain moved on in between).
        const std::uint64_t consumed = consumed_.load(std::memory_order_acquire);
        std::uint64_t at = reserved_.load(std::memory_order_relaxed);
        // More than the capacity apart when the drain moved on between the two reads: read again.
        if (at - consumed > capacity_) continue;
        if (wanted > capacity_ - (at - consumed)) return reserveDropping(wanted, accepted);
        if (reserved_.compare_exchange_weak(at, at + wanted, std::memory_order_acq_rel, std::memory_order_relaxed)) {
            accepted = wanted;
            return at;
        }
    }
}

std::uint64_t CaptureRing::reserveDropping(std::size_t wanted, std::size_t& accepted) {
    std::lock_guard lock(lossLock_);
    // Seen by a drain that finds samples published after this reservation (they were reserved after it, with
    // an acquire that pairs with this reservation's release): it then waits for this entry on the lock.
    lossWork_.store(pending_.size() + 1, std::memory_order_relaxed);
    std::uint64_t at = 0;
    for (;;) {
        const std::uint64_t consumed = consumed_.load(std::memory_order_acquire);
        at = reserved_.load(std::memory_order_relaxed);
        if (at - consumed > capacity_) continue;
        accepted = std::min<std::size_t>(wanted, capacity_ - (at - consumed));
        if (reserved_.compare_exchange_weak(at, at + accepted, std::memory_order_acq_rel, std::memory_order_relaxed))
            break;
    }
    const std::size_t dropped = wanted - accepted;
    if (dropped > 0) {
        // Reservations made under this lock only rise, so a new loss is never before the last one; at the same
        // position nothing was accepted in between and the two are one loss.
        const std::uint64_t position = at + accepted;
        if (!pending_.empty() && pending_.back().position == position) {
            pending_.back().frames += static_cast<std::int64_t>(dropped);
        } else {
            pending_.push_back(Loss{position, static_cast<std::int64_t>(dropped)});
        }
        lostFrames_.fetch_add(static_cast<std::int64_t>(dropped), std::memory_order_relaxed);
    }
    lossWork_.store(pending_.size(), std::memory_order_release);
    return at;
}

void CaptureRing::copyIn(std::uint64_t at, std::span<const float> samples) {
    const std::size_t index = static_cast<std::size_t>(at % capacity_);
    const std::size_t first = std::min(samples.size(), capacity_ - index);
    std::copy_n(samples.data(), first, storage_.get() + index);
    std::copy_n(samples.data() + first, samples.size() - first, storage_.get());
}

void CaptureRing::publish(std::uint64_t from, std::uint64_t to) {
    if (from == to) return;
    // Spans are published in the order they were claimed: wait for the writer before this one to finish its
    // copy (a few hundred nanoseconds unless it was preempted, hence the yield).
    for (int turn = 0; published_.load(std::memory_order_acquire) != from; ++turn) {
        if (turn < 2048) {
            relax();
        } else {
            std::this_thread::yield();
        }
    }
    published_.store(to, std::memory_order_release);
}

std::size_t CaptureRing::write(std::span<const float> samples) {
    std::size_t accepted = 0;
    const std::uint64_t at = reserve(samples.size(), accepted);
    copyIn(at, samples.first(accepted));
    publish(at, at + accepted);
    return samples.size() - accepted;
}

std::vector<CaptureRing::Chunk> CaptureRing::drain(std::size_t max) {
    std::vector<Chunk> chunks;
    if (max == 0) return chunks;
    const std::uint64_t from = consumed_.load(std::memory_order_relaxed);  // written by the consumer only
    const std::uint64_t published = published_.load(std::memory_order_acquire);
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(max, published - from));
    const std::uint64_t to = from + take;
    std::vector<Loss> due;
    if (lossWork_.load(std::memory_order_acquire) != 0) {
        std::lock_guard lock(lossLock_);
        const auto split =
            std::find_if(pending_.begin(), pending_.end(), [to](const Loss& loss) { return loss.position > to; });
        due.assign(pending_.begin(), split);
        pending_.erase(pending_.begin(), split);
        lossWork_.store(pending_.size(), std::memory_order_relaxed);
    }
    if (take == 0 && due.empty()) return chunks;

    // Copied straight in, without first filling the vector with zeros.
    std::vector<float> audio;
    audio.reserve(take);
    const std::size_t index = static_cast<std::size_t>(from % capacity_);
    const std::size_t first = std::min(take, capacity_ - index);
    audio.insert(audio.end(), storage_.get() + index, storage_.get() + index + first);
    audio.insert(audio.end(), storage_.get(), storage_.get() + (take - first));
    // The copied room is free for writers from here on.
    consumed_.store(to, std::memory_order_release);

    if (due.empty()) {
        chunks.push_back(Chunk::audio(std::move(audio)));
        return chunks;
    }
    std::size_t cursor = 0;
    for (const Loss& loss : due) {
        // A loss found by a write that read the ring's room just before a drain freed it lies at the start of
        // this drain (offset 0); every other one lies among the samples taken.
        const auto offset = static_cast<std::size_t>(std::max(loss.position, from) - from);
        if (offset > cursor)
            chunks.push_back(Chunk::audio(std::vector<float>(audio.begin() + static_cast<std::ptrdiff_t>(cursor),
                                                             audio.begin() + static_cast<std::ptrdiff_t>(offset))));
        chunks.push_back(Chunk::lost(loss.frames));
        cursor = std::max(cursor, offset);
    }
    if (cursor < audio.size())
        chunks.push_back(
            Chunk::audio(std::vector<float>(audio.begin() + static_cast<std::ptrdiff_t>(cursor), audio.end())));
    return chunks;
}

std::size_t CaptureRing::held() const {
    const std::uint64_t consumed = consumed_.load(std::memory_order_acquire);
    return static_cast<std::size_t>(published_.load(std::memory_order_acquire) - consumed);
}

}  // namespace orvan
