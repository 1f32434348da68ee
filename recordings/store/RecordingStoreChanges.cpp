// Whole-manifest changes: saving, capture-state transitions, single fields, checkpoints and receipts, and the
// removal of a recording's audio files.

#include <algorithm>

#include "base/Files.h"
#include "base/Text.h"
#include "recordings/store/HeldAudio.h"
#include "recordings/store/RecordingStore.h"

namespace orvan {

namespace fs = std::filesystem;

namespace {

// A stopped recording never leaves that state, and a change to the current state is refused as
// well. No case leads to importing, so a paused or interrupted import can go on only as recording,
// or stop.
bool allowed(CaptureState from, CaptureState to) {
    using C = CaptureState;
    switch (from) {
        case C::recording:
        case C::importing: return to == C::paused || to == C::stopped || to == C::interrupted;
        case C::paused:
        case C::interrupted: return to == C::recording || to == C::stopped;
        case C::stopped: return false;
    }
    return false;
}

// A missing file counts as removed, so a removal that broke off halfway can be run again. Other
// errors are thrown.
void removeIfExists(const fs::path& file) {
    std::error_code error;
    fs::remove(file, error);
    if (error && error != std::errc::no_such_file_or_directory) throw FileError("remove", file, error.value());
}

}  // namespace

// Writes the manifest exactly as given, without raising the revision, and then drops the journal.
// Callers therefore need a manifest with the journal's records already applied, loaded under the
// same lock; otherwise those records are lost. The methods below call this while holding the
// recording's lock, so lockRecording has to nest.
void RecordingStore::save(const RecordingManifest& manifest) {
    if (!(manifest.identity == identity_)) throw RecordingError(RecordingError::Kind::unauthorized);
    RecordingLock lock = lockRecording(manifest.id);
    const fs::path folder = recordingFolder(manifest.id);
    createPrivateDirectory(folder);
    const std::string json = encodeManifest(manifest);
    // The manifest is written before the journal is touched: were the journal removed first, a
    // failed write would lose its records.
    writeSealed(std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()), folder / manifestFileName);

    bool damaged;
    {
        // replayedLock_ guards the maps shared between recordings, and is held just for the
        // lookup, not during file work.
        std::lock_guard guard(replayedLock_);
        damaged = damagedJournals_.erase(manifest.id) > 0;
    }
    const fs::path journal = folder / journalFileName;
    if (damaged) {
        // The records after the damage are not in this manifest: keep them for whoever looks into it.
        std::error_code error;
        fs::rename(journal, folder / damagedJournalFileName, error);
        if (error && error != std::errc::no_such_file_or_directory) throw FileError("rename", journal, error.value());
    } else {
        removeIfExists(journal);
    }
    // The journal is folded in: the next load starts from this manifest without opening it again.
    if (auto key = fileKey(folder / manifestFileName)) {
        std::lock_guard guard(replayedLock_);
        replayed_[manifest.id] = Replayed{std::make_shared<const RecordingManifest>(manifest), *key, std::nullopt, 0};
    }
}

// Adds the pause, changes the state and saves the whole manifest. With the end at 32000 and
// pauseSamples 16000, the gap runs from 32000 to 48000; a stop then fixes totalSamples at 48000,
// which is why the gap has to be added first. Zero or less adds no gap.
RecordingManifest RecordingStore::transition(const UUID& recording, CaptureState to, std::int64_t pauseSamples) {
    RecordingLock lock = lockRecording(recording);
    RecordingManifest m = loadLocked(recording);
    if (m.deletedLocally || m.totalSamples || !allowed(m.capture, to))
        throw RecordingError(RecordingError::Kind::invalidTransition);
    // An import cannot stop before its decoding is marked complete, and an unset mark counts as
    // incomplete. Pausing or interrupting it is still possible.
    if (to == CaptureState::stopped && m.importedSourceName && !m.importDecodeComplete.value_or(false))
        throw RecordingError(RecordingError::Kind::invalidTransition);
    if (pauseSamples >= 1) {
        const std::int64_t end = m.endSample();
        m.gaps.push_back(TimelineGap{end, end + pauseSamples, std::string(gapkind::pause)});
    }
    m.capture = to;
    // checkReceipt compares revisions exactly, so a receipt made for the state before this change
    // is refused from here on.
    ++m.revision;
    if (to == CaptureState::stopped) m.totalSamples = m.endSample();
    save(m);
    return m;
}

// The revision stays as it is, so receipts for the current one remain valid. A call without a
// message clears the last error.
RecordingManifest RecordingStore::markProcessing(const UUID& recording, ProcessingState state,
                                                 std::optional<std::string> message) {
    RecordingLock lock = lockRecording(recording);
    RecordingManifest m = loadLocked(recording);
    if (m.deletedLocally) throw RecordingError(RecordingError::Kind::localDeleted);
    m.processing = state;
    m.lastError = std::move(message);
    save(m);
    return m;
}

RecordingManifest RecordingStore::setQueued(const UUID& recording, bool queued) {
    RecordingLock lock = lockRecording(recording);
    RecordingManifest m = loadLocked(recording);
    if (m.deletedLocally || m.capture != CaptureState::stopped)
        throw RecordingError(RecordingError::Kind::invalidTransition);
    // Not queued is stored as an absent field, not as false.
    m.queuedForTranscription = queued ? std::optional<bool>(true) : std::nullopt;
    ++m.revision;
    save(m);
    return m;
}

// The title changes only if the stored one is what the caller expected. A repeat of a rename that
// already went through also passes: from "A" to "B", a second call still expecting "A" finds "B"
// and succeeds.
RecordingManifest RecordingStore::renameTitle(const UUID& recording, std::string_view title,
                                              std::string_view expectedTitle) {
    const std::string trimmed = text::trimWhitespace(title);
    // The limit of 240 counts code points, not bytes. Trimming clears the ends, so a tab or line
    // break found now is inside the title and is refused.
    const std::vector<char32_t> scalars = text::scalars(trimmed);
    const bool control = std::any_of(scalars.begin(), scalars.end(), [](char32_t c) { return c < 0x20 || c == 0x7F; });
    if (scalars.empty() || scalars.size() > 240 || control)
        throw RecordingError(RecordingError::Kind::invalidTransition);
    RecordingLock lock = lockRecording(recording);
    RecordingManifest m = loadLocked(recording);
    if (m.deletedLocally) throw RecordingError(RecordingError::Kind::invalidTransition);
    if (m.title != expectedTitle && m.title != trimmed) throw RecordingError(RecordingError::Kind::invalidTransition);
    m.title = trimmed;
    save(m);
    return m;
}

// Binding again to the same server recording succeeds; another id is refused, and changing it goes
// through rebindLostRemote.
RecordingManifest RecordingStore::bindRemote(const UUID& recording, const UUID& serverID) {
    RecordingLock lock = lockRecording(recording);
    RecordingManifest m = loadLocked(recording);
    if (m.deletedLocally || (m.serverRecordingID && *m.serverRecordingID != serverID))
        throw RecordingError(RecordingError::Kind::conflictingReceipt);
    m.serverRecordingID = serverID;
    save(m);
    return m;
}

// The caller has to name the id now bound, so an unbound recording, or one already rebound to
// another id, is refused.
RecordingManifest RecordingStore::rebindLostRemote(const UUID& recording, const UUID& lost, const UUID& serverID) {
    RecordingLock lock = lockRecording(recording);
    RecordingManifest m = loadLocked(recording);
    if (m.deletedLocally || m.serverRecordingID != lost) throw RecordingError(RecordingError::Kind::conflictingReceipt);
    m.serverRecordingID = serverID;
    // These marks speak of the lost server recording. Kept, they would claim that the new one
    // already holds those ranges.
    m.durableRangeIDs.clear();
    m.committedRangeIDs.clear();
    m.serverCompletionConfirmed.reset();
    save(m);
    return m;
}

// change works on a copy while the lock is held. If it throws, nothing is saved; the revision
// moves only if change moves it.
RecordingManifest RecordingStore::updateLive(const UUID& recording,
                                             const std::function<void(RecordingManifest&)>& change) {
    RecordingLock lock = lockRecording(recording);
    RecordingManifest m = loadLocked(recording);
    if (m.deletedLocally) throw RecordingError(RecordingError::Kind::localDeleted);
    change(m);
    save(m);
    return m;
}

// The first mark needs revision 1 or more, later ones a higher revision than the stored one: after
// 4, another 4 is ignored and 5 is taken.
bool RecordingStore::newerCheckpoint(const RecordingManifest& m, const LiveCheckpointMark& mark) {
    return m.liveCheckpoint ? mark.revision > m.liveCheckpoint->revision : mark.revision >= 1;
}

RecordingManifest RecordingStore::acknowledgeCheckpoint(const UUID& recording, LiveCheckpointMark mark) {
    RecordingLock lock = lockRecording(recording);
    RecordingManifest m = loadLocked(recording);
    if (m.deletedLocally) throw RecordingError(RecordingError::Kind::localDeleted);
    // An old or repeated mark is no error: the manifest comes back unchanged and nothing is
    // written.
    if (!newerCheckpoint(m, mark)) return m;
    const JournalRecord record{JournalRecord::Checkpoint{mark.revision, mark.totalSamples}};
    appendJournal(record, recording);
    apply(record, m);
    return m;
}

// The receipt is applied in memory first, because the outcome decides how it is stored: as one
// journal record, or, once the audio may go, inside a manifest saved whole. That save folds the
// journal in, so it needs no receipt record of its own.
RecordingManifest RecordingStore::applyReceipt(const UUID& recording, std::int64_t revision,
                                               const std::set<UUID>& durable, const std::set<UUID>& committed,
                                               bool serverComplete) {
    RecordingLock lock = lockRecording(recording);
    RecordingManifest m = loadLocked(recording);
    checkReceipt(m, revision, durable, committed);
    const JournalRecord record{JournalRecord::Receipt{revision, durable, committed, serverComplete}};
    apply(record, m);
    if (m.canRemoveAudio()) {
        m.processing = ProcessingState::complete;
        save(m);
        // Held bytes go only once the receipt is on disk.
        HeldAudio::shared().release(durable);
        // Files go after the save, so a failure in between leaves extra files and not a manifest
        // that still counts on missing ones. The call also updates m, so the caller sees
        // localAudioRemoved.
        if (!retainsDeliveredAudio_) deleteAudioFiles(m);
    } else {
        appendJournal(record, recording);
        HeldAudio::shared().release(durable);
    }
    return m;
}

void RecordingStore::checkReceipt(const RecordingManifest& m, std::int64_t revision, const std::set<UUID>& durable,
                                  const std::set<UUID>& committed) {
    // Every named range must be one of the recording's: one walk over the ranges, however many are named.
    std::set<UUID> unknown = durable;
    unknown.insert(committed.begin(), committed.end());
    for (const AudioRange& r : m.ranges) {
        if (unknown.empty()) break;
        unknown.erase(r.id);
    }
    // A receipt for revision 7 is refused once an append has made it 8.
    if (m.deletedLocally || revision != m.revision || !unknown.empty())
        throw RecordingError(RecordingError::Kind::conflictingReceipt);
}

RecordingManifest RecordingStore::applyDeliveryReceipt(const UUID& recording, std::int64_t revision,
                                                       const std::set<UUID>& durable,
                                                       std::optional<LiveCheckpointMark> mark) {
    RecordingLock lock = lockRecording(recording);
    // With no range named there is no receipt to check: the revision is not compared, and at most
    // the checkpoint is stored.
    if (durable.empty()) return mark ? acknowledgeCheckpoint(recording, *mark) : loadLocked(recording);
    RecordingManifest m = loadLocked(recording);
    checkReceipt(m, revision, durable, {});
    const JournalRecord receipt{JournalRecord::Receipt{revision, durable, {}, false}};
    apply(receipt, m);
    if (m.canRemoveAudio()) {
        // Complete: the manifest is saved whole as applyReceipt saves it, and the checkpoint follows on its own.
        m = applyReceipt(recording, revision, durable, {}, false);
        return mark ? acknowledgeCheckpoint(recording, *mark) : m;
    }
    // A long recording's manifest is large: it is copied once here and once for the caller, and the frames go
    // to the journal with one sync, where two steps would copy and sync it twice each.
    Bytes frames;
    sealFrameInto(receipt, frames);
    // A mark that is not newer is dropped without holding back the receipt.
    if (mark && newerCheckpoint(m, *mark)) {
        const JournalRecord checkpoint{JournalRecord::Checkpoint{mark->revision, mark->totalSamples}};
        sealFrameInto(checkpoint, frames);
        apply(checkpoint, m);
    }
    const std::int64_t end = appendFrames(frames, recording);
    HeldAudio::shared().release(durable);
    auto stored = std::make_shared<const RecordingManifest>(std::move(m));
    // appendFrames gives the journal's new end; less the bytes just added, it is the old one. An
    // end of 1500 after 600 bytes of frames means that they began at 900.
    cacheAppended(recording, stored, end - std::int64_t(frames.size()), end);
    return *stored;
}

void RecordingStore::removeRangeFiles(const RecordingManifest& manifest, const std::vector<AudioRange>& ranges) {
    const fs::path folder = recordingFolder(manifest.id);
    for (const AudioRange& range : ranges) removeIfExists(folder / range.filename());
}

// The flag is saved after the files are gone. If a removal throws, the manifest does not yet say
// that the audio was removed, and a second call passes over what is already missing.
void RecordingStore::deleteAudioFiles(RecordingManifest& manifest) {
    RecordingLock lock = lockRecording(manifest.id);
    removeRangeFiles(manifest, manifest.ranges);
    deleteImportedSource(manifest);
    // The change is made on a copy, so the caller's manifest stays as it was if the save throws.
    RecordingManifest changed = manifest;
    changed.localAudioRemoved = true;
    save(changed);
    manifest = std::move(changed);
}

void RecordingStore::deleteImportedSource(const RecordingManifest& manifest) {
    // Only the one fixed name is removed; a manifest with no source name, or a different one,
    // leaves the folder alone.
    if (manifest.importedSourceName != importedSourceFileName) return;
    removeIfExists(recordingFolder(manifest.id) / importedSourceFileName);
}

}  // namespace orvan
