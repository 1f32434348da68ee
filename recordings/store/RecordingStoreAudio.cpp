// Writing audio into a recording and reading it back; listing the recordings.

#include <unistd.h>

#include <algorithm>

#include "base/Files.h"
#include "os/crypto/Crypto.h"
#include "os/log/Log.h"
#include "recordings/store/HeldAudio.h"
#include "recordings/store/RecordingStore.h"

namespace orvan {

namespace fs = std::filesystem;

namespace {

bool takesAudio(CaptureState state) { return state == CaptureState::recording || state == CaptureState::importing; }

std::string digestOf(std::span<const std::uint8_t> bytes) { return hexDigest(crypto::sha256(bytes)); }

}  // namespace

RecordingManifest RecordingStore::append(std::span<const std::uint8_t> bytes, std::int64_t sampleCount, const UUID& to,
                                         bool hold) {
    RecordingLock lock = lockRecording(to);
    RecordingManifest m = loadLocked(to);
    if (m.deletedLocally) throw RecordingError(RecordingError::Kind::localDeleted);
    if (!takesAudio(m.capture) || sampleCount < 1 || std::int64_t(bytes.size()) != 2 * sampleCount)
        throw RecordingError(RecordingError::Kind::invalidRange);
    AudioRange range = newRange(bytes, m.endSample(), sampleCount);
    if (hold) range.held = true;

    const fs::path file = recordingFolder(to) / range.filename();
    if (hold) {
        HeldAudio::shared().put(Bytes(bytes.begin(), bytes.end()), range.id, to);
    } else {
        writeSealed(bytes, file);
    }
    try {
        appendJournal(JournalRecord{JournalRecord::Range{range}}, to);
    } catch (...) {
        // Nothing refers to the range's audio: leave none of it behind.
        if (hold) {
            HeldAudio::shared().release(std::vector<UUID>{range.id});
        } else {
            std::error_code ignored;
            fs::remove(file, ignored);
        }
        throw;
    }
    // The range starts at the end and its id is new: it goes on as it is, with no look for a repeat.
    m.ranges.push_back(std::move(range));
    ++m.revision;
    return m;
}

RecordingManifest RecordingStore::appendSilence(std::int64_t startSample, std::int64_t sampleCount, const UUID& to,
                                                bool replay) {
    RecordingLock lock = lockRecording(to);
    RecordingManifest m = loadLocked(to);
    if (m.deletedLocally || !takesAudio(m.capture) || sampleCount < 1 || startSample < 0)
        throw RecordingError(RecordingError::Kind::invalidRange);
    const std::int64_t end = startSample + sampleCount;
    const std::int64_t stored = m.endSample();
    if (replay && startSample < stored) {
        const std::int64_t reach = std::min(end, stored);
        const bool covered = std::any_of(m.gaps.begin(), m.gaps.end(), [&](const TimelineGap& g) {
            return g.kind == gapkind::silence && g.startSample <= startSample && g.endSample >= reach;
        });
        if (!covered) throw RecordingError(RecordingError::Kind::conflictingReceipt);
        if (end <= stored) return m;
    } else if (startSample != stored) {
        throw RecordingError(RecordingError::Kind::invalidRange);
    }
    const JournalRecord record{JournalRecord::Silence{stored, end}};
    appendJournal(record, to);
    apply(record, m);
    return m;
}

RecordingManifest RecordingStore::appendGap(std::string_view kind, std::int64_t sampleCount, const UUID& to) {
    RecordingLock lock = lockRecording(to);
    RecordingManifest m = loadLocked(to);
    const bool takesGap = m.capture == CaptureState::recording || m.capture == CaptureState::interrupted ||
                          m.capture == CaptureState::importing;
    if (m.deletedLocally || !takesGap || sampleCount < 1 || (kind != gapkind::lost && kind != gapkind::suspended))
        throw RecordingError(RecordingError::Kind::invalidRange);
    const std::int64_t start = m.endSample();
    const JournalRecord record{JournalRecord::Gap{TimelineGap{start, start + sampleCount, std::string(kind)}}};
    appendJournal(record, to);
    apply(record, m);
    return m;
}

std::shared_ptr<const RecordingManifest> RecordingStore::appendBatch(std::span<const BatchEntry> entries,
                                                                     const UUID& to, bool replay) {
    RecordingLock lock = lockRecording(to);
    const std::shared_ptr<const RecordingManifest> stored = loadShared(to);
    const RecordingManifest& m = *stored;
    if (replay && (m.capture != CaptureState::importing || m.deletedLocally))
        throw RecordingError(RecordingError::Kind::invalidTransition);
    if (m.deletedLocally) throw RecordingError(RecordingError::Kind::localDeleted);
    if (!takesAudio(m.capture)) throw RecordingError(RecordingError::Kind::invalidRange);

    // Each piece is checked against the end the pieces before it leave; the first that does not fit ends the
    // batch, and is thrown once the ones before it are stored.
    std::exception_ptr misfit;
    std::vector<JournalRecord> records;
    std::vector<std::pair<std::string, std::span<const std::uint8_t>>> files;
    std::int64_t end = m.endSample();
    for (const BatchEntry& e : entries) {
        const bool audio = !e.bytes.empty();
        if (e.sampleCount < 1 || e.startSample < 0 || (audio && std::int64_t(e.bytes.size()) != 2 * e.sampleCount)) {
            misfit = std::make_exception_ptr(RecordingError(RecordingError::Kind::invalidRange));
            break;
        }
        const std::int64_t pieceEnd = e.startSample + e.sampleCount;
        if (replay && e.startSample < end) {
            // Already stored by an earlier run: it must be what that run wrote.
            bool same = false;
            if (audio) {
                const std::string digest = digestOf(e.bytes);
                const auto it =
                    std::lower_bound(m.ranges.begin(), m.ranges.end(), e.startSample,
                                     [](const AudioRange& r, std::int64_t start) { return r.startSample < start; });
                same = it != m.ranges.end() && it->startSample == e.startSample && it->endSample == pieceEnd &&
                       it->sha256 == digest;
            } else {
                const std::int64_t reach = std::min(pieceEnd, end);
                same = std::any_of(m.gaps.begin(), m.gaps.end(), [&](const TimelineGap& g) {
                    return g.kind == gapkind::silence && g.startSample <= e.startSample && g.endSample >= reach;
                });
            }
            if (!same) {
                misfit = std::make_exception_ptr(RecordingError(RecordingError::Kind::conflictingReceipt));
                break;
            }
            if (audio || pieceEnd <= end) continue;
        } else if (e.startSample != end) {
            misfit = std::make_exception_ptr(RecordingError(RecordingError::Kind::invalidRange));
            break;
        }
        if (audio) {
            AudioRange range = newRange(e.bytes, end, e.sampleCount);
            files.emplace_back(range.filename(), e.bytes);
            records.push_back(JournalRecord{JournalRecord::Range{std::move(range)}});
        } else {
            records.push_back(JournalRecord{JournalRecord::Silence{end, pieceEnd}});
        }
        end = pieceEnd;
    }

    std::shared_ptr<const RecordingManifest> result = stored;
    if (!records.empty()) {
        Bytes frames;
        frames.reserve(records.size() * 300);
        for (const JournalRecord& r : records) sealFrameInto(r, frames);
        const fs::path folder = recordingFolder(to);
        const std::optional<FileKey> journalBefore = fileKey(journalPath(to));
        const std::int64_t previousEnd = journalBefore ? std::int64_t(journalBefore->size) : 0;
        writeNewSealedFiles(folder, files);
        std::int64_t newEnd = 0;
        try {
            newEnd = appendFrames(frames, to);
        } catch (...) {
            // Nothing refers to the new files: leave none of them behind.
            for (const auto& file : files) ::unlink((folder / file.first).c_str());
            throw;
        }
        auto next = std::make_shared<RecordingManifest>(m);
        next->ranges.reserve(next->ranges.size() + files.size());
        for (JournalRecord& r : records) {
            if (auto* range = std::get_if<JournalRecord::Range>(&r.value)) {
                // At the end with a new id: it goes on as it is, with no look for a repeat.
                next->ranges.push_back(std::move(range->range));
                ++next->revision;
            } else {
                apply(r, *next);
            }
        }
        result = std::move(next);
        cacheAppended(to, result, previousEnd, newEnd);
    }
    if (misfit) std::rethrow_exception(misfit);
    return result;
}

std::shared_ptr<const RecordingManifest> RecordingStore::appendAtEnd(const BatchEntry& piece, const UUID& to) {
    RecordingLock lock = lockRecording(to);
    const std::shared_ptr<const RecordingManifest> stored = loadShared(to);
    const RecordingManifest& m = *stored;
    const bool audio = !piece.bytes.empty();
    // Refused as the writer, append and appendSilence refused it when each piece went through them: a piece
    // elsewhere than at the end first.
    if (piece.startSample != m.endSample()) throw RecordingError(RecordingError::Kind::invalidRange);
    if (audio && m.deletedLocally) throw RecordingError(RecordingError::Kind::localDeleted);
    if (m.deletedLocally || !takesAudio(m.capture) || piece.sampleCount < 1 ||
        (audio && std::int64_t(piece.bytes.size()) != 2 * piece.sampleCount))
        throw RecordingError(RecordingError::Kind::invalidRange);

    auto next = std::make_shared<RecordingManifest>(m);
    Bytes frame;
    std::string fileName;
    if (audio) {
        AudioRange range = newRange(piece.bytes, piece.startSample, piece.sampleCount);
        sealFrameInto(JournalRecord{JournalRecord::Range{range}}, frame);
        // A new name, as a batch writes its files: nothing refers to it before the frame that follows its sync.
        const std::pair<std::string, std::span<const std::uint8_t>> named{range.filename(), piece.bytes};
        writeNewSealedFiles(recordingFolder(to), std::span(&named, 1));
        fileName = named.first;
        // At the end with a new id: it goes on as it is, with no look for a repeat.
        next->ranges.push_back(std::move(range));
        ++next->revision;
    } else {
        const JournalRecord silence{JournalRecord::Silence{piece.startSample, piece.startSample + piece.sampleCount}};
        sealFrameInto(silence, frame);
        apply(silence, *next);
    }
    std::int64_t end = 0;
    try {
        end = appendFrames(frame, to);
    } catch (...) {
        // Nothing refers to the range's file: leave none of it behind.
        if (!fileName.empty()) ::unlink((recordingFolder(to) / fileName).c_str());
        throw;
    }
    cacheAppended(to, next, end - std::int64_t(frame.size()), end);
    return next;
}

AudioRange RecordingStore::newRange(std::span<const std::uint8_t> bytes, std::int64_t start,
                                    std::int64_t sampleCount) {
    AudioRange range;
    range.id = UUID::random();
    range.startSample = start;
    range.endSample = start + sampleCount;
    range.sha256 = digestOf(bytes);
    return range;
}

Bytes RecordingStore::audio(const AudioRange& range, const UUID& recording) {
    RecordingLock lock = lockRecording(recording);
    const std::shared_ptr<const RecordingManifest> m = loadShared(recording);
    lock.unlock();  // a range's file is written once and never changed: read it without holding others up
    if (m->deletedLocally) throw RecordingError(RecordingError::Kind::localDeleted);
    // Ranges lie in timeline order: find the one that starts there, else look through them all.
    const auto& ranges = m->ranges;
    auto it = std::lower_bound(ranges.begin(), ranges.end(), range.startSample,
                               [](const AudioRange& r, std::int64_t start) { return r.startSample < start; });
    if (it == ranges.end() || !(*it == range)) it = std::find(ranges.begin(), ranges.end(), range);
    if (it == ranges.end()) throw RecordingError(RecordingError::Kind::localDeleted);
    return rangeAudio(*m, range);
}

Bytes RecordingStore::rangeAudio(const RecordingManifest& manifest, const AudioRange& range) const {
    Bytes bytes;
    if (range.held.value_or(false)) {
        auto held = HeldAudio::shared().get(range.id);
        if (!held) throw RecordingError(RecordingError::Kind::audioNotKept);
        bytes = std::move(*held);
    } else {
        bytes = readSealed(recordingFolder(manifest.id) / range.filename());
    }
    if (digestOf(bytes) != range.sha256) throw RecordingError(RecordingError::Kind::corruptAudio);
    return bytes;
}

std::vector<RecordingManifest> RecordingStore::list() {
    std::vector<UUID> ids;
    std::error_code error;
    for (fs::directory_iterator it(root_, error), end; !error && it != end; it.increment(error))
        if (auto id = UUID::parse(it->path().filename().string())) ids.push_back(*id);
    if (error) throw FileError("list", root_, error.value());
    std::vector<RecordingManifest> out;
    std::exception_ptr firstFailure;
    std::exception_ptr keyFailure;  // a manifest that does not open with the key says most about a store
    for (const UUID& id : ids) {
        try {
            out.push_back(load(id));
        } catch (const std::exception& e) {
            // One unreadable recording must not hide the others; its folder stays as it is.
            log::capture().error("recording %{public}s does not load: %{public}s", id.uppercase(), e.what());
            if (!firstFailure) firstFailure = std::current_exception();
            if (!keyFailure && dynamic_cast<const crypto::CryptoError*>(&e)) keyFailure = std::current_exception();
        }
    }
    if (out.empty() && keyFailure)
        throw crypto::CryptoError(crypto::CryptoError::Kind::authenticationFailed,
                                  "no recording of this store opens with its key");
    if (out.empty() && firstFailure) std::rethrow_exception(firstFailure);
    std::stable_sort(out.begin(), out.end(),
                     [](const RecordingManifest& a, const RecordingManifest& b) { return a.createdAt > b.createdAt; });
    return out;
}

}  // namespace orvan
