// The path of the samples inside the capture engine: a source's deliveries into its lane's rings, the mix pass
// on the mix queue into the output ring, and the storage drain on the storage queue into the writer, with the
// low-storage hold and the telemetry on the way.

#include <atomic>
#include <cmath>
#include <limits>

#include "recordings/capture/MacCaptureLanes.h"
#include "recordings/store/GatedAudioWriter.h"
#include "recordings/store/RecordingStore.h"

namespace orvan {

namespace {

constexpr std::size_t kEverything = std::numeric_limits<std::size_t>::max();
constexpr std::string_view kLowStorage = "low_storage";

// The rate a lane's ring is sized for: a rate that is not a usable number gets the smallest ring (the mix pass
// reports it when it cannot make a converter for it).
double ringRate(double rate) {
    if (!std::isfinite(rate) || rate < 1) return 1;
    return std::min(rate, 384000.0);
}

std::int16_t toInt16(float x) {
    if (!std::isfinite(x)) return 0;
    if (x >= 1) return 32767;
    const double scaled = std::trunc(std::max<double>(x, -1) * 32767);
    return static_cast<std::int16_t>(std::clamp(scaled, -32768.0, 32767.0));
}

std::int64_t samplesOf(const CaptureRing::Chunk& chunk) {
    return chunk.isLost() ? chunk.lostFrames() : static_cast<std::int64_t>(chunk.samples().size());
}

}  // namespace

SourceDeliver MacCapture::deliverTo(std::shared_ptr<LaneInput> input, std::weak_ptr<MacCapture> engine,
                                    std::weak_ptr<SerialQueue> mixing, std::shared_ptr<std::atomic<bool>> queued,
                                    Clock& clock) {
    return [input = std::move(input), engine = std::move(engine), mixing = std::move(mixing),
            queued = std::move(queued), &clock](const float* samples, std::size_t count, double rate) {
        std::shared_ptr<CaptureRing> ring;
        {
            std::lock_guard lock(input->lock);
            if (input->rings.empty() || input->rings.back().first != rate) {
                input->rings.emplace_back(rate, std::make_shared<CaptureRing>(ringRate(rate), ringSeconds));
            }
            ring = input->rings.back().second;
            input->last = uptimeOn(clock);
        }
        ring->write(std::span<const float>(samples, count));
        if (engine.expired()) return;
        // One pass waiting on the mix queue takes every block written before it starts, of every lane: a block
        // that finds one waiting (a source's read that brought several, or both sources at once) queues none.
        // The pass clears the mark before it takes the lanes' input, so a block written after that queues the
        // next one.
        if (queued->exchange(true, std::memory_order_acq_rel)) return;
        if (const std::shared_ptr<SerialQueue> queue = mixing.lock()) {
            queue->post([engine, queued] {
                queued->exchange(false, std::memory_order_acq_rel);
                if (const auto self = engine.lock()) self->mixPass(false);
            });
        }
    };
}

void MacCapture::mixPass(bool final) {
    Mix& m = *mix_;
    for (const auto& lane : m.lanes) {
        // Take the lane's input: older rings are drained one last time and dropped.
        std::vector<std::pair<double, std::shared_ptr<CaptureRing>>> rings;
        {
            std::lock_guard lock(lane->input->lock);
            rings = lane->input->rings;
            if (rings.size() >= 2) lane->input->rings.erase(lane->input->rings.begin(), lane->input->rings.end() - 1);
        }
        const SourceKind kind = lane->source->kind();
        for (const auto& [rate, ring] : rings) {
            const std::vector<CaptureRing::Chunk> chunks = ring->drain(kEverything);
            if (chunks.empty()) continue;
            if (!lane->resampler || lane->resampler->inputRate() != rate) {
                if (lane->resampler) {
                    try {
                        m.mixer->push(lane->resampler->flush(), lane->index);
                    } catch (...) {}
                }
                try {
                    lane->resampler = std::make_unique<Resampler>(rate);
                } catch (...) {
                    report(std::current_exception());
                    continue;
                }
            }
            for (const CaptureRing::Chunk& chunk : chunks) {
                if (chunk.isLost()) {
                    const auto zeros = static_cast<std::size_t>(
                        std::max<long long>(0, std::llround(double(chunk.lostFrames()) * sampleRate / rate)));
                    m.mixer->push(std::vector<float>(zeros, 0.0f), lane->index);
                    continue;
                }
                std::vector<float> converted;
                try {
                    converted = lane->resampler->convert(chunk.samples());
                } catch (...) {
                    report(std::current_exception());
                    break;
                }
                levels_->store(kind, level(converted));
                m.mixer->push(converted, lane->index);
            }
        }
    }
    std::vector<float> mixed;
    if (!final) {
        mixed = m.mixer->pull();
    } else {
        for (const auto& lane : m.lanes) {
            if (!lane->resampler) continue;
            try {
                m.mixer->push(lane->resampler->flush(), lane->index);
            } catch (...) {}
        }
        mixed = m.mixer->flush();
    }
    if (mixed.empty()) return;
    output_->write(mixed);
    // The storage queue is woken for a tenth of a second of mixed audio at a time, not for each pass (each source's
    // every block): the final pass, settle and the lifecycle operations drain what is left.
    if (output_->held() >= drainSamples) scheduleDrain();
}

void MacCapture::scheduleDrain() {
    worker_->post([engine = weak_from_this(), ticket = storageWork_.take()]() mutable {
        struct GiveBack {
            PendingWork::Ticket& ticket;
            ~GiveBack() { ticket.done(); }
        } giveBack{ticket};
        if (const auto self = engine.lock()) self->storageDrain();
    });
}

void MacCapture::storageDrain() {
    Storage& s = *storage_;
    if (!s.store || !s.recordingID) return;
    const std::vector<CaptureRing::Chunk> chunks = output_->drain(kEverything);
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        try {
            if (chunks[i].isLost()) {
                if (s.writer) s.writer->finish();
                const std::int64_t lost = s.unstored + chunks[i].lostFrames();
                if (lost > 0) {
                    appendLostGap(lost);
                    s.unstored = 0;
                }
            } else {
                writeBlock(chunks[i].samples());
            }
        } catch (...) {
            // The rest of this drain is dropped; its length comes back as a "lost" gap before the next audio.
            for (std::size_t j = i; j < chunks.size(); ++j) s.unstored += samplesOf(chunks[j]);
            report(std::current_exception());
            return;
        }
    }
}

void MacCapture::appendLostGap(std::int64_t samples) {
    Storage& s = *storage_;
    RecordingManifest manifest = s.store->appendGap("lost", samples, *s.recordingID);
    renewWriter(manifest.endSample());
    post([manifest = std::move(manifest)](MacCapture& e) { e.publish(manifest); });
}

void MacCapture::renewWriter(std::int64_t start) {
    Storage& s = *storage_;
    s.writer = std::make_unique<GatedAudioWriter>(s.store, *s.recordingID, start, false, s.rangeSamples);
}

void MacCapture::writeBlock(const std::vector<float>& block) {
    Storage& s = *storage_;
    const UUID id = *s.recordingID;
    const double now = uptime();
    if (!s.freeSpaceRead || now - s.freeSpaceRead->at >= freeSpaceReuseSeconds) {
        s.freeSpaceRead = Storage::FreeSpaceRead{freeSpace_ ? freeSpace_() : std::nullopt, now};
    }
    if (const std::optional<std::int64_t> bytes = s.freeSpaceRead->bytes) {
        if (*bytes < holdBelowBytes) {
            if (!s.holding) {
                if (!s.live) throw RecordingError(RecordingError::Kind::lowStorage);
                s.holding = true;
                post([id](MacCapture& e) {
                    if (e.onSafety) e.onSafety(id, std::string(kLowStorage));
                });
            }
        } else if (s.holding && *bytes > releaseAboveBytes) {
            s.holding = false;
            post([id](MacCapture& e) {
                if (e.onSafety) e.onSafety(id, std::nullopt);
            });
        }
    }
    if (s.unstored > 0) {
        if (s.writer) s.writer->finish();
        appendLostGap(s.unstored);
        s.unstored = 0;
    }
    if (s.writer) s.writer->hold = s.holding;

    std::vector<std::int16_t>& pcm = s.pcm;
    pcm.resize(block.size());
    for (std::size_t i = 0; i < block.size(); ++i) pcm[i] = toInt16(block[i]);
    std::int64_t flushedBefore = 0;
    if (s.writer) {
        flushedBefore = s.writer->flushed();
        s.writer->push(pcm);
    }
    s.capturedSamples += static_cast<std::int64_t>(block.size());
    telemetryStep(block);
    if (s.writer && s.writer->flushed() != flushedBefore) {
        // The stored manifest itself goes to the main loop, not a copy of it.
        post([manifest = s.store->loadShared(id)](MacCapture& e) { e.publish(*manifest); });
    }
}

void MacCapture::bind(std::shared_ptr<RecordingStore> store, const RecordingManifest& manifest,
                      std::int64_t rangeSamples) {
    Storage& s = *storage_;
    // A capture still bound with a writer ends here: what the writer collected is stored, and a recording other
    // than the new one is left interrupted rather than recording with nothing writing to it.
    if (s.writer) {
        try {
            s.writer->finish();
        } catch (...) {
            report(std::current_exception());
        }
        s.writer.reset();
        if (s.store && s.recordingID && *s.recordingID != manifest.id) {
            try {
                RecordingManifest left = s.store->transition(*s.recordingID, CaptureState::interrupted, 0);
                post([left = std::move(left)](MacCapture& e) { e.publish(left); });
            } catch (...) {
                report(std::current_exception());
            }
        }
    }
    s.store = store;
    s.recordingID = manifest.id;
    s.rangeSamples = rangeSamples;
    s.live = manifest.isLive();
    s.holding = false;
    s.freeSpaceRead.reset();
    s.telemetryWindow.reset();
    s.unstored = 0;
    s.capturedSamples = 0;
    for (const AudioRange& range : manifest.ranges) s.capturedSamples += range.endSample - range.startSample;
    store->save(manifest);
    renewWriter(manifest.endSample());
}

}  // namespace orvan
