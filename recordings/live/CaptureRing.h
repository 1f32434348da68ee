#pragma once

// The bounded hand-off between audio callbacks and the storage work: producers copy float samples in without
// waiting for the consumer; when the ring is full the newest samples are dropped and the loss is remembered
// at its place in the stream, so that the drain yields audio and losses in the order they happened. One lock
// guards everything; the storage is allocated once and a write that fits allocates nothing.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <variant>
#include <vector>

namespace orvan {

class CaptureRing {
public:
    // A run of the stream, or a loss of that many samples at this place.
    struct Chunk {
        struct Lost {
            std::int64_t frames = 0;
            bool operator==(const Lost&) const = default;
        };
        std::variant<std::vector<float>, Lost> value;

        static Chunk audio(std::vector<float> samples) { return Chunk{std::move(samples)}; }
        static Chunk lost(std::int64_t frames) { return Chunk{Lost{frames}}; }
        bool isLost() const { return std::holds_alternative<Lost>(value); }
        const std::vector<float>& samples() const { return std::get<std::vector<float>>(value); }
        std::int64_t lostFrames() const { return std::get<Lost>(value).frames; }

        bool operator==(const Chunk&) const = default;
    };

    // capacity = sampleRate × seconds, truncated, at least 1. Throws std::invalid_argument when the product is
    // not finite or does not fit a 64-bit count.
    CaptureRing(double sampleRate, double seconds);
    CaptureRing(const CaptureRing&) = delete;
    CaptureRing& operator=(const CaptureRing&) = delete;

    // Copies what fits; returns how many samples were dropped (0 when all fitted).
    std::size_t write(std::span<const float> samples);
    std::size_t write(const std::vector<float>& samples) { return write(std::span<const float>(samples)); }

    // Takes up to `max` samples with the losses that fall among them.
    std::vector<Chunk> drain(std::size_t max);

    std::size_t capacity() const noexcept { return capacity_; }
    std::size_t held() const;
    std::int64_t lostFrames() const noexcept { return lostFrames_.load(std::memory_order_relaxed); }

private:
    struct Loss {
        std::size_t offset;  // dropped right after the first `offset` held samples
        std::int64_t frames;
    };

    std::size_t capacity_;
    std::vector<float> storage_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    std::vector<Loss> pending_;
    // Not fair and not recursive; held only while samples are copied and counters updated.
    mutable std::mutex lock_;
    std::atomic<std::int64_t> lostFrames_{0};
    std::atomic<std::size_t> heldHint_{0};  // count_ as last set, read without the lock
};

}  // namespace orvan
