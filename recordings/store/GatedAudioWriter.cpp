/*
 * Pushed samples go through the gate, and carryOut sorts its events into two accumulators: audio_
 * for sound, gapStart_ and gapCount_ for silence. Each kind is written out before the other starts
 * to collect, so pieces leave in timeline order. A piece goes straight to the store or, when
 * batching, waits in kept_ until startBatch hands the lot to the blocking executor. Only settle
 * takes a batch's result back, so it runs before a direct write and before the next batch.
 */
#include "recordings/store/GatedAudioWriter.h"

#include <algorithm>
#include <future>
#include <utility>

#include "base/async/BlockingExecutor.h"

#include "os/crypto/Crypto.h"
#include "recordings/store/HeldAudio.h"
#include "recordings/store/RecordingStore.h"

namespace orvan {

GatedAudioWriter::GatedAudioWriter(std::shared_ptr<RecordingStore> store, UUID id, std::int64_t start, bool replay,
                                   std::int64_t rangeSamples)
    : gate_(start),
      store_(std::move(store)),
      id_(id),
      replay_(replay),
      rangeSamples_(std::max(rangeSamples, minimumRangeSamples)) {
    audio_.reserve(static_cast<std::size_t>(rangeSamples_));
}

// From the post until done is ready, the blocking thread owns the other fields; the writer touches
// them only after done.get(), so no lock is needed.
struct GatedAudioWriter::Storing {
    std::vector<Kept> kept;
    std::vector<std::uint8_t> bytes;
    std::shared_ptr<const RecordingManifest> manifest;
    std::exception_ptr error;
    std::future<void> done;  // valid while the batch is being stored
};

// Waits only for a batch already posted. Samples still collected and pieces in kept_ are dropped,
// so a caller that wants them stored calls finish first.
GatedAudioWriter::~GatedAudioWriter() {
    try {
        settle();
    } catch (...) {}
}

void GatedAudioWriter::push(std::span<const std::int16_t> samples) {
    events_.clear();
    gate_.push(samples, events_);
    carryOut(events_);
}

void GatedAudioWriter::finish() {
    std::vector<SilenceGate::Event> events = gate_.flush();
    carryOut(events);
    writeCollected();
    if (gapCount_ >= 1) writeSilence();
    writeBatch();
}

void GatedAudioWriter::writeSilence() {
    if (batching()) {
        keep(gapStart_, gapCount_, {});
        gapCount_ = 0;
        return;
    }
    settle();  // a batch still being stored goes first
    if (replay_) store_->appendSilence(gapStart_, gapCount_, id_, true);
    else store_->appendAtEnd({gapStart_, gapCount_, {}}, id_);
    gapCount_ = 0;
    ++flushed_;
}

// Pieces record an offset, not a pointer, because keptBytes_ may move as it grows. Two ranges of
// 320 samples take 640 bytes each, at offsets 0 and 640; silence has size 0.
void GatedAudioWriter::keep(std::int64_t start, std::int64_t count, std::span<const std::uint8_t> bytes) {
    kept_.push_back(Kept{start, count, keptBytes_.size(), bytes.size()});
    keptBytes_.insert(keptBytes_.end(), bytes.begin(), bytes.end());
    if (std::int64_t(kept_.size()) >= batchEntries) startBatch();
}

void GatedAudioWriter::writeBatch() {
    startBatch();
    settle();
}

void GatedAudioWriter::startBatch() {
    // Waits for the batch before, so that batches reach the store in order and its buffers are
    // free to swap in.
    settle();
    if (kept_.empty()) return;
    if (!storing_) storing_ = std::make_shared<Storing>();
    Storing& s = *storing_;
    // The batch moves to the shared state; the writer goes on with the buffers of the batch before.
    s.kept.swap(kept_);
    s.bytes.swap(keptBytes_);
    kept_.clear();
    keptBytes_.clear();
    auto finished = std::make_shared<std::promise<void>>();
    s.done = finished->get_future();
    blockingExecutor().post([state = storing_, store = store_, id = id_, replay = replay_, finished] {
        try {  // a function on a blocking thread, not a task: the failure is kept for the writer's owner
            std::vector<RecordingStore::BatchEntry> entries;
            entries.reserve(state->kept.size());
            for (const Kept& k : state->kept)
                entries.push_back(
                    {k.start, k.count, std::span<const std::uint8_t>(state->bytes).subspan(k.offset, k.size)});
            state->manifest = store->appendBatch(entries, id, replay);
        } catch (...) {
            state->error = std::current_exception();
        }
        finished->set_value();
    });
}

void GatedAudioWriter::settle() {
    if (!storing_ || !storing_->done.valid()) return;
    Storing& s = *storing_;
    s.done.get();
    const std::int64_t stored = std::int64_t(s.kept.size());
    s.kept.clear();
    s.bytes.clear();
    // A failed batch adds nothing to flushed_ and leaves manifest_ as the last stored batch set
    // it; the exchange clears the error so that it is thrown once.
    if (s.error) std::rethrow_exception(std::exchange(s.error, nullptr));
    manifest_ = std::move(s.manifest);
    flushed_ += stored;
}

void GatedAudioWriter::carryOut(std::vector<SilenceGate::Event>& events) {
    for (SilenceGate::Event& event : events) {
        if (auto* a = std::get_if<SilenceGate::Audio>(&event)) {
            if (gapCount_ > 0) writeSilence();
            std::size_t taken = 0;
            while (taken < a->samples.size()) {
                // With ranges of 500 and events of 320 samples, the second event (start 320) fills
                // the last 180 places; its other 140 samples open a new range at 320 + 180 = 500.
                if (audio_.empty()) audioStart_ = a->start + static_cast<std::int64_t>(taken);
                const std::size_t room = static_cast<std::size_t>(rangeSamples_) - audio_.size();
                const std::size_t n = std::min(room, a->samples.size() - taken);
                audio_.insert(audio_.end(), a->samples.begin() + taken, a->samples.begin() + taken + n);
                taken += n;
                if (audio_.size() == static_cast<std::size_t>(rangeSamples_)) writeCollected();
            }
            gate_.recycle(std::move(a->samples));
        } else {
            const auto& s = std::get<SilenceGate::Silence>(event);
            writeCollected();
            if (gapCount_ == 0) gapStart_ = s.start;
            gapCount_ += s.count;
            // Long silence goes out in parts: 25 silent frames of 320 samples make 8000 and are
            // written; a shorter rest waits for audio or finish.
            if (gapCount_ >= silenceFlushSamples) writeSilence();
        }
    }
}

void GatedAudioWriter::writeCollected() {
    if (audio_.empty()) return;
    const std::int64_t count = static_cast<std::int64_t>(audio_.size());
    bytes_.resize(audio_.size() * 2);
    for (std::size_t i = 0; i < audio_.size(); ++i) {
        const auto v = static_cast<std::uint16_t>(audio_[i]);
        // Low byte first: sample -2 is 0xFFFE and becomes FE, FF.
        bytes_[2 * i] = static_cast<std::uint8_t>(v & 0xFF);
        bytes_[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    if (batching()) {
        const std::int64_t start = audioStart_;
        audio_.clear();
        keep(start, count, bytes_);
        return;
    }
    settle();  // a batch still being stored goes first
    if (!replay_ && !hold) {
        // The store takes the range in as it writes it: the next piece's look at the end reads no frame.
        store_->appendAtEnd({audioStart_, count, bytes_}, id_);
    } else if (!replay_) {
        // Only the end is read: the stored manifest as it is, not a copy of its growing list of ranges.
        if (store_->loadShared(id_)->endSample() != audioStart_)
            throw RecordingError(RecordingError::Kind::invalidRange);
        // With a limit of 1280 bytes and ranges of 640, the first two reach 640 and 1280 and are
        // held; the third would make 1920.
        const std::int64_t held = HeldAudio::shared().bytes(id_) + std::int64_t(bytes_.size());
        if (holdLimitBytes >= held) {
            store_->append(bytes_, count, id_, true);
        } else {
            // Over the hold limit: the audio is dropped and a "lost" gap keeps the timeline whole.
            store_->appendGap(gapkind::lost, count, id_);
        }
    } else {
        const RecordingManifest m = store_->load(id_);
        if (m.capture != CaptureState::importing || m.deletedLocally)
            throw RecordingError(RecordingError::Kind::invalidTransition);
        const std::int64_t end = m.endSample();
        if (audioStart_ == end) {
            store_->append(bytes_, count, id_, false);
        } else if (audioStart_ > end) {
            throw RecordingError(RecordingError::Kind::invalidRange);
        } else {
            // Audio before the stored end must match one stored range in start, end and digest.
            // With four ranges of 320 stored the end is 1280: pieces at 0, 320, 640 and 960 are
            // checked here, the one at 1280 is appended.
            const std::string digest = hexDigest(crypto::sha256(bytes_));
            const bool stored = std::any_of(m.ranges.begin(), m.ranges.end(), [&](const AudioRange& r) {
                return r.startSample == audioStart_ && r.endSample == audioStart_ + count && r.sha256 == digest;
            });
            if (!stored) throw RecordingError(RecordingError::Kind::conflictingReceipt);
        }
    }
    audio_.clear();
    ++flushed_;
}

}  // namespace orvan
