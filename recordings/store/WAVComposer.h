#pragma once

// One recording as a RIFF/WAVE file of 16-bit mono PCM at 16,000 Hz, never built whole: any byte span of the
// virtual file comes on request, the header from the sample count, audio from the stored ranges (read through
// a callback, the last range kept) and zeros for gaps and whatever no range covers. bytes() may be called from
// any thread at once.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/Bytes.h"
#include "recordings/store/RecordingManifest.h"

namespace orvan {

class WAVComposer {
public:
    static constexpr std::int64_t headerLength = 44;
    static constexpr std::int64_t sampleRate = 16000;

    struct Part {
        std::int64_t start = 0;
        std::int64_t end = 0;
        std::optional<AudioRange> range;  // absent for a gap
    };

    using Read = std::function<Bytes(const AudioRange&)>;

    WAVComposer(const RecordingManifest& manifest, Read read);

    std::int64_t totalSamples() const { return totalSamples_; }
    std::int64_t contentLength() const { return 2 * totalSamples_ + headerLength; }
    double duration() const { return double(totalSamples_) / double(sampleRate); }

    static Bytes header(std::int64_t samples);
    // At most `length` bytes from `offset`, none past contentLength; the read callback's error passes through.
    // A negative offset reads as 0.
    Bytes bytes(std::int64_t offset, std::int64_t length) const;
    void bytesInto(std::int64_t offset, std::int64_t length, Bytes& out) const;

private:
    std::shared_ptr<const Bytes> rangeBytes(const AudioRange& range) const;

    std::vector<Part> parts_;
    std::int64_t totalSamples_;
    bool endsInOrder_ = true;  // as the store writes them: a binary search finds a sample's part
    Read read_;
    mutable std::mutex lock_;
    mutable std::optional<std::pair<UUID, std::shared_ptr<const Bytes>>> cached_;
};

}  // namespace orvan
