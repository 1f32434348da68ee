/*
 * Serves byte spans of a WAV file that exists only as a sorted list of parts. The constructor
 * merges ranges and gaps into that list; bytesInto then copies from a generated header and walks
 * part by part, taking audio through rangeBytes and filling the rest with zeros. The parts do not
 * change after construction, so only the one-entry cache of range bytes needs the lock.
 */
#include "recordings/store/WAVComposer.h"

#include <algorithm>
#include <cstring>

namespace orvan {

namespace {

// Writes the lowest byte first whatever the host's byte order: 16000 is 0x3E80 and becomes 80 3E
// 00 00.
void put32(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}
void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}

}  // namespace

WAVComposer::WAVComposer(const RecordingManifest& manifest, Read read) : read_(std::move(read)) {
    for (const AudioRange& r : manifest.ranges) parts_.push_back(Part{r.startSample, r.endSample, r});
    for (const TimelineGap& g : manifest.gaps) parts_.push_back(Part{g.startSample, g.endSample, std::nullopt});
    // The stable sort keeps ranges ahead of gaps that start at the same sample, so there the audio
    // wins.
    std::stable_sort(parts_.begin(), parts_.end(), [](const Part& a, const Part& b) { return a.start < b.start; });
    totalSamples_ = manifest.totalSamples.value_or(manifest.endSample());
    // The binary search needs ends that never fall. A part 0 to 100 followed by one 10 to 50
    // breaks that, and lookups then scan from the first part.
    for (std::size_t i = 1; i < parts_.size(); ++i)
        if (parts_[i].end < parts_[i - 1].end) endsInOrder_ = false;
}

Bytes WAVComposer::header(std::int64_t samples) {
    // The size fields hold 32 bits, so a longer recording states the largest value and a negative
    // count gives 0.
    const std::int64_t d = std::clamp<std::int64_t>(2 * samples, 0, 0xFFFFFFFFll);
    const auto data = static_cast<std::uint32_t>(d);
    Bytes h(44);
    std::memcpy(h.data(), "RIFF", 4);
    put32(h.data() + 4, data + 36u);  // wraps modulo 2^32
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    put32(h.data() + 16, 16);
    put16(h.data() + 20, 1);
    put16(h.data() + 22, 1);
    put32(h.data() + 24, 16000);
    // The byte rate: 16000 samples of 2 bytes each.
    put32(h.data() + 28, 32000);
    put16(h.data() + 32, 2);
    put16(h.data() + 34, 16);
    std::memcpy(h.data() + 36, "data", 4);
    put32(h.data() + 40, data);
    return h;
}

std::shared_ptr<const Bytes> WAVComposer::rangeBytes(const AudioRange& range) const {
    {
        std::lock_guard guard(lock_);
        if (cached_ && cached_->first == range.id) return cached_->second;
    }
    // Read without the lock, so a slow read does not hold up other threads. Two threads may read
    // the same range at once, so the callback must bear concurrent calls. The shared pointer keeps
    // the bytes alive for one reader when another replaces the cache entry.
    auto bytes = std::make_shared<const Bytes>(read_(range));
    std::lock_guard guard(lock_);
    cached_ = std::make_pair(range.id, bytes);
    return bytes;
}

Bytes WAVComposer::bytes(std::int64_t offset, std::int64_t length) const {
    Bytes out;
    bytesInto(offset, length, out);
    return out;
}

void WAVComposer::bytesInto(std::int64_t offset, std::int64_t length, Bytes& out) const {
    out.clear();
    offset = std::max<std::int64_t>(offset, 0);
    const std::int64_t end = std::min(offset + std::max<std::int64_t>(length, 0), contentLength());
    if (offset >= end) return;
    out.reserve(std::size_t(end - offset));
    std::int64_t cursor = offset;
    if (cursor < headerLength) {
        const Bytes h = header(totalSamples_);
        const std::int64_t stop = std::min(end, headerLength);
        out.insert(out.end(), h.begin() + cursor, h.begin() + stop);
        cursor = stop;
    }
    while (cursor < end) {
        // Rounds down, so a span may begin in the middle of a sample: byte 45 belongs to sample 0,
        // and within becomes 1.
        const std::int64_t sample = (cursor - headerLength) / 2;
        // The first part, in start order, that holds the sample: parts follow one another, so search by end.
        auto it = endsInOrder_ ? std::upper_bound(parts_.begin(), parts_.end(), sample,
                                                  [](std::int64_t s, const Part& p) { return s < p.end; })
                               : parts_.begin();
        while (it != parts_.end() && !(it->start <= sample && sample < it->end)) ++it;
        if (it == parts_.end() || !(it->start <= sample)) {
            out.resize(out.size() + std::size_t(end - cursor), 0);
            return;
        }
        const std::int64_t partEnd = 2 * it->end + headerLength;
        const std::int64_t stop = std::min(partEnd, end);
        const std::int64_t count = stop - cursor;
        const std::int64_t within = (cursor - headerLength) - 2 * it->start;
        if (!it->range) {
            out.resize(out.size() + std::size_t(count), 0);
        } else {
            const std::shared_ptr<const Bytes> b = rangeBytes(*it->range);
            // A range shorter than its span reads as silence where its bytes end.
            const std::int64_t have = std::clamp<std::int64_t>(std::int64_t(b->size()) - within, 0, count);
            // If 120 bytes are stored and 100 are wanted from position 100, 20 are copied and 80
            // zeros follow.
            if (have > 0) out.insert(out.end(), b->begin() + within, b->begin() + within + have);
            out.resize(out.size() + std::size_t(count - have), 0);
        }
        // The part holds the current sample, so stop lies beyond the cursor and each round moves
        // forward.
        cursor = stop;
    }
}

}  // namespace orvan
