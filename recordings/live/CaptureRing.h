#pragma once

// The bounded hand-off between audio callbacks and the storage work: producers copy float samples in without
// waiting for the consumer; when the ring is full the newest samples are dropped and the loss is remembered
// at its place in the stream, so that the drain yields audio and losses in the order they happened. The
// storage is allocated once and a write that fits allocates nothing.
//
// Writes that fit take no lock: each claims its span of the stream with an atomic reservation, copies into
// it and publishes it in claim order (waiting only for an earlier writer's copy, never for the consumer); the
// consumer takes only published samples. Positions count samples since the ring was made. A write that
// drops samples takes the loss lock for its reservation and its loss entry, so that a loss is recorded before
// any sample after it can be published; the consumer takes that lock only while a loss is pending.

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

    // Copies what fits; returns how many samples were dropped (0 when all fitted). Any number of threads may
    // write at once.
    std::size_t write(std::span<const float> samples);
    std::size_t write(const std::vector<float>& samples) { return write(std::span<const float>(samples)); }

    // Takes up to `max` published samples with the losses that fall among them. One consumer at a time.
    std::vector<Chunk> drain(std::size_t max);

    std::size_t capacity() const noexcept { return capacity_; }
    // Samples written and not yet drained (a write still copying counts once it has published).
    std::size_t held() const;
    std::int64_t lostFrames() const noexcept { return lostFrames_.load(std::memory_order_relaxed); }

private:
    struct Loss {
        std::uint64_t position;  // dropped right after the stream's first `position` samples
        std::int64_t frames;
    };

    // Claims up to samples.size() positions; returns the first claimed position and sets `accepted`.
    std::uint64_t reserve(std::size_t wanted, std::size_t& accepted);
    std::uint64_t reserveDropping(std::size_t wanted, std::size_t& accepted);
    void copyIn(std::uint64_t at, std::span<const float> samples);
    void publish(std::uint64_t from, std::uint64_t to);

    std::size_t capacity_;
    std::vector<float> storage_;
    // Each on a line of its own: writers meet on the reservation and the publication, the consumer moves
    // `consumed_` alone.
    alignas(64) std::atomic<std::uint64_t> reserved_{0};
    alignas(64) std::atomic<std::uint64_t> published_{0};
    alignas(64) std::atomic<std::uint64_t> consumed_{0};
    alignas(64) std::atomic<std::size_t> lossWork_{0};  // pending entries, plus a dropping write under way
    std::atomic<std::int64_t> lostFrames_{0};
    std::mutex lossLock_;        // guards pending_ and writes to lossWork_
    std::vector<Loss> pending_;  // ordered by position, none equal
};

}  // namespace orvan
